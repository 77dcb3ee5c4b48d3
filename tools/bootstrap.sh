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
#        engine per thread, eight threads) and the whole-recording analysis
#        on several worker threads
#     5. tools/run_fuzz.sh: every fuzz target for a short bounded time
#     6. the Windows DLLs, cross-built with mingw-w64 for x64 and x86 (library
#        and its Windows tests only): export tables, and the C boundary test
#        through LoadLibrary/GetProcAddress under wine
#     7. tools/check_style.sh: clang-format and clang-tidy
# Every test build uses the full warning set (FMANA_WERROR). Rerunning reuses
# the build directories. The command closes with a summary: each stage passed,
# emulated, partly skipped, not run or FAILED, with the reason and its time;
# its last line is "== bootstrap: all passed in N s" when nothing failed.
#
# Where the kernel cannot run 32-bit x86 programs (no IA32 emulation: "Exec
# format error"), checked once with a tiny gcc -m32 program, stage 3 runs every
# 32-bit test under qemu-i386 (build/m32-emu) and stage 6 checks the x86 DLL's
# tables but skips its wine run. Environment:
#   FMANA_ASSUME_NO_M32=1  behave so on any machine
#   FMANA_STAGES=3,6       run only the stages listed (a developer's shortcut;
#                          the summary names the others as not run)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=tools/can_run_m32.sh
source tools/can_run_m32.sh
# shellcheck source=tools/stage_summary.sh
source tools/stage_summary.sh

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
# import library, wine for 64-bit and (from the i386 architecture) 32-bit;
# qemu-user for the 32-bit tests where the kernel cannot run them.
test_packages=(
  clang clang-tidy clang-format g++-multilib
  libgtest-dev:i386 libgmock-dev:i386 libsndfile1-dev:i386 libsoxr-dev:i386
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix llvm wine64 wine32:i386
  qemu-user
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

# configure_build_test DIR CMAKE_ARGS... [-- CTEST_ARGS...]: configure, build
# everything, run every test (or those CTEST_ARGS select). ctest's per-test
# lines of passing tests are left out; failures and skipped tests show with
# their output, and the summary closes each run.
configure_build_test() {
  local dir=$1 cmake_args=() ctest_args=()
  shift
  while (($#)) && [[ $1 != -- ]]; do
    cmake_args+=("$1")
    shift
  done
  (($#)) && shift
  ctest_args=("$@")
  cmake -S . -B "$dir" -G Ninja --log-level=WARNING -DFMANA_WERROR=ON "${cmake_args[@]}"
  cmake --build "$dir" -j "$jobs" -- --quiet
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}" |
    grep -vE '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
}

setup() {
  install_missing "${packages[@]}" "${test_packages[@]}"
  if stage_selected 3 || stage_selected 6; then
    m32_check
    if [[ $m32_mode == emulated ]]; then
      echo "bootstrap: $m32_reason: 32-bit tests run under $m32_emulator, the x86 wine run is skipped"
    fi
  fi
}

stage_asan() {
  configure_build_test build/asan -DCMAKE_BUILD_TYPE=Debug -DFMANA_SANITIZE=ON -DFMANA_LIBRARY_ONLY=OFF
}

stage_clang() {
  fresh_unless build/clang 'CMAKE_CXX_COMPILER:[A-Z]+=.*clang\+\+'
  configure_build_test build/clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DFMANA_SANITIZE=OFF -DFMANA_LIBRARY_ONLY=OFF
}

# Tests that start a 32-bit program themselves outside the GoogleTest
# binaries: under qemu-i386 the kernel refuses the child, so they are left out
# there. (The GoogleTest binaries start the tool through the emulator, which
# the build hands them as FMANA_TEST_EMULATOR.)
m32_child_tests=(package_consumer io_read_back_with_numpy)
# Round trips of whole real RDS logs take over ten minutes each under the
# emulator, past their limit even in a Release build. The command-line tool's
# tests (whole recordings decoded end to end) and the Python module's take
# a third of the stage there; what a 32-bit program links, the library, its
# exports and the stream and RDS code beneath the tool, is tested whole.
m32_slow_tests=('RealLogs/LogRoundTrip\.' 'Cli[A-Z.]' '[A-Za-z]+/Cli[A-Z]' 'python_')

stage_m32() {
  local args=(--toolchain cmake/i386-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Debug -DFMANA_SANITIZE=OFF
              -DFMANA_LIBRARY_ONLY=OFF -DFMANA_BUILD_BENCH=OFF)
  if [[ $m32_mode == native ]]; then
    fresh_unless build/m32 'CMAKE_TOOLCHAIN_FILE:.*i386-linux-gnu\.cmake'
    configure_build_test build/m32 "${args[@]}"
    return
  fi
  # GoogleTest lists and runs each 32-bit test binary through the emulator
  # (CMake's CROSSCOMPILING_EMULATOR), in a build directory of its own, and
  # optimised: a Debug build under qemu-i386 runs its tests some ten times
  # slower than natively (over 35 minutes here, the real-log round trips past
  # their 600 s limit).
  args=("${args[@]/#-DCMAKE_BUILD_TYPE=Debug/-DCMAKE_BUILD_TYPE=Release}")
  local names left_out="${m32_child_tests[*]}"
  names="^($(IFS='|' && echo "${m32_child_tests[*]}"))\$|^($(IFS='|' && echo "${m32_slow_tests[*]}"))"
  fresh_unless build/m32-emu 'CMAKE_CROSSCOMPILING_EMULATOR:.*qemu-i386'
  configure_build_test build/m32-emu "${args[@]}" "-DCMAKE_CROSSCOMPILING_EMULATOR=$m32_emulator;-L;/" \
    -- -E "$names"
  echo "bootstrap: left out under the emulator, as they start a 32-bit program themselves: $left_out"
  echo "bootstrap: left out under the emulator as too slow there: ${m32_slow_tests[*]}"
  stage_mark emulated "every test under qemu-i386 ($m32_reason), but those starting a 32-bit program themselves: $left_out; and as too slow there: ${m32_slow_tests[*]}"
}

stage_tsan() {
  cmake -S . -B build/tsan -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFMANA_SANITIZE_THREAD=ON -DFMANA_BUILD_BENCH=OFF
  cmake --build build/tsan -j "$jobs" --target threads_test stream_test -- --quiet
  build/tsan/tests/api/threads_test
  # The whole-recording analysis's worker pool: blocks measured on several
  # threads, handed back in order, byte for byte as on one.
  build/tsan/tests/stream/stream_test --gtest_filter='Recording.ThreadsChangeNothing:Recording.BlocksHandedOutAreNotKept'
}

stage_fuzz() {
  bash tools/run_fuzz.sh
}

stage_windows() {
  fresh_unless build/win64 'CMAKE_TOOLCHAIN_FILE:.*x86_64-w64-mingw32\.cmake'
  configure_build_test build/win64 --toolchain cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release
  fresh_unless build/win32 'CMAKE_TOOLCHAIN_FILE:.*i686-w64-mingw32\.cmake'
  # 32-bit wine needs the kernel to run 32-bit x86 code; under an emulator it
  # is not reliable. The test then reports itself skipped with the reason.
  local skip_wine=''
  if [[ $m32_mode == emulated ]]; then
    skip_wine="$m32_reason"
  fi
  configure_build_test build/win32 --toolchain cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
    "-DFMANA_WINE_SKIP_REASON=$skip_wine"
  if [[ -n $skip_wine ]]; then
    stage_mark "partly skipped" "x86: export and import tables checked, the wine run skipped: $skip_wine"
  fi
}

stage_style() {
  FMANA_JOBS=$jobs bash tools/check_style.sh build/clang
}

main() {
  case "${1:-}" in
    demo)
      install_missing "${packages[@]}"
      cmake -S . -B build/release -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=Release \
        -DFMANA_BUILD_TESTS=OFF -DFMANA_BUILD_BENCH=OFF
      cmake --build build/release -j "$jobs" --target fmana_cli -- --quiet
      build/release/tools/cli/fmana demo
      ;;
    test)
      stage_run setup "install what is missing, check 32-bit x86 support" setup
      stage_run 1 "gcc Debug, AddressSanitizer + UndefinedBehaviorSanitizer (build/asan)" stage_asan
      stage_run 2 "clang Release (build/clang)" stage_clang
      if [[ ${m32_mode:-native} == native ]]; then
        stage_run 3 "gcc 32-bit Debug (build/m32)" stage_m32
      else
        stage_run 3 "gcc 32-bit Release under qemu-i386 (build/m32-emu)" stage_m32
      fi
      stage_run 4 "gcc ThreadSanitizer, the threads test and the recording worker pool (build/tsan)" stage_tsan
      stage_run 5 "fuzz targets" stage_fuzz
      stage_run 6 "Windows DLLs x64 and x86, tests under wine (build/win64, build/win32)" stage_windows
      stage_run 7 "clang-format and clang-tidy" stage_style
      ;;
    *)
      echo "usage: tools/bootstrap.sh demo|test" >&2
      exit 2
      ;;
  esac
}

# Sourced (by its test), it only defines the stages.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  main "$@"
fi
