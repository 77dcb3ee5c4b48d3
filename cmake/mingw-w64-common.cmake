# SPDX-License-Identifier: Apache-2.0
# What the two mingw-w64 toolchain files share; each sets
# CMAKE_SYSTEM_PROCESSOR and FMANA_MINGW_TRIPLE, then includes this file.
set(CMAKE_SYSTEM_NAME Windows)
# The library and its Windows tests only: the tools' and unit tests'
# dependencies are Linux packages.
set(FMANA_LIBRARY_ONLY ON CACHE BOOL "Build only libfmana and its tests")
set(CMAKE_C_COMPILER ${FMANA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FMANA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FMANA_MINGW_TRIPLE}-windres)
# Headers and libraries come from the mingw-w64 sysroot only; the build
# host's programs (python3, objdump, wine) are still found on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${FMANA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The runtime of the compiler (libgcc, libstdc++, winpthread) is linked into
# every module, so fmana.dll needs no DLL beside it but Windows' own.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
