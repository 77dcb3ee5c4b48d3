# SPDX-License-Identifier: Apache-2.0
# 32-bit x86 build on a 64-bit Debian host: the native compiler with -m32
# (g++-multilib) and the i386 libraries of Debian's multiarch packages
# (dpkg --add-architecture i386; libgtest-dev:i386, libsndfile1-dev:i386, ...).
#   cmake -S . -B build/m32 --toolchain cmake/i386-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Doubles computed in SSE2 registers, as on x86-64 and as 32-bit x86
# compilers of today do by default: the x87 unit's 80-bit intermediates round
# differently and break results that are exact in double (a 0 dB level
# reading 2.6e-15 dB).
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
# Packages are looked up in the i386 multiarch directories
# (/usr/lib/i386-linux-gnu/cmake/GTest, ...), never the 64-bit ones.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
