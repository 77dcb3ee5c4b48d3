#!/usr/bin/env bash
# Sets up a Debian machine (run as root), builds fmana and runs it.
#   tools/bootstrap.sh demo   install what is missing, build, run `fmana demo`
#   tools/bootstrap.sh test   install what is missing, build with sanitizers,
#                             run every test in 64-bit and 32-bit builds
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build g++-multilib
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libsndfile1-dev
  python3-numpy python3-scipy
  libliquid-dev libfftw3-dev
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "bootstrap: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

jobs=$(nproc)

case "${1:-}" in
  demo)
    install_missing
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DFMANA_BUILD_TESTS=OFF -DFMANA_BUILD_BENCH=OFF
    cmake --build build/release -j "$jobs" --target fmana_cli
    build/release/tools/cli/fmana demo
    ;;
  test)
    install_missing
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFMANA_SANITIZE=ON
    cmake --build build/asan -j "$jobs"
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
    CFLAGS=-m32 CXXFLAGS=-m32 LDFLAGS=-m32 \
      cmake -S . -B build/m32 -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFMANA_LIBRARY_ONLY=ON
    cmake --build build/m32 -j "$jobs"
    ctest --test-dir build/m32 --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: tools/bootstrap.sh demo|test" >&2
    exit 2
    ;;
esac
