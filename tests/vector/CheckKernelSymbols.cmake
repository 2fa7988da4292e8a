# Fails when a kernel class's object file defines an external symbol another kernel class's object
# also defines, or a C++ symbol outside the class's own namespace. Such a symbol (an inline
# standard-library function, an inline destructor of the interface ...) is weak: the linker keeps
# one of the copies, compiled with one class's instruction-set flags, and every class then runs it,
# so a processor without AVX can meet an AVX-512 instruction.
#
#   cmake -DNM=<nm> -DARCHIVE=<libkyr_vector.a> -DCLASSES=<Object=namespace,...> -P CheckKernelSymbols.cmake
#
# Object is the source file's base name (KYRSSE41 for KYRSSE41.cpp.o).

foreach(var NM ARCHIVE CLASSES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckKernelSymbols: ${var} not given")
  endif()
endforeach()

execute_process(COMMAND ${NM} -A --defined-only ${ARCHIVE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "CheckKernelSymbols: ${NM} failed on ${ARCHIVE}: ${err}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

# The namespace a mangled name's entity lives in: its first length-prefixed source name
# (_ZN9kyr_sse414F32x4... -> kyr_sse41, _ZTVN9kyr_sse418KYRSSE41E -> kyr_sse41, _ZSt4fabsf -> fabs,
# _ZNSt4pairIddEC2... -> pair, _ZN7KYRSIMDD2Ev -> KYRSIMD).
function(first_source_name mangled out)
  string(REGEX MATCH "^_Z[^0-9]*([0-9]+)" prefix "${mangled}")
  if(NOT prefix)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(LENGTH "${prefix}" start)
  set(length ${CMAKE_MATCH_1})
  string(SUBSTRING "${mangled}" ${start} ${length} name)
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" CLASSES "${CLASSES}")
set(problems "")
set(seen_objects "")
foreach(entry ${CLASSES})
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 object)
  list(GET pair 1 namespace)
  set(symbols_${object} "")
  foreach(line ${lines})
    # archive:object.cpp.o:address TYPE name; external definitions have an upper-case type
    # (T, W, V, D, B, R ...) or u (unique global).
    if(line MATCHES "^[^:]*:${object}\\.cpp\\.o:[0-9a-fA-F]* ([A-Zu]) (.+)$")
      set(symbol "${CMAKE_MATCH_2}")
      # DW.ref.__gxx_personality_v0: the exception tables' pointer to the C++ runtime's personality
      # routine, data that every object with a landing pad carries and no instruction of ours
      if(symbol MATCHES "^DW\\.ref\\.")
        continue()
      endif()
      list(APPEND symbols_${object} "${symbol}")
      list(APPEND owners_${symbol} "${object}")
      if(symbol MATCHES "^_Z")
        first_source_name("${symbol}" owner)
        if(NOT owner STREQUAL namespace)
          string(APPEND problems "  ${object}: ${symbol} lies outside namespace ${namespace}\n")
        endif()
      endif()
    endif()
  endforeach()
  list(LENGTH symbols_${object} count)
  if(count EQUAL 0)
    string(APPEND problems "  ${object}: no object ${object}.cpp.o with external symbols in ${ARCHIVE}\n")
  endif()
  list(APPEND seen_objects ${object})
  list(APPEND all_symbols ${symbols_${object}})
endforeach()

list(REMOVE_DUPLICATES all_symbols)
foreach(symbol ${all_symbols})
  list(LENGTH owners_${symbol} owners)
  if(owners GREATER 1)
    string(REPLACE ";" ", " names "${owners_${symbol}}")
    string(APPEND problems "  ${symbol} is defined by ${names}\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "Kernel class objects share or leak symbols (demangle with c++filt):\n${problems}")
endif()
list(LENGTH all_symbols total)
message(STATUS "${total} external symbols, each defined by one kernel class inside its own namespace")
