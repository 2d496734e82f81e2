# Read by ctest (not by cmake): makes the tests of a test program, a few suites each.
#
# A suite's cases share what the suite sets up once (a fixture database costs
# seconds to build), so the suite runs as one process rather than one process
# per case, and KX_SUITE_GROUP suites share a process. GoogleTest's own output
# names every failing case and table row.
#
# Expects KX_SUITE_PROGRAM (the test program), KX_SUITE_PREFIX (the ctest name
# before the suites' names), KX_SUITE_LIST (where the test list is kept between runs),
# KX_SUITE_DIR (working directory), KX_SUITE_ENV (its environment),
# KX_SUITE_TIMEOUT (seconds) and KX_SUITE_GROUP (suites per test).

# The browser files' run that starts while the test programs still build
# (./run test) leaves them alone: a program being linked cannot be listed.
if(DEFINED ENV{KX_BROWSER_TESTS_ONLY})
  return()
endif()

if(NOT EXISTS "${KX_SUITE_PROGRAM}")
  add_test("${KX_SUITE_PREFIX}.NOT_BUILT" "${KX_SUITE_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${KX_SUITE_LIST}" OR "${KX_SUITE_PROGRAM}" IS_NEWER_THAN "${KX_SUITE_LIST}")
  # Listing a sanitized program on a busy machine can take a while.
  execute_process(COMMAND "${KX_SUITE_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${KX_SUITE_DIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${KX_SUITE_PROGRAM} could not list its tests (${listed}):\n${listing}${listing_errors}")
  endif()

  # The listing: a suite's name at the start of a line, ending in ".", then its
  # cases indented; GoogleTest may follow either with a "# ..." comment.
  set(script "")
  set(suite "")
  set(cases 0)
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      if(NOT suite STREQUAL "")
        string(APPEND script "kx_suite([==[${suite}]==] ${cases})\n")
      endif()
      set(suite "${CMAKE_MATCH_1}")
      set(cases 0)
    elseif(line MATCHES "^  [^ ]")
      math(EXPR cases "${cases} + 1")
    endif()
  endforeach()
  if(NOT suite STREQUAL "")
    string(APPEND script "kx_suite([==[${suite}]==] ${cases})\n")
  endif()
  file(WRITE "${KX_SUITE_LIST}" "${script}")
endif()

# Consecutive suites, KX_SUITE_GROUP at a time, make one test: one process,
# named after its suites ("test_data.RecordSetOpen+RecordSetWrites").
set(kx_group_names "")
set(kx_group_filter "")
set(kx_group_size 0)
set(kx_group_cases 0)
function(kx_add_group)
  if(kx_group_size EQUAL 0)
    return()
  endif()
  set(name "${KX_SUITE_PREFIX}.${kx_group_names}")
  add_test("${name}" "${KX_SUITE_PROGRAM}" "--gtest_filter=${kx_group_filter}")
  # Larger groups first, so that a parallel run does not end on one of them.
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${KX_SUITE_DIR}"
    ENVIRONMENT "${KX_SUITE_ENV}"
    TIMEOUT ${KX_SUITE_TIMEOUT}
    COST ${kx_group_cases})
  # Suites that start private Firebird servers: the cleanup after them stops
  # any that a crashed process left running.
  if(kx_group_names MATCHES "(^|\\+)DatabaseServer")
    set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED kx_fbservers)
  endif()
endfunction()
macro(kx_suite suite cases)
  if(kx_group_size EQUAL 0)
    set(kx_group_names "${suite}")
    set(kx_group_filter "${suite}.*")
  else()
    string(APPEND kx_group_names "+${suite}")
    string(APPEND kx_group_filter ":${suite}.*")
  endif()
  math(EXPR kx_group_size "${kx_group_size} + 1")
  math(EXPR kx_group_cases "${kx_group_cases} + ${cases}")
  if(NOT kx_group_size LESS KX_SUITE_GROUP)
    kx_add_group()
    set(kx_group_size 0)
    set(kx_group_cases 0)
  endif()
endmacro()
include("${KX_SUITE_LIST}")
kx_add_group()
