# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by tools/bootstrap.sh (and its test): runs the stages of the test
# command one after the other and closes with a summary that says what each
# stage did and how long it took. A stage that did not run all of its work
# natively says so (emulated, partly skipped, not run) and never reads as
# passed.
#
#   stage_run N TITLE FUNCTION  runs FUNCTION as stage N of $stage_total, or
#                               records it as not run when FMANA_STAGES (a
#                               comma-separated list, e.g. 3,6) leaves it out;
#                               N "setup" is always run and not numbered
#   stage_mark STATUS NOTE      in a stage's function: how it ran when not
#                               plainly passed (emulated, partly skipped)
#   stage_summary EXIT_STATUS   the summary; its last line is
#                               "== bootstrap: all passed in N s" or says what
#                               failed or was not run. Installed as the EXIT
#                               trap by stage_run, so a failing stage (set -e)
#                               still closes with it.
# Times are bash's SECONDS, from the start of the script.

stage_total=7
stage_keys=() stage_titles=() stage_results=() stage_notes=() stage_times=()
stage_running='' stage_started=0 stage_status='' stage_note=''

stage_selected() {
  [[ $1 == setup || -z ${FMANA_STAGES:-} || ",${FMANA_STAGES// /}," == *",$1,"* ]]
}

stage_run() {
  local key=$1 title=$2 function=$3
  trap 'stage_summary $?' EXIT
  stage_keys+=("$key")
  stage_titles+=("$title")
  if ! stage_selected "$key"; then
    stage_results+=("not run")
    stage_notes+=("FMANA_STAGES=$FMANA_STAGES")
    stage_times+=(0)
    return 0
  fi
  if [[ $key == setup ]]; then
    echo "== bootstrap: $title"
  else
    echo "== bootstrap: $key/$stage_total $title, ${SECONDS} s so far"
  fi
  stage_running=$((${#stage_keys[@]} - 1))
  stage_started=$SECONDS
  stage_status=passed stage_note=''
  stage_results+=(running)
  stage_notes+=('')
  stage_times+=(0)
  "$function"
  stage_results[stage_running]=$stage_status
  stage_notes[stage_running]=$stage_note
  stage_times[stage_running]=$((SECONDS - stage_started))
  stage_running=''
}

stage_mark() {
  stage_status=$1
  stage_note=$2
}

stage_label() {
  if [[ $1 == setup ]]; then echo setup; else echo "$1/$stage_total"; fi
}

stage_summary() {
  local exit_status=$1 total=$SECONDS i
  trap - EXIT
  if [[ -n $stage_running ]]; then
    stage_results[stage_running]=FAILED
    stage_notes[stage_running]="exit status $exit_status${stage_note:+; before it failed: $stage_note}"
    stage_times[stage_running]=$((total - stage_started))
    # A stage cut short never ends the script as a success.
    ((exit_status != 0)) || exit_status=1
  fi
  echo "== bootstrap: summary"
  for i in "${!stage_keys[@]}"; do
    printf '  %-6s %-15s %6d s  %s\n' "$(stage_label "${stage_keys[i]}")" "${stage_results[i]}" \
      "${stage_times[i]}" "${stage_titles[i]}"
    if [[ -n ${stage_notes[i]} ]]; then
      printf '  %-6s %-15s %8s  %s\n' '' '' '' "${stage_notes[i]}"
    fi
  done
  printf '  %-6s %-15s %6d s\n' total '' "$total"

  local failed='' not_run=() other=()
  for i in "${!stage_keys[@]}"; do
    case ${stage_results[i]} in
      passed) ;;
      FAILED) failed=$(stage_label "${stage_keys[i]}") ;;
      "not run") not_run+=("$(stage_label "${stage_keys[i]}")") ;;
      *) other+=("$(stage_label "${stage_keys[i]}") ${stage_results[i]}") ;;
    esac
  done
  local caveats=''
  if ((${#other[@]})); then
    caveats=$(printf '%s, ' "${other[@]}")
    caveats="; ${caveats%, }"
  fi
  if ((exit_status != 0)); then
    echo "== bootstrap: FAILED${failed:+ in stage $failed} after $total s (exit status $exit_status)"
  elif ((${#not_run[@]})); then
    echo "== bootstrap: the stages run passed in $total s; not run: ${not_run[*]} (FMANA_STAGES=$FMANA_STAGES)$caveats"
  else
    echo "== bootstrap: all passed in $total s$caveats"
  fi
  # The script's status is the one it was leaving with.
  exit "$exit_status"
}
