# Every test ends a hang by its own name. Included by each directory that
# adds tests: at the end of that directory, a test without a time limit of
# its own gets LINEWATCH_TEST_TIMEOUT seconds, far beyond what the slowest
# of them needs on a busy host and well inside the gate's limits.
set(LINEWATCH_TEST_TIMEOUT 300)

function(linewatch_limit_test_times)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(NOT limit)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${LINEWATCH_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL linewatch_limit_test_times)
