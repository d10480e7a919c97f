# Cross-builds parlo for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which
# std::thread needs), linking the C and C++ runtimes statically so that the programs run without
# MinGW's DLLs beside them. Test programs run under Wine (wine-run beside this file).
#
#   cmake --preset windows      uses this file; or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PARLO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PARLO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PARLO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PARLO_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW tree only; programs (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${PARLO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A static runtime, and zlib's static library rather than its import library (zlib1.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)

# printf's C99 forms (%zu, %lld) from MinGW's own implementation, not the system's older one; the
# reentrant localtime_r / gmtime_r that MinGW's time.h gives under this name.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
# <windows.h> without the rarely used parts (sockets 1.1 among them, which clash with winsock2.h) and
# without its min/max macros, which break std::min and std::max: once here for every source.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

# Built programs that the build or CTest runs (test listing and the tests themselves) go through
# Wine, quiet and in a prefix of their own inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run;${CMAKE_BINARY_DIR}/wineprefix")
