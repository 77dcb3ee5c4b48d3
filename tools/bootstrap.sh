#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sets up a Debian machine (run as root), builds fmana and runs it.
#   tools/bootstrap.sh demo   install what is missing, build the CLI (Release),
#                             run `fmana demo`
#   tools/bootstrap.sh test   install what is missing, then, stopping at the
#                             first failure:
#     1. gcc Debug with AddressSanitizer and UndefinedBehaviorSanitizer: every test
#     2. clang Release: every test, the installed-package test included
#     3. gcc 32-bit (-m32) Debug: every test (no benchmarks)
#     4. gcc with ThreadSanitizer: the threads test (shared engine and one
#        engine per thread, eight threads)
#     5. tools/run_fuzz.sh: every fuzz target for a short bounded time
#     6. the Windows DLLs, cross-built with mingw-w64 for x64 and x86 (library
#        and its Windows tests only): export tables, and the C boundary test
#        through LoadLibrary/GetProcAddress under wine
#     7. tools/check_style.sh: clang-format and clang-tidy
# Every test build uses the full warning set (FMANA_WERROR). Rerunning reuses
# the build directories.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkgconf
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libsndfile1-dev libsoxr-dev
  python3-numpy python3-scipy python3-matplotlib python3-dask python3-distributed python3-pandas
  pybind11-dev python3-pybind11 python3-dev
  libliquid-dev libfftw3-dev
)
# The test matrix adds clang and its tools and the 32-bit build: the compiler
# through g++-multilib, the libraries from Debian's i386 architecture; and the
# Windows builds: mingw-w64 (POSIX threads), llvm-dlltool for the Microsoft
# import library, wine for 64-bit and (from the i386 architecture) 32-bit.
test_packages=(
  clang clang-tidy clang-format g++-multilib
  libgtest-dev:i386 libgmock-dev:i386 libsndfile1-dev:i386 libsoxr-dev:i386
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix llvm wine64 wine32:i386
)

install_missing() {
  local missing=() updated=0
  if [[ " $* " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "bootstrap: adding the i386 architecture"
    dpkg --add-architecture i386
    updated=1
  fi
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]} || updated)); then
    echo "bootstrap: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

jobs=$(nproc)

# A build directory configured differently (another compiler, no toolchain
# file, the old library-only 32-bit build) is started afresh.
fresh_unless() {
  local dir=$1 pattern=$2
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -qE "$pattern" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
}

# configure_build_test DIR CMAKE_ARGS...: configure, build everything, run
# every test. ctest's per-test lines of passing tests are left out; failures
# show with their output, and the summary closes each run.
configure_build_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja --log-level=WARNING -DFMANA_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs" -- --quiet
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" |
    grep -vE '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
}

stage() { echo "== bootstrap: $*"; }

case "${1:-}" in
  demo)
    install_missing "${packages[@]}"
    cmake -S . -B build/release -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=Release \
      -DFMANA_BUILD_TESTS=OFF -DFMANA_BUILD_BENCH=OFF
    cmake --build build/release -j "$jobs" --target fmana_cli -- --quiet
    build/release/tools/cli/fmana demo
    ;;
  test)
    install_missing "${packages[@]}" "${test_packages[@]}"
    SECONDS=0
    stage "1/7 gcc Debug, AddressSanitizer + UndefinedBehaviorSanitizer (build/asan)"
    configure_build_test build/asan -DCMAKE_BUILD_TYPE=Debug -DFMANA_SANITIZE=ON -DFMANA_LIBRARY_ONLY=OFF
    stage "2/7 clang Release (build/clang), ${SECONDS} s so far"
    fresh_unless build/clang 'CMAKE_CXX_COMPILER:[A-Z]+=.*clang\+\+'
    configure_build_test build/clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DFMANA_SANITIZE=OFF -DFMANA_LIBRARY_ONLY=OFF
    stage "3/7 gcc 32-bit Debug (build/m32), ${SECONDS} s so far"
    fresh_unless build/m32 'CMAKE_TOOLCHAIN_FILE:.*i386-linux-gnu\.cmake'
    configure_build_test build/m32 --toolchain cmake/i386-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Debug \
      -DFMANA_SANITIZE=OFF -DFMANA_LIBRARY_ONLY=OFF -DFMANA_BUILD_BENCH=OFF
    stage "4/7 gcc ThreadSanitizer, the threads test (build/tsan), ${SECONDS} s so far"
    cmake -S . -B build/tsan -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DFMANA_SANITIZE_THREAD=ON -DFMANA_BUILD_BENCH=OFF
    cmake --build build/tsan -j "$jobs" --target threads_test -- --quiet
    build/tsan/tests/api/threads_test
    stage "5/7 fuzz targets, ${SECONDS} s so far"
    bash tools/run_fuzz.sh
    stage "6/7 Windows DLLs x64 and x86, tests under wine (build/win64, build/win32), ${SECONDS} s so far"
    fresh_unless build/win64 'CMAKE_TOOLCHAIN_FILE:.*x86_64-w64-mingw32\.cmake'
    configure_build_test build/win64 --toolchain cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release
    fresh_unless build/win32 'CMAKE_TOOLCHAIN_FILE:.*i686-w64-mingw32\.cmake'
    configure_build_test build/win32 --toolchain cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release
    stage "7/7 clang-format and clang-tidy, ${SECONDS} s so far"
    FMANA_JOBS=$jobs bash tools/check_style.sh build/clang
    stage "all passed in ${SECONDS} s"
    ;;
  *)
    echo "usage: tools/bootstrap.sh demo|test" >&2
    exit 2
    ;;
esac
