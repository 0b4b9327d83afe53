# Project-wide compile settings and the one function every folder uses to
# declare its library, its test binary and its ctest label.

set(LUMORA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# With LUMORA_LIBFUZZER (clang only) everything is built with the
# sanitizers and with libFuzzer's coverage instrumentation, so that the
# fuzz targets see into the libraries they feed.
if(LUMORA_LIBFUZZER)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(LUMORA_SANITIZE ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
  else()
    message(WARNING "LUMORA_LIBFUZZER needs clang (CC=clang CXX=clang++); no fuzz targets are built")
  endif()
endif()

if(LUMORA_SANITIZE)
  set(_lumora_san -fsanitize=address,undefined -fno-sanitize-recover=undefined
                  -fno-omit-frame-pointer)
  add_compile_options(${_lumora_san})
  add_link_options(-fsanitize=address,undefined)
  # A little optimisation keeps the sanitized tests fast without slowing
  # the build much. Line tables (-g1) are all a sanitizer report needs;
  # full debug information makes the build tree several times larger.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR NOT CMAKE_BUILD_TYPE)
    add_compile_options(-O1)
    if(NOT LUMORA_FULL_DEBUG_INFO)
      add_compile_options(-g1)
    endif()
  endif()
endif()

# ThreadSanitizer excludes the address sanitizer, so it is a build of its
# own: cmake -B build/tsan -DLUMORA_TSAN=ON, then ctest -L web there.
if(LUMORA_TSAN)
  if(LUMORA_SANITIZE)
    message(FATAL_ERROR "LUMORA_TSAN and LUMORA_SANITIZE (or LUMORA_LIBFUZZER) exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR NOT CMAKE_BUILD_TYPE)
    add_compile_options(-O1)
  endif()
endif()

# lumora_library(NAME
#     LABEL <ctest label>
#     SOURCES <files>            library sources
#     DEPS <targets>             public link dependencies
#     PRIVATE_DEPS <targets>
#     TESTS <files>              GoogleTest sources: one binary NAME_tests
#     TEST_DEPS <targets>
#     FUZZ <files>)              bounded mutation-fuzz tests: NAME_fuzz,
#                                labelled LABEL and "fuzz"
function(lumora_library name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;DEPS;PRIVATE_DEPS;TESTS;TEST_DEPS;FUZZ" ${ARGN})
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    target_compile_options(${name} PRIVATE ${LUMORA_WARNINGS})
    target_precompile_headers(${name} PRIVATE <algorithm> <cstdint> <cstring> <functional>
                              <memory> <mutex> <string> <string_view> <vector>)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  if(A_TESTS)
    lumora_test_binary(${name}_tests "${A_LABEL}" "${A_TESTS}" ${name} ${A_TEST_DEPS})
  endif()
  if(A_FUZZ)
    lumora_test_binary(${name}_fuzz "${A_LABEL};fuzz" "${A_FUZZ}" ${name} ${A_TEST_DEPS})
  endif()
endfunction()

function(lumora_test_binary target labels sources)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} lumora_testsupport GTest::gtest_main GTest::gmock)
  target_compile_options(${target} PRIVATE ${LUMORA_WARNINGS})
  # GoogleTest's headers dominate the compile time of a test file.
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>)
  # Listing the tests of a large sanitizer build can take well over the
  # default five seconds on a loaded machine; a timed-out listing fails the
  # whole binary's tests.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
  # gtest_discover_tests flattens a list inside PROPERTIES ("LABELS support
  # fuzz" would lose "fuzz"), so the labels are set by a script that ctest
  # runs after the discovered tests are included.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${label_script}
       "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# lumora_fuzz_target(NAME ENTRY <function> SOURCES <files> DEPS <targets>)
# Builds a libFuzzer binary around an entry function
#   int lumora::fuzz::ENTRY(const uint8_t* data, size_t size)
# when LUMORA_LIBFUZZER is on and the compiler is clang; otherwise nothing.
function(lumora_fuzz_target name)
  cmake_parse_arguments(A "" "ENTRY" "SOURCES;DEPS" ${ARGN})
  if(NOT LUMORA_LIBFUZZER OR NOT LUMORA_BUILD_TESTS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${name} ${PROJECT_SOURCE_DIR}/testing/libfuzzer_main.cpp ${A_SOURCES})
  target_compile_definitions(${name} PRIVATE LUMORA_FUZZ_ENTRY=${A_ENTRY})
  target_compile_options(${name} PRIVATE ${LUMORA_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS} lumora_testsupport GTest::gtest GTest::gmock)
endfunction()

# lumora_fuzz_targets(LIBRARY <library> HELPERS <files>
#                     TARGETS <name> <entry> <source> [<name> <entry> <source> ...])
# One libFuzzer binary fuzz_<name> per triple, around the entry function of
# a fuzz test source in the folder's tests/; its seeds are committed in
# testing/fuzz_corpus/<name>/. The test helpers are compiled once for all.
function(lumora_fuzz_targets)
  cmake_parse_arguments(A "" "LIBRARY" "HELPERS;TARGETS" ${ARGN})
  if(NOT LUMORA_LIBFUZZER OR NOT LUMORA_BUILD_TESTS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  set(deps ${A_LIBRARY})
  if(A_HELPERS)
    add_library(${A_LIBRARY}_fuzz_helpers STATIC ${A_HELPERS})
    target_link_libraries(${A_LIBRARY}_fuzz_helpers PUBLIC ${A_LIBRARY} lumora_testsupport GTest::gtest GTest::gmock)
    set(deps ${A_LIBRARY}_fuzz_helpers)
  endif()
  list(LENGTH A_TARGETS count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET A_TARGETS ${i} target)
    list(GET A_TARGETS ${j} entry)
    list(GET A_TARGETS ${k} source)
    lumora_fuzz_target(fuzz_${target} ENTRY ${entry} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/${source} DEPS ${deps})
  endforeach()
endfunction()
