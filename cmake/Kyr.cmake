# Shared build settings and the helpers every subsystem folder uses.

# Compile options of the project's own code (not of JUCE).
add_library(kyr_options INTERFACE)
target_compile_options(kyr_options INTERFACE
  -Wall -Wextra
  # rounding is fixed by the code: fused multiply-adds only where written explicitly
  -ffp-contract=off
  -fno-fast-math)
target_include_directories(kyr_options INTERFACE ${PROJECT_SOURCE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(kyr_options INTERFACE Threads::Threads)

# kyr_use_data_dir(sources...)
# KYR_DATA_DIR, the installed data folder, for the sources of the calling folder that name it. An
# absolute path among every file's definitions would make a clone of the project at another path miss
# the compiler cache for every file; given only to these few, it costs those few.
function(kyr_use_data_dir)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS "KYR_DATA_DIR=\"${KYR_DATA_DIR}\"")
endfunction()

# The time factor of the tests' deadlines (tests/support/TestTime.h), read from KYR_TEST_TIME_FACTOR
# when the build is configured (scripts/test sets it from the core count), rounded up to a whole
# number: ctest's own deadlines (the TIMEOUT of each test) stretch with it.
set(KYR_TEST_TIME_FACTOR 1)
if("$ENV{KYR_TEST_TIME_FACTOR}" MATCHES "^([0-9]+)(\\.[0-9]*)?$")
  set(KYR_TEST_TIME_FACTOR ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_2 MATCHES "[1-9]")
    math(EXPR KYR_TEST_TIME_FACTOR "${KYR_TEST_TIME_FACTOR} + 1")
  endif()
  if(KYR_TEST_TIME_FACTOR LESS 1)
    set(KYR_TEST_TIME_FACTOR 1)
  endif()
endif()

# kyr_test_timeout(<seconds> <out-var>): a ctest TIMEOUT of `seconds` on an idle machine, stretched
# by the time factor.
function(kyr_test_timeout seconds out)
  math(EXPR scaled "${seconds} * ${KYR_TEST_TIME_FACTOR}")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

# kyr_add_library(<target> [DEPENDS libs...])
# A static library of every .cpp below the calling folder (new files join without editing CMake).
function(kyr_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # a subfolder with a CMakeLists.txt of its own is a library of its own (platform/canvas)
  file(GLOB_RECURSE own_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(sub ${list_file} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  if(NOT srcs MATCHES "\\.cpp")
    # header-only so far: keep a real target so dependents can link it
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE kyr_options ${ARG_DEPENDS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_link_libraries(${target} PUBLIC kyr_options ${ARG_DEPENDS})
endfunction()

# kyr_add_test(<target> [DEPENDS libs...] [LABELS labels...] [SUPPORT files...])
# One GoogleTest program of every .cpp in the calling folder; each test becomes a ctest entry.
# Files named *ThreadTest.cpp form a second program, <target>_threads, labelled "threads" (the tsan
# preset runs that label). SUPPORT files (helpers such as the allocation counter) go into both.
function(kyr_add_test target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS;SUPPORT" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(thread_srcs ${srcs})
  list(FILTER thread_srcs INCLUDE REGEX "ThreadTest\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "ThreadTest\\.cpp$")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(srcs)
    kyr_add_test_program(${target} "${ARG_LABELS}" "${srcs};${ARG_SUPPORT}" "${ARG_DEPENDS}")
  endif()
  if(thread_srcs)
    kyr_add_test_program(${target}_threads threads "${thread_srcs};${ARG_SUPPORT}" "${ARG_DEPENDS}")
  endif()
endfunction()

# Points a test program at the empty FFT wisdom folder of the build tree (tests/CMakeLists.txt), so a
# processor it builds never touches the user's wisdom.
function(kyr_use_test_fft_wisdom target)
  if(NOT TARGET kyr_test_fft_wisdom_files)
    return()
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:kyr_test_fft_wisdom_setting>)
  add_dependencies(${target} kyr_test_fft_wisdom_files)
endfunction()

function(kyr_add_test_program target labels srcs depends)
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE kyr_options ${depends} GTest::gtest GTest::gmock GTest::gtest_main)
  kyr_use_test_fft_wisdom(${target})
  kyr_test_timeout(60 discovery_timeout)
  kyr_test_timeout(600 timeout)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${discovery_timeout}
    PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
  kyr_tests_need("${labels}" ${target})
endfunction()

# kyr_tests_need(<labels> targets...)
# The tests labelled with any of <labels> run these targets (programs, or tools and archives a test
# command uses): kyr_tests_<label> builds them, so a preset that runs some labels only (the sanitizer
# presets) builds what those tests need and nothing else. Every add_test outside the helpers here
# names its targets through this.
function(kyr_tests_need labels)
  foreach(label ${labels})
    set_property(GLOBAL APPEND PROPERTY KYR_TEST_LABELS ${label})
    set_property(GLOBAL APPEND PROPERTY KYR_TESTS_NEED_${label} ${ARGN})
  endforeach()
endfunction()

# One kyr_tests_<label> target per label, building everything the tests of that label run. Called once
# at the end of the top-level CMakeLists.txt.
function(kyr_add_test_label_targets)
  get_property(labels GLOBAL PROPERTY KYR_TEST_LABELS)
  list(REMOVE_DUPLICATES labels)
  foreach(label ${labels})
    get_property(needed GLOBAL PROPERTY KYR_TESTS_NEED_${label})
    list(REMOVE_DUPLICATES needed)
    add_custom_target(kyr_tests_${label})
    add_dependencies(kyr_tests_${label} ${needed})
  endforeach()
endfunction()

# kyr_add_text_test(<target> [DEPENDS libs...] [INCLUDES dirs...])
# kyr_add_test for programs that draw text: the text tests' support file points the fonts at the build
# tree's staged copy, and embedded fonts are cached beside the test.
function(kyr_add_text_test target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;INCLUDES" ${ARGN})
  kyr_add_test(${target} DEPENDS ${ARG_DEPENDS} SUPPORT ${PROJECT_SOURCE_DIR}/tests/gui/support/TextTestFolders.cpp)
  foreach(t ${target} ${target}_threads)
    if(TARGET ${t})
      target_include_directories(${t} PRIVATE ${ARG_INCLUDES})
      kyr_use_staged_fonts(${t} ${CMAKE_CURRENT_BINARY_DIR}/font-cache)
    endif()
  endforeach()
endfunction()

function(kyr_use_staged_fonts target cache_dir)
  target_compile_definitions(${target} PRIVATE KYR_STAGED_FONT_DIR="${KYR_STAGED_DATA_DIR}/.assets"
                                               KYR_TEST_CACHE_DIR="${cache_dir}")
endfunction()

# kyr_add_gl_test(<target> SOURCES files... [DEPENDS libs...] [INCLUDES dirs...] [DEFINITIONS defs...]
#                 SCREEN <WxH> [TIMEOUT s])
# One program on the GL tests' harness (a JUCE window with an OpenGL context), run under its own Xvfb
# with a screen of SCREEN, labelled "gl"; it draws text with the staged fonts.
function(kyr_add_gl_test target)
  cmake_parse_arguments(ARG "" "SCREEN;TIMEOUT" "SOURCES;DEPENDS;INCLUDES;DEFINITIONS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/gl/GLHarness.cpp
                           ${PROJECT_SOURCE_DIR}/tests/gui/support/TextTestFolders.cpp)
  target_link_libraries(${target} PRIVATE kyr_options ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  kyr_use_test_fft_wisdom(${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/gl ${ARG_INCLUDES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  kyr_use_staged_fonts(${target} ${CMAKE_CURRENT_BINARY_DIR}/font-cache-gl)
  add_test(NAME ${target} COMMAND xvfb-run -a -s "-screen 0 ${ARG_SCREEN}x24" $<TARGET_FILE:${target}>)
  kyr_test_timeout(${ARG_TIMEOUT} timeout)
  set_tests_properties(${target} PROPERTIES LABELS gl TIMEOUT ${timeout})
  kyr_tests_need(gl ${target})
endfunction()

# kyr_add_editor_gl_test(<target> SOURCES files... [LABEL label] [TIMEOUT s])
# One program on the editor GL tests' harness (tests/editorgl: the real editor of a real processor in
# a real window), run under its own Xvfb, labelled LABEL ("gl" unless given), with the editor GL
# tests' ThreadSanitizer and LeakSanitizer suppressions.
function(kyr_add_editor_gl_test target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL gl)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(dir ${PROJECT_SOURCE_DIR}/tests/editorgl)
  # the harness is compiled once and its objects go into every program on it
  if(NOT TARGET kyr_editorgl_harness)
    add_library(kyr_editorgl_harness OBJECT ${dir}/EditorGLHarness.cpp ${dir}/EditorWindow.cpp)
    target_link_libraries(kyr_editorgl_harness PUBLIC kyr_options kyr_editor GTest::gtest GTest::gmock)
    add_dependencies(kyr_editorgl_harness kyr_factory_preset_file)
    target_include_directories(kyr_editorgl_harness PUBLIC ${dir})
    target_compile_definitions(kyr_editorgl_harness PUBLIC KYR_EDITOR_ARTEFACTS="${CMAKE_BINARY_DIR}/artefacts/screenshots/editor"
                                                           KYR_EDITOR_DATA_FOLDER="${CMAKE_BINARY_DIR}/generated-data")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE kyr_editorgl_harness)
  kyr_use_test_fft_wisdom(${target})
  add_test(NAME ${target} COMMAND xvfb-run -a -s "-screen 0 3200x1200x24" $<TARGET_FILE:${target}>)
  kyr_test_timeout(${ARG_TIMEOUT} timeout)
  set_tests_properties(${target} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${timeout}
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${dir}/tsan.supp;LSAN_OPTIONS=suppressions=${dir}/lsan.supp")
  kyr_tests_need(${ARG_LABEL} ${target})
endfunction()

# kyr_add_bench(<target> [DEPENDS libs...])
# One Google Benchmark program of every .cpp in the calling folder; scripts/run runs it.
function(kyr_add_bench target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE kyr_options ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
