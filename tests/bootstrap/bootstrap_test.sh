#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The test command's decisions, without building anything: how 32-bit x86
# programs run (tools/can_run_m32.sh) on a machine that runs them, one that
# refuses them ("Exec format error") and one told to behave so
# (FMANA_ASSUME_NO_M32=1); what stages 3 and 6 then configure; and the
# summary (tools/stage_summary.sh), which never shows a skipped, emulated or
# failed stage as passed and leaves a failure's exit status non-zero.
#   bootstrap_test.sh REPOSITORY_ROOT
set -euo pipefail
# The switches of the caller's own run (FMANA_STAGES=3 bash tools/bootstrap.sh
# test runs this test too) must not decide the cases below.
unset FMANA_STAGES FMANA_ASSUME_NO_M32 FMANA_M32_PROBE FMANA_M32_EMULATOR
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_contains() { # NAME TEXT NEEDLE
  [[ $2 == *"$3"* ]] || fail "$1: expected \"$3\" in:"$'\n'"$2"
}
expect_lacks() { # NAME TEXT NEEDLE
  [[ $2 != *"$3"* ]] || fail "$1: did not expect \"$3\" in:"$'\n'"$2"
}

# Stand-ins: a program that runs, one the kernel refuses as a 32-bit program
# is refused without IA32 emulation (an ELF header the loader rejects), an
# emulator that runs anything and one that fails.
mkdir "$work/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/runs"
printf '\177ELF\001\001\001\000not a program\n' >"$work/bin/refused"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/fake-qemu"
printf '#!/bin/sh\necho "cannot load" >&2\nexit 1\n' >"$work/bin/broken-qemu"
chmod +x "$work/bin/"*

# --- m32_check: NAME, environment, expected status, mode, reason and
# emulator fragments (- for none, "" for empty).
check_case() {
  local name=$1 environment=$2 want_status=$3 want_mode=$4 want_reason=$5 want_emulator=$6 output status=0
  output=$(
    cd "$work"
    # shellcheck disable=SC2016,SC2086 # expanded by the inner shell; the environment is a word list
    env -u FMANA_ASSUME_NO_M32 -u FMANA_M32_PROBE -u FMANA_M32_EMULATOR $environment bash -c '
      set -euo pipefail
      source "$1/tools/can_run_m32.sh"
      m32_check
      echo "mode=$m32_mode"
      echo "reason=$m32_reason"
      echo "emulator=$m32_emulator"' bash "$root" 2>&1
  ) || status=$?
  output+=$'\n'
  if [[ $want_status == 0 ]]; then
    ((status == 0)) || fail "$name: m32_check failed ($status): $output"
  else
    ((status != 0)) || fail "$name: m32_check succeeded where it cannot: $output"
  fi
  [[ $want_mode == - ]] || expect_contains "$name" "$output" "mode=$want_mode"$'\n'
  if [[ $want_reason == "" ]]; then
    expect_contains "$name" "$output" "reason="$'\n'
  elif [[ $want_reason != - ]]; then
    expect_contains "$name" "$output" "$want_reason"
  fi
  if [[ $want_emulator == "" ]]; then
    expect_contains "$name" "$output" "emulator="$'\n'
  elif [[ $want_emulator != - ]]; then
    expect_contains "$name" "$output" "$want_emulator"
  fi
}
b=$work/bin
check_case "runs natively" "FMANA_M32_PROBE=$b/runs FMANA_M32_EMULATOR=$b/broken-qemu" 0 native "" ""
check_case "switch set to 0" "FMANA_ASSUME_NO_M32=0 FMANA_M32_PROBE=$b/runs" 0 native "" ""
check_case "refused by the kernel" "FMANA_M32_PROBE=$b/refused FMANA_M32_EMULATOR=$b/fake-qemu" 0 emulated \
  "status 126: cannot execute binary file: Exec format error" "emulator=$b/fake-qemu"
check_case "switch set" "FMANA_ASSUME_NO_M32=1 FMANA_M32_PROBE=$b/runs FMANA_M32_EMULATOR=$b/fake-qemu" 0 emulated \
  "FMANA_ASSUME_NO_M32=1" "emulator=$b/fake-qemu"
check_case "no emulator" "FMANA_M32_PROBE=$b/refused FMANA_M32_EMULATOR=$work/none/qemu-i386" 1 - \
  "is not installed (Debian package qemu-user)" -
check_case "emulator fails" "FMANA_ASSUME_NO_M32=1 FMANA_M32_PROBE=$b/runs FMANA_M32_EMULATOR=$b/broken-qemu" 1 - \
  "cannot run one either (status 1): cannot load" -

# --- stages 3 and 6 of the test command, their builds recorded instead of
# run (FMANA_STAGES=3,6), on a machine that runs 32-bit programs and on one
# that does not. Prints the recorded calls, then the command's own output.
run_bootstrap() { # ENVIRONMENT...
  local status=0
  : >"$work/calls"
  (
    cd "$work"
    # shellcheck disable=SC2016 # expanded by the inner shell
    env -u FMANA_ASSUME_NO_M32 -u FMANA_M32_PROBE -u FMANA_M32_EMULATOR -u FMANA_STAGES "$@" bash -c '
      source "$1/tools/bootstrap.sh"
      install_missing() { :; }
      fresh_unless() { :; }
      calls=$2
      configure_build_test() { echo "configure_build_test $*" >>"$calls"; }
      main test' bash "$root" "$work/calls" >"$work/output" 2>&1
  ) || status=$?
  cat "$work/calls" "$work/output"
  return "$status"
}

