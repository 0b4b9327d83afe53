# Included by ctest (through each test directory's TEST_INCLUDE_FILES):
# adds one test per GoogleTest suite of a binary. The binary's list of tests
# is kept beside it and asked again only when the binary is newer.
#
#   lumora_gtest_suites(<binary> <target> <labels> <list file>)
#
# Each test is named TARGET:Suite and runs the binary with
# --gtest_filter=Suite.*; its COST is the number of tests in the suite, so
# that with no timings yet from an earlier run the largest suites start
# first and the run does not end waiting on one of them.
function(lumora_gtest_suites binary target labels list_file)
  if(NOT EXISTS "${binary}")
    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
    return()
  endif()
  if(NOT EXISTS "${list_file}" OR "${binary}" IS_NEWER_THAN "${list_file}")
    execute_process(COMMAND "${binary}" --gtest_list_tests
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                    RESULT_VARIABLE status TIMEOUT 300)
    if(NOT status EQUAL 0)
      string(REPLACE "\n" "\n    " errors "${errors}")
      message(WARNING "${target} --gtest_list_tests failed (${status}):\n    ${errors}")
      add_test(${target}_LIST_FAILED "${binary}" --gtest_list_tests)
      set_tests_properties(${target}_LIST_FAILED PROPERTIES LABELS "${labels}")
      return()
    endif()
    file(WRITE "${list_file}" "${listing}")
  else()
    file(READ "${list_file}" listing)
  endif()
  # Suites are the lines that start at the margin and end in a full stop
  # (a comment may follow: "Suite.  # TypeParam = int"); their tests are
  # indented by two blanks.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
        set(suite "")
      else()
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
      endif()
    elseif(suite AND line MATCHES "^  [^ ]")
      if(NOT line MATCHES "^  DISABLED_")
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()
  foreach(suite IN LISTS suites)
    if(count_${suite} EQUAL 0)
      continue()
    endif()
    set(name "${target}:${suite}")
    add_test("${name}" "${binary}" "--gtest_filter=${suite}.*")
    # A suite runs its tests one after the other: its time limit is the
    # per-test limit of five minutes for the first test and a minute for
    # each further one.
    math(EXPR timeout "300 + 60 * (${count_${suite}} - 1)")
    set_tests_properties("${name}" PROPERTIES LABELS "${labels}" TIMEOUT ${timeout}
                         COST ${count_${suite}})
  endforeach()
endfunction()
