# Warnings for our own code; third-party targets set their own.
function(lumaret_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# Parse the manufacturer id setting into three bytes once, so every target sees
# the same compile definitions.
list(LENGTH LUMARET_MANUFACTURER_ID _idLength)
if(NOT _idLength EQUAL 3)
  message(FATAL_ERROR "LUMARET_MANUFACTURER_ID must be three hex bytes, e.g. 00;7F;7F")
endif()
set(LUMARET_MANUFACTURER_DEFINITIONS)
set(_i 0)
foreach(b IN LISTS LUMARET_MANUFACTURER_ID)
  if(NOT b MATCHES "^[0-7][0-9A-Fa-f]$")
    message(FATAL_ERROR "LUMARET_MANUFACTURER_ID byte '${b}' is not a 7-bit hex byte")
  endif()
  list(APPEND LUMARET_MANUFACTURER_DEFINITIONS "LUMARET_MANUFACTURER_ID_${_i}=0x${b}")
  math(EXPR _i "${_i} + 1")
endforeach()

# lumaret_library(<target> DEPS <targets...>)
# One static library from every .cpp in the calling folder (sub-folders
# included). The include root is the repository root, so headers are named
# by their path: #include "device/sysex/SysExCodec.h".
function(lumaret_library target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  # EXCLUDE: a sub-folder that is a library target of its own.
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    # A folder with headers only (or none yet) still gives its target.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    target_compile_definitions(${target} INTERFACE ${LUMARET_MANUFACTURER_DEFINITIONS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  target_compile_definitions(${target} PUBLIC ${LUMARET_MANUFACTURER_DEFINITIONS})
  lumaret_warnings(${target})
endfunction()

# lumaret_test_folder(<target> DEPS <targets...>)
# One GoogleTest executable from every .cpp in the calling test folder; each
# test case is registered with ctest. Every test has a time limit so that a
# hang fails the run instead of stalling it.
function(lumaret_test_folder target)
  cmake_parse_arguments(ARG "" "" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  lumaret_warnings(${target})
  # ENVIRONMENT: one variable every test of the folder runs with (test
  # discovery splits a list of several).
  set(properties TIMEOUT 120)
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    # Listing the tests of a sanitized executable can take long on a busy machine.
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
