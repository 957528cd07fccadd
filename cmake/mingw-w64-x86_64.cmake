# Cross-builds the Windows programs (64-bit) with MinGW-w64 on Debian:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix thread model gives std::thread and std::mutex; -static links the
# C++ and threads runtimes in, so the programs import only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ICTAG_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ICTAG_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ICTAG_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ICTAG_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ICTAG_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
