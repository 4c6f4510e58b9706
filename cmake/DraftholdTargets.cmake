# drafthold_library(NAME SOURCES... [WINDOWS] [LINKS libs...])
# A static library of one subsystem. WINDOWS marks code that includes Windows
# headers: it is left out of the native tree.
function(drafthold_library name)
  cmake_parse_arguments(ARG "WINDOWS" "" "SOURCES;LINKS" ${ARGN})
  if(ARG_WINDOWS AND NOT WIN32)
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
endfunction()

# drafthold_windows_program(NAME SOURCES... [EXCLUDE_FROM_ALL] [LINKS libs...])
# A small Windows program beside the tests (a probe, a benchmark, a fuzz
# loop) with a wide entry point (wmain); nothing in the native tree.
# EXCLUDE_FROM_ALL: built only when asked for by name (the benchmarks).
function(drafthold_windows_program name)
  cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL" "" "SOURCES;LINKS" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  if(ARG_EXCLUDE_FROM_ALL)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  if(MINGW)
    target_link_options(${name} PRIVATE -municode)
  endif()
endfunction()

# drafthold_test(NAME SOURCES... [WINDOWS | NATIVE] [LINKS libs...])
# One test executable, registered as one CTest test. NATIVE keeps a test of
# portable code out of the Windows tree when a Windows test already covers it. Windows test executables
# run under Wine (through CMAKE_CROSSCOMPILING_EMULATOR) and get the test main
# that sets up COM and the common controls; native ones get GoogleTest's main.
function(drafthold_test name)
  cmake_parse_arguments(ARG "WINDOWS;NATIVE" "" "SOURCES;LINKS" ${ARGN})
  if((ARG_WINDOWS AND NOT WIN32) OR (ARG_NATIVE AND WIN32))
    return()
  endif()
  if(WIN32)
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/test_manifest.rc)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(WIN32)
    target_link_libraries(${name} PRIVATE dh_test_support_win ${ARG_LINKS})
  else()
    target_link_libraries(${name} PRIVATE dh_test_support_native ${ARG_LINKS})
  endif()
  # Both trees may build the same test; the prefix tells their results apart.
  if(WIN32)
    set(test_name win.${name})
  else()
    set(test_name native.${name})
  endif()
  add_test(NAME ${test_name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${test_name} PROPERTIES TIMEOUT 300)
endfunction()
