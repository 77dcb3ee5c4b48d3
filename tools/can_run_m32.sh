# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by tools/bootstrap.sh (and its test): decides how the 32-bit x86
# programs of the test matrix run on this machine. A kernel built without
# IA32 emulation refuses every -m32 program ("Exec format error", exit 126);
# there they run under qemu-i386 (Debian qemu-user) instead, which loads the
# i386 libraries of the multiarch packages from / and needs no binfmt_misc
# registration.
#
# m32_check sets
#   m32_mode      native or emulated
#   m32_reason    why 32-bit programs do not run natively (empty when native)
#   m32_emulator  the emulator's full path (empty when native)
# and returns non-zero, with a message on stderr, when 32-bit programs can
# run neither way. It honours
#   FMANA_ASSUME_NO_M32=1   behave as on a machine that cannot run 32-bit code
#   FMANA_M32_PROBE=PROG    run PROG to decide instead of building a tiny
#                           gcc -m32 program (a program that fails to execute
#                           stands for such a machine)
#   FMANA_M32_EMULATOR=PROG the emulator (default: qemu-i386 on PATH)

# shellcheck disable=SC2034 # the results are the caller's
m32_check() {
  m32_mode=native m32_reason='' m32_emulator=''
  local work status=0
  work=$(mktemp -d)
  m32_decide "$work" || status=$?
  rm -rf "$work"
  return "$status"
}

# m32_decide WORKDIR: m32_check's decision, the probe built in WORKDIR.
m32_decide() {
  local work=$1 probe output status=0
  if [[ -n ${FMANA_M32_PROBE:-} ]]; then
    probe=$FMANA_M32_PROBE
  else
    probe=$work/probe
    # Exits 0 only as a 32-bit program, so a compiler that ignored -m32 is
    # not taken for a working 32-bit setup.
    printf 'int main(void) { return sizeof(void*) == 4 ? 0 : 1; }\n' >"$work/probe.c"
    if ! output=$(gcc -m32 "$work/probe.c" -o "$probe" 2>&1); then
      echo "bootstrap: gcc -m32 cannot build a program (is g++-multilib installed?):" >&2
      echo "$output" >&2
      return 1
    fi
  fi

  if [[ ${FMANA_ASSUME_NO_M32:-} == 1 ]]; then
    m32_reason="FMANA_ASSUME_NO_M32=1 simulates a machine that cannot run 32-bit x86 programs"
  else
    output=$("$probe" 2>&1) || status=$?
    if ((status != 0)); then
      output=${output##*"$probe": }
      m32_reason="this machine cannot run 32-bit x86 programs (a -m32 program exits with status $status${output:+: $output})"
    fi
  fi
  if [[ -z $m32_reason ]]; then
    return 0
  fi

  m32_mode=emulated
  local emulator=${FMANA_M32_EMULATOR:-qemu-i386}
  if ! m32_emulator=$(command -v "$emulator"); then
    m32_emulator=''
    echo "bootstrap: $m32_reason, and the emulator $emulator is not installed (Debian package qemu-user)" >&2
    return 1
  fi
  status=0
  output=$("$m32_emulator" -L / "$probe" 2>&1) || status=$?
  if ((status != 0)); then
    echo "bootstrap: $m32_reason, and $m32_emulator cannot run one either (status $status): $output" >&2
    return 1
  fi
}
