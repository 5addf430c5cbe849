# The build's digest check (cmake/CheckFileDigest.cmake): a file with the pinned digest passes and
# stays; one that differs fails the step and is removed, so that no later build takes it.
# usage: cmake -DCHECK=<CheckFileDigest.cmake> -DWORK=<scratch folder> -P DigestGuardTest.cmake
file(MAKE_DIRECTORY "${WORK}")
set(made "${WORK}/bank.bin")
file(WRITE "${made}" "the bank as pinned")
file(SHA256 "${made}" pinned)

execute_process(COMMAND ${CMAKE_COMMAND} -DFILE=${made} -DEXPECTED=${pinned} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0 OR NOT EXISTS "${made}")
  message(FATAL_ERROR "the pinned bank was refused (${result})")
endif()

file(WRITE "${made}" "the bank as pinned, but one bit off")
execute_process(COMMAND ${CMAKE_COMMAND} -DFILE=${made} -DEXPECTED=${pinned} -P ${CHECK}
                RESULT_VARIABLE result ERROR_VARIABLE message OUTPUT_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "a bank that differs was let through")
endif()
if(EXISTS "${made}")
  message(FATAL_ERROR "the refused bank was left in place")
endif()
if(NOT message MATCHES "pinned ${pinned}")
  message(FATAL_ERROR "the refusal does not name the pinned digest: ${message}")
endif()
