# Writes the CTest entries of one GoogleTest binary, run as a script after
# the binary is linked:
#   cmake -D BINARY=path -D FOLDER=name -D COSTS=tests/test_costs.txt
#         -D WORKING_DIRECTORY=dir -D SERIAL=ON|OFF -D OUTPUT=file -P test_entries.cmake
#
# One entry runs a whole test suite (or parameterised instance) in one
# process: a process start under the sanitizers costs more than most tests,
# and starting one per test spent a third of the test run on it. The tests
# COSTS names get entries of their own and a cost (seconds under the
# sanitizers on two cores), so the long ones start first even on a clean
# clone, before CTest has times of its own, and can share the cores. An entry
# is named "FOLDER:Suite" or "FOLDER:Suite.Test"; as it fails, its output
# (--output-on-failure) names the failing tests.

cmake_minimum_required(VERSION 3.25)

# gtest's listing of a binary this size takes well under a second; the
# deadline is for a binary that hangs before main.
set(marlinth_listing_deadline 60)

execute_process(COMMAND ${BINARY} --gtest_list_tests
                WORKING_DIRECTORY ${WORKING_DIRECTORY}
                TIMEOUT ${marlinth_listing_deadline}
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors
                RESULT_VARIABLE listing_result)
if(NOT listing_result EQUAL 0)
  message(FATAL_ERROR "${BINARY} --gtest_list_tests failed (${listing_result}):\n${listing}${listing_errors}")
endif()

# The listing: "Suite." lines, each followed by its "  Test" lines; either
# may carry a "  # TypeParam = ..." or "  # GetParam() = ..." remark.
set(suites)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(tests_of_${suite})
  elseif(line MATCHES "^  ([^ ]+)$")
    list(APPEND tests_of_${suite} ${CMAKE_MATCH_1})
  endif()
endforeach()

# COSTS lines: "folder name seconds", where name is a suite (its entry's
# cost), "Suite.Test" (that test on its own) or "Suite.*" (each test of the
# suite on its own, for the shards of a long one).
file(STRINGS ${COSTS} cost_lines REGEX "^[^#]")
foreach(cost_line IN LISTS cost_lines)
  if(NOT cost_line MATCHES "^([^ ]+) +([^ ]+) +([0-9.]+)$")
    message(FATAL_ERROR "${COSTS}: \"${cost_line}\" is not \"folder name seconds\"")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL FOLDER)
    continue()
  endif()
  set(name ${CMAKE_MATCH_2})
  set(seconds ${CMAKE_MATCH_3})
  if(name MATCHES "^([^.]+)\\.(.+)$")
    set(suite ${CMAKE_MATCH_1})
    set(test ${CMAKE_MATCH_2})
    if(test STREQUAL "*")
      set(own_tests ${tests_of_${suite}})
    elseif(test IN_LIST tests_of_${suite})
      set(own_tests ${test})
    else()
      set(own_tests)
    endif()
    if(NOT own_tests)
      message(FATAL_ERROR "${COSTS}: ${FOLDER} has no test ${name}")
    endif()
    foreach(test IN LISTS own_tests)
      list(APPEND alone_of_${suite} ${test})
      set(cost_of_${suite}.${test} ${seconds})
    endforeach()
  elseif(name IN_LIST suites)
    set(cost_of_${name} ${seconds})
  else()
    message(FATAL_ERROR "${COSTS}: ${FOLDER} has no test suite ${name}")
  endif()
endforeach()

set(common_properties "WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] TIMEOUT 300")
if(SERIAL)
  string(APPEND common_properties " RUN_SERIAL TRUE")
endif()
# Only an entry of one test may read gtest's skip line as "skipped": in a
# suite's output it may sit beside a failure.
set(skip_property "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
set(entries "")
# add_entry(NAME FILTER PROPERTIES): PROPERTIES as written in the file.
function(add_entry entry_name filter properties)
  set(quoted "[==[${FOLDER}:${entry_name}]==]")
  string(APPEND entries
         "add_test(${quoted} [==[${BINARY}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties(${quoted} PROPERTIES ${common_properties} ${properties})\n")
  set(entries "${entries}" PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  set(excluded "")
  foreach(test IN LISTS alone_of_${suite})
    add_entry(${suite}.${test} ${suite}.${test}
              "COST ${cost_of_${suite}.${test}} ${skip_property}")
    string(APPEND excluded ":${suite}.${test}")
    list(REMOVE_ITEM tests_of_${suite} ${test})
  endforeach()
  if(NOT tests_of_${suite})
    continue()
  endif()
  set(filter "${suite}.*")
  if(excluded)
    string(SUBSTRING "${excluded}" 1 -1 excluded)
    set(filter "${filter}-${excluded}")
  endif()
  if(DEFINED cost_of_${suite})
    add_entry(${suite} ${filter} "COST ${cost_of_${suite}}")
  else()
    add_entry(${suite} ${filter} "")
  endif()
endforeach()

file(WRITE ${OUTPUT} "${entries}")
