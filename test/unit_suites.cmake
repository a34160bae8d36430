# Read by ctest before a run: one entry per suite of the unit test program, listed from the program
# itself when it is newer than the last list. A process per test would start the program about
# 1,800 times; under the address sanitizer each start costs half a second before the first test.
#   UNIT_PROGRAM  the test program      UNIT_LIST  the file of entries, made here
if(NOT EXISTS "${UNIT_PROGRAM}")
  add_test(unit_program_not_built unit_program_not_built)
  return()
endif()
if(NOT EXISTS "${UNIT_LIST}" OR NOT "${UNIT_LIST}" IS_NEWER_THAN "${UNIT_PROGRAM}"
   OR NOT "${UNIT_LIST}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  execute_process(COMMAND "${UNIT_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${UNIT_WORKING_DIR}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${UNIT_PROGRAM} --gtest_list_tests ended with ${status}:\n${listing}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(entries "")
  set(count 0)
  foreach(line IN LISTS lines)
    # A suite's line is its name and a dot, then a comment for typed suites; its tests are indented.
    if(line MATCHES "^([^ #]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND entries "add_test([==[${suite}]==] [==[${UNIT_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
                            "set_tests_properties([==[${suite}]==] PROPERTIES LABELS unit WORKING_DIRECTORY [==[${UNIT_WORKING_DIR}]==])\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${UNIT_PROGRAM} listed no suite:\n${listing}")
  endif()
  file(WRITE "${UNIT_LIST}" "${entries}")
endif()
include("${UNIT_LIST}")
