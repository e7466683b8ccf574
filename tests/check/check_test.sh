#!/usr/bin/env bash
# scripts/mirel-check against the virtual mouse: its table, messages and exit
# status, what it leaves in the trace, and that every setting it changed is
# set back, whichever way it ends.
#   check_test.sh VIRTUAL_MIREL CASE
set -euo pipefail
source "$(dirname "$0")/../dist/lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/mirel-check
virtual=$1
scenario=$scratch/mouse.txt

# The check runs in the scratch folder (where its trace goes by default)
# with nothing of the caller's environment but PATH.
# run_check [ARGS...]: sets out, err and status.
mirel=$virtual
run_check() {
  set +e
  (cd "$scratch" && env -i PATH="$PATH" TMPDIR="$scratch" MIREL="$mirel" \
     MIREL_VIRTUAL_MOUSE="$scenario" "$check" "$@") >"$scratch/out" 2>"$scratch/err"
  status=$?
  set -e
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}

# expect_run WHAT STATUS STDOUT STDERR: the last run_check.
expect_run() {
  expect_same "$1: standard output" "$3" "$out"
  expect_same "$1: standard error" "$4" "$err"
  expect_same "$1: exit status" "$2" "$status"
}

# mouse SCENARIO-TEXT: a fresh machine.
mouse() {
  rm -f "$scenario" "$scenario".*
  printf '%s\n' "$1" >"$scenario"
}

# What the mouse holds, as `mirel info` shows it.
holds() { MIREL_VIRTUAL_MOUSE="$scenario" "$virtual" "$@" info; }

# What was written to the mouse, one line per setting ("none" for nothing).
written() { if [ -f "$scenario.state" ]; then cat "$scenario.state"; else echo none; fi; }

# The mirel command lines in the trace.
commands() { sed -n 's/^\$ mirel -vvv //p' "${1:-$scratch/mirel-check.log}"; }

wireless='device 1532:007d iface=0 path=/dev/hidraw0'

# Every read and set works on a fresh DeathAdder V2 Pro; each setting ends
# as it began, written back with exactly the bytes it was read with.
case_every_check_passes() {
  mouse "$wireless"
  local before
  before=$(holds)
  run_check
  expect_run "a fresh mouse" 0 "\
TODO" ""
  expect_same "info after the check" "$before" "$(holds)"
  expect_same "the settings written last" "\
TODO" "$(written)"
  expect_same "the commands in the trace" "\
TODO" "$(commands)"
}

case_"$2"
finish
