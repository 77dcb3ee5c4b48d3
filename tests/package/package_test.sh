#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs a built fmana into a temporary prefix and uses it from outside the
# tree twice: a CMake project through find_package(fmana) (the C and C++
# interfaces of libfmana.so, and the static C++ libraries), and a plain C
# compile through pkg-config. Run by CTest as
#   package_test.sh BUILD_DIR GENERATOR C_COMPILER CXX_COMPILER C_FLAGS [TOOLCHAIN_FILE]
# The flags and toolchain are the build's own, so a 32-bit build is consumed
# by a 32-bit program.
set -euo pipefail
build=$1 generator=$2 cc=$3 cxx=$4 cflags=$5 toolchain=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }

echo "== find_package(fmana)"
configure=(cmake -S "$here/consumer" -B "$work/consumer" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix"
           -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags")
[[ -n $toolchain ]] && configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
"${configure[@]}" >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/consumer" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
"$work/consumer/c_consumer"
"$work/consumer/cxx_consumer"
# The static libraries come with the analysis (a library-only build has none).
if [[ -n $(find "$prefix" -path '*/fmana/stream.hpp' -print -quit) ]]; then
    "$work/consumer/rds_consumer" "$work"
fi

echo "== pkg-config fmana"
pcdir=$(dirname "$(find "$prefix" -name fmana.pc -print -quit)")
export PKG_CONFIG_PATH=$pcdir PKG_CONFIG_LIBDIR=$pcdir
echo "fmana $(pkg-config --modversion fmana)"
# shellcheck disable=SC2046,SC2086 # the flags are word lists
"$cc" $cflags -std=c11 -Wall -Wextra -Werror "$here/consumer/version_check.c" -o "$work/pc_consumer" \
    $(pkg-config --cflags --libs fmana) -Wl,-rpath,"$(pkg-config --variable=libdir fmana)"
"$work/pc_consumer"
