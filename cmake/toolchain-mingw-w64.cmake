# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model, for std::thread
# and std::mutex). Programs built here run under Wine as the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DOZIZA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DOZIZA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DOZIZA_MINGW_PREFIX}-g++-posix)
set(CMAKE_ASM_COMPILER ${DOZIZA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_RC_COMPILER ${DOZIZA_MINGW_PREFIX}-windres)
set(CMAKE_AR ${DOZIZA_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${DOZIZA_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

set(CMAKE_FIND_ROOT_PATH /usr/${DOZIZA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every binary carries its C and C++ runtime, so it imports only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
