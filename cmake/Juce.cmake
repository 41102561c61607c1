# JUCE is built once, as one static library, from the module sources that the
# Debian package installs. Only the modules the device library needs are
# compiled: core, events, audio basics (MIDI messages and files) and audio
# devices (MIDI ports over ALSA).
set(LUMARET_JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH
    "Folder holding the JUCE module sources")

if(NOT EXISTS "${LUMARET_JUCE_MODULES_DIR}/juce_core/juce_core.h")
  message(FATAL_ERROR "JUCE module sources not found in ${LUMARET_JUCE_MODULES_DIR}; "
                      "run scripts/deps.sh (package juce-modules-source)")
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

set(_juceModules juce_core juce_events juce_audio_basics juce_audio_devices)
set(_juceSources)
foreach(m IN LISTS _juceModules)
  list(APPEND _juceSources "${LUMARET_JUCE_MODULES_DIR}/${m}/${m}.cpp")
endforeach()

add_library(juce STATIC ${_juceSources})
target_include_directories(juce SYSTEM PUBLIC "${LUMARET_JUCE_MODULES_DIR}")
target_compile_definitions(juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_DONT_DECLARE_PROJECTINFO=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_MODULE_AVAILABLE_juce_audio_basics=1
  JUCE_MODULE_AVAILABLE_juce_audio_devices=1
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_ALSA=1
  JUCE_JACK=0
  JUCE_BELA=0
  JUCE_USE_WINRT_MIDI=0
  JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_CHECK_MEMORY_LEAKS=0
  JUCE_INCLUDE_ZLIB_CODE=0
)
# JUCE's own sources are not ours to lint.
target_compile_options(juce PRIVATE -w)
target_link_libraries(juce PUBLIC PkgConfig::ALSA PkgConfig::CURL ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
