# Project-wide compile settings and the one function every folder uses to
# declare its library, its test binary and its ctest label.

set(LUMORA_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# The configuration CI builds (scripts/test.sh) turns warnings in the
# project's own sources into errors, so that no new warning lands.
option(LUMORA_WERROR "Treat warnings in the project's sources as errors" OFF)
if(LUMORA_WERROR)
  list(APPEND LUMORA_WARNINGS -Werror)
endif()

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

# The sanitizer build: every translation unit gets the address sanitizer;
# the libraries under test get the undefined-behaviour sanitizer as well
# (LUMORA_LIBRARY_OPTIONS, added by lumora_library). Test sources, test
# helpers and the programs' main files are left without it: its checks
# find faults in the code under test, and in the test sources (mostly
# GoogleTest's templates) it doubled the code generated and the compile
# time while finding nothing there. Every binary links both runtimes.
set(LUMORA_LIBRARY_OPTIONS "")
if(LUMORA_SANITIZE)
  add_compile_options(-fsanitize=address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(LUMORA_LIBRARY_OPTIONS -fsanitize=undefined -fno-sanitize-recover=undefined)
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

# LLVM's linker links the large sanitized test binaries several times faster
# than the default one; used when installed (scripts/deps.sh installs it).
# Debian 12's mold (1.10) was tried first and left: one of its test binaries
# had a RELRO segment the loader could not protect ("cannot apply additional
# memory protection after relocation"), so it never started.
option(LUMORA_FAST_LINKER "Link with ld.lld when it is installed" ON)
if(LUMORA_FAST_LINKER AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  find_program(LUMORA_LLD_PROGRAM ld.lld)
  if(LUMORA_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# A compiler cache for day-to-day work (-DLUMORA_CCACHE=ON), when installed
# and no launcher is set already. Off by default: CI builds from a clean
# clone, where a cache only costs its look-ups.
option(LUMORA_CCACHE "Compile through ccache when it is installed" OFF)
if(LUMORA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(LUMORA_CCACHE_PROGRAM ccache)
  if(LUMORA_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${LUMORA_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${LUMORA_CCACHE_PROGRAM})
  endif()
endif()

# Unity builds of the library targets: a library's sources are compiled a
# few at a time as one translation unit, so each header is parsed once per
# batch. File-local names must therefore be unique within a library
# (scripts/check_local_names.sh). Off for day-to-day work where one edited
# file should recompile alone: -DLUMORA_UNITY=OFF.
option(LUMORA_UNITY "Unity builds of the library targets" OFF)
set(LUMORA_UNITY_BATCH 8 CACHE STRING "Sources per unity translation unit")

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
#     TEST_HELPERS <files>       helpers of TESTS and FUZZ, compiled once
#                                into NAME_testkit and linked into both
function(lumora_library name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;DEPS;PRIVATE_DEPS;TESTS;TEST_DEPS;FUZZ;TEST_HELPERS" ${ARGN})
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    target_compile_options(${name} PRIVATE ${LUMORA_WARNINGS} ${LUMORA_LIBRARY_OPTIONS})
    if(LUMORA_UNITY)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMORA_UNITY_BATCH})
    endif()
    set_property(GLOBAL APPEND PROPERTY LUMORA_PCH_TARGETS "${name}:lib")
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  set(kit "")
  if(A_TEST_HELPERS)
    lumora_test_kit(${name}_testkit OBJECT SOURCES ${A_TEST_HELPERS} DEPS ${name} ${A_TEST_DEPS})
    set(kit ${name}_testkit)
  endif()
  if(A_TESTS)
    lumora_test_binary(${name}_tests "${A_LABEL}" "${A_TESTS}" ${name} ${kit} ${A_TEST_DEPS})
  endif()
  if(A_FUZZ)
    lumora_test_binary(${name}_fuzz "${A_LABEL};fuzz" "${A_FUZZ}" ${name} ${kit} ${A_TEST_DEPS})
  endif()
endfunction()

# lumora_test_kit(NAME [OBJECT] SOURCES <files> DEPS <targets>
#                 DEFINITIONS <definitions>)
# Test helpers that several test binaries use, compiled once. A static
# library by default, so a binary takes only the helpers it calls; OBJECT
# where a helper registers itself through a static object that nothing
# refers to, so every binary that links the kit gets all of it.
function(lumora_test_kit name)
  cmake_parse_arguments(A "OBJECT" "" "SOURCES;DEPS;DEFINITIONS" ${ARGN})
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  if(A_OBJECT)
    add_library(${name} OBJECT ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS} lumora_testsupport GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${LUMORA_WARNINGS})
  if(A_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${A_DEFINITIONS})
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMORA_PCH_TARGETS "${name}:test")
endfunction()

function(lumora_test_binary target labels sources)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} lumora_testsupport GTest::gtest_main GTest::gmock)
  target_compile_options(${target} PRIVATE ${LUMORA_WARNINGS})
  set_property(GLOBAL APPEND PROPERTY LUMORA_PCH_TARGETS "${target}:test")
  lumora_add_gtest_binary(${target} "${labels}")
endfunction()

# Precompiled headers, built once per kind of target and reused by every
# target of that kind (one header build instead of one per target):
#   lib     the libraries: the standard headers they use most
#   lib_qt  the window libraries: the same and Qt's widgets
#   test    the test binaries and kits: GoogleTest and GoogleMock
#   test_qt the window tests: both
# A kind's header target is compiled with the options of its users (the
# libraries' sanitizer options, Qt's position-independent code), since GCC
# takes a precompiled header only where those match. Called once, at the
# end of the top-level CMakeLists.txt, when every target and its links are
# known.
set(LUMORA_PCH_STD <algorithm> <cstdint> <cstring> <functional> <map> <memory> <mutex>
                   <optional> <string> <string_view> <vector>)
set(LUMORA_PCH_QT <QtCore> <QtGui> <QtWidgets>)
set(LUMORA_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# Whether TARGET links Qt, directly or through the libraries it links.
function(_lumora_links_qt target out)
  set(seen "")
  set(queue ${target})
  set(found OFF)
  while(queue AND NOT found)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "^Qt6::")
      set(found ON)
      break()
    endif()
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    get_target_property(kind ${t} TYPE)
    set(links "")
    if(NOT imported AND NOT kind STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(l IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(NOT l MATCHES "^\\$<")
        list(APPEND queue ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(lumora_assign_precompiled_headers)
  get_property(entries GLOBAL PROPERTY LUMORA_PCH_TARGETS)
  set(anchor ${CMAKE_BINARY_DIR}/lumora_pch_anchor.cpp)
  # Written only when its text changes, so a new configure rebuilds nothing.
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// Compiled only to build the precompiled headers of one kind of target.\n")
  foreach(entry IN LISTS entries)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 kind)
    _lumora_links_qt(${target} qt)
    if(qt)
      if(NOT LUMORA_BUILD_UI)
        continue()
      endif()
      set(kind ${kind}_qt)
    endif()
    set(pch lumora_pch_${kind})
    if(NOT TARGET ${pch})
      add_library(${pch} OBJECT ${anchor})
      target_compile_options(${pch} PRIVATE ${LUMORA_WARNINGS})
      set(headers ${LUMORA_PCH_STD})
      if(kind MATCHES "^lib")
        target_compile_options(${pch} PRIVATE ${LUMORA_LIBRARY_OPTIONS})
      else()
        target_link_libraries(${pch} PRIVATE GTest::gtest GTest::gmock)
        list(APPEND headers ${LUMORA_PCH_GTEST})
      endif()
      if(kind MATCHES "_qt$")
        target_link_libraries(${pch} PRIVATE Qt6::Widgets)
        list(APPEND headers ${LUMORA_PCH_QT})
      endif()
      target_precompile_headers(${pch} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endforeach()
endfunction()

# ctest entries of a GoogleTest binary: one per test suite, each running
# the binary with --gtest_filter=Suite.*. Starting a sanitized binary costs
# more than most of its tests, so one process per test spent a fifth of the
# test time starting processes. GoogleTest still prints the name of every
# test that runs and fails. The suites are listed when ctest runs
# (--gtest_list_tests), so a test added to a binary needs no new configure.
function(lumora_add_gtest_binary target labels)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
       "include(${PROJECT_SOURCE_DIR}/cmake/LumoraGTestSuites.cmake)\nlumora_gtest_suites(\"$<TARGET_FILE:${target}>\" ${target} \"${labels}\" ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.list)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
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
