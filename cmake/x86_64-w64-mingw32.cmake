# SPDX-License-Identifier: Apache-2.0
# 64-bit Windows DLL cross-built on Debian with mingw-w64
# (g++-mingw-w64-x86-64-posix: the POSIX thread model, whose libstdc++ has
# std::mutex). Only the library and its Windows tests build:
#   cmake -S . -B build/win64 -G Ninja --toolchain cmake/x86_64-w64-mingw32.cmake -DFMANA_LIBRARY_ONLY=ON
# The tests run the Windows programs under wine64 (Debian wine64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(FMANA_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
