# Fails unless the SHA-256 of FILE is EXPECTED, and then removes FILE, so that the next build makes
# it again instead of taking the rejected one as up to date.
# usage: cmake -DFILE=<path> -DEXPECTED=<sha256> [-DWHAT=<description>] -P CheckFileDigest.cmake
if(NOT DEFINED FILE OR NOT DEFINED EXPECTED)
  message(FATAL_ERROR "CheckFileDigest.cmake needs FILE and EXPECTED")
endif()
if(NOT DEFINED WHAT)
  set(WHAT "${FILE}")
endif()
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "${WHAT}: ${FILE} was not made")
endif()
file(SHA256 "${FILE}" actual)
if(NOT actual STREQUAL EXPECTED)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${WHAT} differs from the one pinned in the sources:\n"
                      "  made   ${actual}\n  pinned ${EXPECTED}\n"
                      "The build machine's arithmetic rounds differently, or the generator changed: "
                      "if the change is meant, pin the new digest.")
endif()
