# JUCE's module code, compiled once per configuration into one static library (kyr_juce) that
# every target needing JUCE links. Dependents get JUCE's include paths and module definitions
# but not its sources, so no test or tool recompiles JUCE.

add_library(kyr_juce STATIC)
target_link_libraries(kyr_juce PRIVATE
  juce::juce_audio_utils
  juce::juce_audio_processors
  juce::juce_opengl
  juce::juce_gui_extra
  # Debian's JUCE decodes images with the system libpng and libjpeg
  juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(kyr_juce PUBLIC
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=0)
target_compile_definitions(kyr_juce PRIVATE JUCE_STANDALONE_APPLICATION=0)
# hand the modules' include paths and availability flags on to dependents, as system headers
target_include_directories(kyr_juce SYSTEM INTERFACE $<TARGET_PROPERTY:kyr_juce,INCLUDE_DIRECTORIES>)
# The plug-in targets (formats/) define JUCE_STANDALONE_APPLICATION themselves; everyone else gets ours.
set(kyr_juce_is_plugin
    $<OR:$<BOOL:$<TARGET_PROPERTY:JUCE_IS_PLUGIN>>,$<BOOL:$<TARGET_PROPERTY:JUCE_TARGET_KIND_STRING>>>)
target_compile_definitions(kyr_juce INTERFACE
  $<FILTER:$<TARGET_PROPERTY:kyr_juce,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_STANDALONE_APPLICATION=>
  $<$<NOT:${kyr_juce_is_plugin}>:JUCE_STANDALONE_APPLICATION=0>)
set_target_properties(kyr_juce PROPERTIES CXX_VISIBILITY_PRESET hidden)
