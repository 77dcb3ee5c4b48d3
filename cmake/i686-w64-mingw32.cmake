# SPDX-License-Identifier: Apache-2.0
# 32-bit Windows DLL cross-built on Debian with mingw-w64
# (g++-mingw-w64-i686-posix: the POSIX thread model, whose libstdc++ has
# std::mutex). Only the library and its Windows tests build:
#   cmake -S . -B build/win32 -G Ninja --toolchain cmake/i686-w64-mingw32.cmake -DFMANA_LIBRARY_ONLY=ON
# The tests run the Windows programs under wine (Debian wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR X86)
set(FMANA_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Doubles in SSE2 registers, as in the -m32 Linux build: the x87 unit's
# 80-bit intermediates round differently and break results that are exact in
# double. 32-bit Windows callers keep the stack only 4-byte aligned, while
# gcc assumes 16 bytes for SSE spills: -mstackrealign realigns it on entry.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