output=$(run_bootstrap FMANA_STAGES=3,6 FMANA_M32_PROBE="$b/runs") || fail "native: exit status $?"
expect_contains "native stage 3" "$output" "configure_build_test build/m32 --toolchain cmake/i386-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Debug"
expect_lacks "native stage 3" "$output" "CMAKE_CROSSCOMPILING_EMULATOR"
expect_contains "native stage 6" "$output" "-DFMANA_WINE_SKIP_REASON="$'\n'
expect_contains "native summary" "$output" "3/7    passed"
expect_contains "native summary" "$output" "6/7    passed"
expect_contains "native summary" "$output" "1/7    not run"
expect_lacks "native summary" "$output" "emulated"
expect_contains "native last line" "$(tail -n1 <<<"$output")" "== bootstrap: the stages run passed in"

output=$(run_bootstrap FMANA_STAGES=3,6 FMANA_ASSUME_NO_M32=1 FMANA_M32_PROBE="$b/runs" \
  FMANA_M32_EMULATOR="$b/fake-qemu") || fail "no 32-bit: exit status $?"
expect_contains "emulated stage 3" "$output" "configure_build_test build/m32-emu --toolchain cmake/i386-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release"
expect_contains "emulated stage 3" "$output" "-DCMAKE_CROSSCOMPILING_EMULATOR=$b/fake-qemu;-L;/ -- -E ^(package_consumer|"
expect_lacks "emulated stage 3" "$output" "-LE"
expect_contains "emulated stage 3" "$output" "-E ^(package_consumer|io_read_back_with_numpy)\$|^(RealLogs/LogRoundTrip\.|Cli[A-Z.]|[A-Za-z]+/Cli[A-Z]|python_)"
expect_contains "emulated stage 6" "$output" "-DFMANA_WINE_SKIP_REASON=FMANA_ASSUME_NO_M32=1 simulates"
expect_contains "emulated summary" "$output" "3/7    emulated"
expect_contains "emulated summary" "$output" "every test under qemu-i386"
expect_contains "emulated summary" "$output" "6/7    partly skipped"
expect_contains "emulated summary" "$output" "the wine run skipped: FMANA_ASSUME_NO_M32=1"
expect_lacks "emulated summary" "$output" "3/7    passed"
expect_lacks "emulated summary" "$output" "6/7    passed"
expect_contains "emulated last line" "$(tail -n1 <<<"$output")" "not run: 1/7 2/7 4/7 5/7 7/7 (FMANA_STAGES=3,6); 3/7 emulated, 6/7 partly skipped"

# --- the summary on its own: every stage run, then a failure inside a stage
# (set -e, and a pipeline under pipefail), then a failure between stages.
# shellcheck disable=SC2016 # the bodies are expanded by the inner shell
summary_script() { # BODY
  bash -c '
    set -euo pipefail
    source "$1/tools/stage_summary.sh"
    passes() { echo "stage output"; }
    emulates() { stage_mark emulated "under an emulator"; }
    fails() { false; echo "after the failure"; }
    pipe_fails() { false | cat; echo "after the failure"; }
    '"$1" bash "$root" 2>&1
}
# shellcheck disable=SC2016 # expanded by the inner shell
output=$(summary_script 'for n in 1 2 4 5 6 7; do stage_run $n "stage $n" passes; done; stage_run 3 three emulates') ||
  fail "all run: exit status $?"
expect_contains "all run" "$output" "3/7    emulated"
expect_contains "all run" "$output" "under an emulator"
expect_contains "all run" "$output" "  total "
expect_contains "all run" "$(tail -n1 <<<"$output")" "== bootstrap: all passed in "
expect_contains "all run" "$(tail -n1 <<<"$output")" "; 3/7 emulated"

for failing in fails pipe_fails; do
  status=0
  output=$(summary_script "stage_run 1 one passes; stage_run 2 two $failing; stage_run 3 three passes") || status=$?
  ((status != 0)) || fail "$failing: the command exits 0 after a failing stage"
  expect_contains "$failing" "$output" "2/7    FAILED"
  expect_contains "$failing" "$output" "1/7    passed"
  expect_lacks "$failing" "$output" "after the failure"
  expect_lacks "$failing" "$output" "3/7"
  expect_contains "$failing" "$(tail -n1 <<<"$output")" "== bootstrap: FAILED in stage 2/7 after"
done

status=0
output=$(summary_script 'stage_run 1 one passes; false; stage_run 2 two passes') || status=$?
((status != 0)) || fail "between stages: the command exits 0"
expect_contains "between stages" "$(tail -n1 <<<"$output")" "== bootstrap: FAILED after"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "bootstrap decisions and summary: all checks passed"
