#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets of tests/fuzz with clang in build/fuzz and runs
# each for a bounded time: an export target FUZZ_SECONDS (default 20), a
# reader target its committed corpus and then FUZZ_SECONDS / 2 (default 10).
# Exits non-zero when a target crashes, leaks or trips a sanitizer; the
# input that did it is left in build/fuzz/findings/<target>/.
#
#   tools/run_fuzz.sh                         # a short run, as CI does
#   FUZZ_SECONDS=600 tools/run_fuzz.sh        # ten minutes per export target
#   tools/run_fuzz.sh fuzz_read_sigmf         # only the targets named
# The report reader of `fmana plot` (Python) is fuzzed too, on the package of
# the clang build (build/clang) when it is there; FUZZ_SEED repeats a run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_BUILD_JOBS:-2}

if ! command -v clang++ >/dev/null; then
    echo "run_fuzz.sh: clang++ is needed (apt-get install -y clang)" >&2
    exit 2
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DFMANA_FUZZ=ON -DFMANA_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; exit 1; }

# Every fuzz target the build defines (tests/fuzz/CMakeLists.txt), or those named.
if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(cmake --build "$build" --target help | grep -oE '^fuzz_[A-Za-z0-9_]+' | sort -u)
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "run_fuzz.sh: the build defines no fuzz target" >&2
    exit 1
fi

cmake --build "$build" -j "$jobs" --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
    corpus="$root/tests/fuzz/corpus/$target"
    findings="$build/findings/$target"
    work="$build/corpus/$target"  # what the fuzzer adds; the committed corpus stays as it is
    mkdir -p "$findings" "$work"
    time=$seconds
    case $target in fuzz_read_*) time=$(( (seconds + 1) / 2 )) ;; esac
    echo "== $target: ${time} s"
    # -rss_limit_mb: the analysis records and arrays take some 30 MB per run;
    # far more means a reader or an export allocates what it should refuse.
    if ! "$build/tests/fuzz/$target" "$work" "$corpus" \
        -max_total_time="$time" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$build/$target.log" 2>&1; then
        tail -n 60 "$build/$target.log" >&2
        failed+=("$target")
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log" | tr '\n' ' '
    echo
done

# The report reader of `fmana plot` is Python: a seeded mutation fuzzer
# drives it, run on the package of the clang Release build (build/clang, or
# FMANA_PLOT_BUILD) when that build has one, for the time of a reader target.
plot_build=${FMANA_PLOT_BUILD:-$root/build/clang}
if [ $# -eq 0 ] && [ -d "$plot_build/python/fmana" ] && [ -x "$plot_build/tools/cli/fmana" ]; then
    time=$(( (seconds + 1) / 2 ))
    echo "== plot report reader: ${time} s"
    mkdir -p "$build/findings/plot_report"
    if ! (cd "$build/findings/plot_report" &&
        FUZZ_SECONDS=$time /usr/bin/python3 "$root/tests/python/fuzz_plot_report.py" "$plot_build/python" \
            --seed "${FUZZ_SEED:-$RANDOM}" --fmana "$plot_build/tools/cli/fmana") >"$build/plot_report.log" 2>&1; then
        tail -n 60 "$build/plot_report.log" >&2
        failed+=(plot_report)
    fi
    tail -n 1 "$build/plot_report.log"
    targets+=(plot_report)
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "run_fuzz.sh: failed: ${failed[*]} (inputs in $build/findings/)" >&2
    exit 1
fi
echo "run_fuzz.sh: ${#targets[@]} targets ran without a finding"
