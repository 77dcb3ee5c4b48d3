#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Style checks CI runs; fails on the first finding.
#   tools/check_style.sh BUILD_DIR
#   1. clang-format (.clang-format) over the C and C++ files of src/, include/,
#      tools/, tests/ and bench/: every file already formatted.
#   2. clang-tidy (.clang-tidy) over the sources of src/ and tools/, with the
#      compile commands of BUILD_DIR (a clang build): no warning at all.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/check_style.sh BUILD_DIR}
jobs=${FMANA_JOBS:-2}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list() { git ls-files -- "$@"; }
else
    list() { find "$@" -type f; }
fi
# Every file, the generated coefficient tables included: the design scripts
# write the values, clang-format lays them out, and a test compares the
# committed values with the scripts' output.
mapfile -t formatted < <(list src include tools tests bench | grep -E '\.(cpp|hpp|h|c)$')
echo "check_style: clang-format, ${#formatted[@]} files"
clang-format --dry-run -Werror "${formatted[@]}"

if [[ ! -f $build/compile_commands.json ]]; then
    echo "check_style: $build/compile_commands.json missing (configure $build first)" >&2
    exit 1
fi
mapfile -t tidied < <(list src tools | grep -E '\.cpp$')
echo "check_style: clang-tidy, ${#tidied[@]} files"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# run-clang-tidy takes regular expressions; anchored full paths pick exactly
# these files from the compile commands.
root=$(pwd)
patterns=()
for f in "${tidied[@]}"; do
    patterns+=("^${root//./\\.}/${f//./\\.}\$")
done
status=0
run-clang-tidy -quiet -j "$jobs" -p "$build" "${patterns[@]}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log" ||
    status=$?
# Every warning counts as an error ("N warnings generated" counts those in
# system headers, which clang-tidy does not show, and is no finding).
if ((status != 0)) || grep -qE ': (warning|error):' "$log"; then
    grep -E -A3 ': (warning|error):' "$log" || cat "$log"
    echo "check_style: clang-tidy found the issues above" >&2
    exit 1
fi
echo "check_style: clean"
