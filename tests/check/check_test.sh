#!/usr/bin/env bash
# shellcheck disable=SC2317 # the cases below are called by name
# scripts/mirel-check against the virtual mouse: its table, messages and exit
# status, what it leaves in the trace, and that every setting it changed is
# set back, whichever way it ends.
#   check_test.sh VIRTUAL_MIREL CASE
set -euo pipefail
# shellcheck source=../dist/lib.sh
source "$(dirname "$0")/../dist/lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/mirel-check
virtual=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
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
  # The virtual mouse keeps its state, sent requests and device nodes beside
  # the scenario (the nodes in a folder).
  rm -rf "$scenario" "$scenario".*
  printf '%s\n' "$1" >"$scenario"
}

# What the mouse holds, as `mirel info` shows it.
holds() { MIREL_VIRTUAL_MOUSE="$scenario" "$virtual" info; }

# What was written to the mouse, one line per setting ("none" for nothing).
written() { if [ -f "$scenario.state" ]; then cat "$scenario.state"; else echo none; fi; }

# The mirel command lines in the trace.
commands() { sed -n 's/^\$ mirel -vvv //p' "${1:-$scratch/mirel-check.log}"; }

wireless='device 1532:007d iface=0 path=/dev/hidraw0'

# The table's lines for the reads of a fresh DeathAdder V2 Pro.
fresh_reads="\
read info              ok       Razer DeathAdder V2 Pro (Wireless), firmware v1.2
read dpi               ok       800x800
read poll              ok       1000 Hz
read stages            ok       3 stages, stage 1 active
read brightness Logo   ok       255
read battery           ok       80%, not charging
read threshold         ok       15%
read idle              ok       300 s"

# What a fresh mouse holds, as mirel writes it back.
fresh_written="\
/dev/hidraw0 00:05 01
/dev/hidraw0 04:05 01 03 20 03 20 00 00
/dev/hidraw0 04:06 01 01 03 00 03 20 03 20 00 00 01 06 40 06 40 00 00 02 0c 80 0c 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
/dev/hidraw0 07:01 26
/dev/hidraw0 07:03 01 2c
/dev/hidraw0 0f:04:04 01 04 ff"

# Every read and set works on a fresh DeathAdder V2 Pro; each setting ends
# as it began, written back with the bytes it was read with.
case_every_check_passes() {
  mouse "$wireless"
  local before
  before=$(holds)
  run_check
  expect_run "a fresh mouse" 0 "$fresh_reads
set dpi                ok       800x800 -> 700x700 -> 800x800
set poll               ok       1000 Hz -> 500 Hz -> 1000 Hz
set stages             ok       stage 1: 800x800 -> 700x700 -> 800x800
set brightness Logo    ok       255 -> 254 -> 255
set threshold          ok       15% -> 14% -> 15%
set idle               ok       300 s -> 240 s -> 300 s

All 14 checks passed. The trace is in mirel-check.log." ""
  expect_same "info after the check" "$before" "$(holds)"
  expect_same "the settings written last" "$fresh_written" "$(written)"
  expect_same "the commands in the trace" "\
list
info
dpi
poll
stages
brightness Logo
battery
threshold
idle
dpi 700
dpi
dpi 800
dpi
poll 500
poll
poll 1000
poll
stages --active 1 700x700 1600x1600 3200x3200
stages
stages --active 1 800x800 1600x1600 3200x3200
stages
brightness Logo 254
brightness Logo
brightness Logo 255
brightness Logo
threshold 14
threshold
threshold 15
threshold
idle 240
idle
idle 300
idle" "$(commands)"
  # Each run with its exchanges, output and status.
  expect_same "the trace of the idle read" "\
\$ mirel -vvv idle
[DEBUG mirel_hid::transport] opening Razer device 1532:007d interface 0 path \"/dev/hidraw0\"
[TRACE mirel_hid::transport] TX class=07 cmd=83 txn=ff size=2 args=[00, 00]
[TRACE mirel_hid::transport] RX status=02 args=[01, 2c]
300 s
[exit status 0]" "$(grep -A 5 -m 1 '^\$ mirel -vvv idle$' "$scratch/mirel-check.log")"

  # -o names the trace file; an existing one is replaced.
  echo old >"$scratch/mine.log"
  run_check -o mine.log
  expect_same "-o: the last line" "All 14 checks passed. The trace is in mine.log." "$(tail -n 1 <<<"$out")"
  expect_same "-o: the trace's commands" "$(commands)" "$(commands "$scratch/mine.log")"
  expect_same "-o: the old text is gone" "" "$(grep -x old "$scratch/mine.log" || true)"
}

# --device picks the second of two mice, a Viper Mini, which has neither
# battery nor idle timeout: those reads are no failure. The first mouse is
# left alone.
case_other_mouse_without_power_settings() {
  mouse "$wireless
device 1532:008a iface=0 path=/dev/hidraw2"
  run_check --device 1532:008a
  expect_run "a Viper Mini" 0 "\
read info              ok       Razer Viper Mini, firmware v1.2
read dpi               ok       800x800
read poll              ok       1000 Hz
read stages            ok       3 stages, stage 1 active
read brightness Logo   ok       255
read battery           no       this model has no such setting
read threshold         no       this model has no such setting
read idle              no       this model has no such setting
set dpi                ok       800x800 -> 700x700 -> 800x800
set poll               ok       1000 Hz -> 500 Hz -> 1000 Hz
set stages             ok       stage 1: 800x800 -> 700x700 -> 800x800
set brightness Logo    ok       255 -> 254 -> 255

All 9 checks passed. The trace is in mirel-check.log." ""
  expect_same "the settings written last" "$(grep -v ' 07:' <<<"${fresh_written//hidraw0/hidraw2}")" "$(written)"
  expect_same "every run names the mouse" "" \
    "$(grep '^\$ mirel ' "$scratch/mirel-check.log" | grep -v '^\$ mirel -vvv --device 1532:008a ' || true)"
}

# A read that fails is a failed check, and its setting is not changed; a
# read the mouse answers as not supported is none.
case_failing_reads() {
  mouse "$wireless
fault status on=07:83 0x03
fault read-fails on=0f:84:04
fault status on=04:86 0x05"
  run_check
  expect_run "failing reads" 1 "\
read info              ok       Razer DeathAdder V2 Pro (Wireless), firmware v1.2
read dpi               ok       800x800
read poll              ok       1000 Hz
read stages            no       the mouse answers that it has no such setting
read brightness Logo   FAILED   HID I/O error: hidapi error: ioctl (GFEATURE): Broken pipe
read battery           ok       80%, not charging
read threshold         ok       15%
read idle              FAILED   device reported the command failed
set dpi                ok       800x800 -> 700x700 -> 800x800
set poll               ok       1000 Hz -> 500 Hz -> 1000 Hz
set threshold          ok       15% -> 14% -> 15%

2 of 10 checks failed. Please attach mirel-check.log to your problem report." ""
  expect_same "the settings written last" "$(grep -E ' (00:05|04:05|07:01) ' <<<"$fresh_written")" "$(written)"

  # info itself fails at the DPI: the zones come from trying every name.
  mouse "device 1532:0086 iface=0 path=/dev/hidraw0
fault status on=04:85 0x03"
  run_check
  expect_same "a failing info: the reads" "\
read info              FAILED   device reported the command failed
read dpi               FAILED   device reported the command failed
read poll              ok       1000 Hz
read stages            ok       3 stages, stage 1 active
read brightness Logo   ok       255
read brightness Scroll ok       255
read brightness Left   ok       255
read brightness Right  ok       255" "$(head -n 8 <<<"$out")"
  expect_same "a failing info: status" 1 "$status"
}

# A write the mouse refuses and one it answers as done but does not keep
# both fail, and leave nothing to set back.
case_ignored_and_refused_sets() {
  mouse "$wireless
fault status on=00:05 0x03
fault write-ignored on=04:05
fault status on=04:06 0x04"
  run_check
  expect_run "ignored and refused sets" 1 "$fresh_reads
set dpi                FAILED   set 700x700, read back 800x800
set poll               FAILED   setting 500 Hz failed: device reported the command failed
set stages             FAILED   setting 700x700, 1600x1600, 3200x3200 (stage 1 active) failed: device timed out responding to command
set brightness Logo    ok       255 -> 254 -> 255
set threshold          ok       15% -> 14% -> 15%
set idle               ok       300 s -> 240 s -> 300 s

3 of 14 checks failed. Please attach mirel-check.log to your problem report." ""
  expect_same "the settings written last" "$(grep -Ev ' 0[04]:0[56] ' <<<"$fresh_written")" "$(written)"
  expect_same "dpi, poll and stages: what was written" "\
dpi 700
poll 500
stages --active 1 700x700 1600x1600 3200x3200" "$(commands | grep -E '^(dpi|poll|stages) .+$')"
}

# A setting that mirel could not write back as the mouse holds it is not
# touched.
case_unwritable_values_are_skipped() {
  mouse "$wireless
reply 04:85 01 03 20 06 40
reply 07:81 27
reply 07:83 03 e8"
  run_check
  expect_same "the skipped sets" "\
set dpi                skipped  the axes differ (800x1600) and mirel sets both to one value
set threshold          skipped  the mouse holds the byte 0x27, which mirel would write back as 0x26
set idle               skipped  1000 s is outside the 60 to 900 s that mirel writes" \
    "$(grep -E '^set (dpi|threshold|idle) ' <<<"$out")"
  expect_same "the status with skipped sets" 0 "$status"
  expect_same "nothing written to dpi, threshold or idle" "" "$(grep -E ' (04:05|07:01|07:03) ' "$scenario.state" || true)"

  # Stage tables, by their reply: what the check says of each.
  local reply want
  while IFS='|' read -r reply want; do
    mouse "$wireless
reply 04:86 $reply"
    run_check
    expect_same "stages $reply" "set stages             skipped  $want" "$(grep '^set stages ' <<<"$out")"
    expect_same "stages $reply: written" "" "$(grep ' 04:06 ' "$scenario.state" || true)"
  done <<'TABLE'
01 01 00|the mouse has no stages to write back
01 03 02 00 03 20 03 20 00 00 01 06 40 06 40 00 00|the active stage 3 is not one of the 2 stages
01 00 01 00 03 20 03 20 00 00|the active stage 0 is not one of the 1 stages
01 01 06 00 00 64 00 64 00 00 01 00 c8 00 c8 00 00 02 01 2c 01 2c 00 00 03 01 90 01 90 00 00 04 01 f4 01 f4 00 00 05 02 58 02 58 00 00|mirel writes at most 5 stages, the mouse has 6
01 01 01 00 03 20 03 20 00 01|the mouse's stage table holds bytes that mirel would not write back
01 01 02 00 03 20 03 20 00 00 00 06 40 06 40 00 00|the mouse's stage table holds bytes that mirel would not write back
TABLE
}

# A stand-in for mirel in $scratch/bin: when its arguments are "-vvv $1" it
# runs the shell text $2, otherwise the virtual mirel.
stand_in() {
  mkdir -p "$scratch/bin"
  cat >"$scratch/bin/mirel" <<STAND_IN
#!/bin/bash
if [ "\$*" = "-vvv $1" ]; then
  $2
fi
exec "$virtual" "\$@"
STAND_IN
  chmod +x "$scratch/bin/mirel"
  mirel=$scratch/bin/mirel
}

# Setting idle back fails: the row and a message say so, with the command
# to do it by hand, and the check fails.
case_failed_set_back() {
  mouse "$wireless"
  stand_in "idle 300" 'echo "Error: device timed out responding to command" >&2; exit 1'
  run_check
  expect_same "a failed set-back: the row" \
    "set idle               FAILED   could not set 300 s back: device timed out responding to command" \
    "$(grep '^set idle ' <<<"$out")"
  expect_same "a failed set-back: the last line" \
    "1 of 14 checks failed. Please attach mirel-check.log to your problem report." "$(tail -n 1 <<<"$out")"
  expect_same "a failed set-back: standard error" \
    "mirel-check: could not set a setting back; run: mirel idle 300" "$err"
  expect_same "a failed set-back: status" 1 "$status"
  expect_same "a failed set-back: the idle timeout left" \
    "/dev/hidraw0 07:03 00 f0" "$(grep ' 07:03 ' "$scenario.state")"
}

# A signal while idle is away from its value (sent by the stand-in right
# after it set 240 s): idle is set back, the check stops there and ends by
# the same signal.
case_interrupted() {
  local signal code
  for signal in INT:130 TERM:143 HUP:129; do
    code=${signal#*:} signal=${signal%:*}
    mouse "$wireless"
    stand_in "idle 240" "\"$virtual\" \"\$@\"; kill -s $signal \$PPID; exit"
    run_check
    expect_run "SIG$signal" "$code" "$fresh_reads
set dpi                ok       800x800 -> 700x700 -> 800x800
set poll               ok       1000 Hz -> 500 Hz -> 1000 Hz
set stages             ok       stage 1: 800x800 -> 700x700 -> 800x800
set brightness Logo    ok       255 -> 254 -> 255
set threshold          ok       15% -> 14% -> 15%" \
      "mirel-check: interrupted; idle set back to what it was"
    expect_same "SIG$signal: the settings written last" "$fresh_written" "$(written)"
    expect_same "SIG$signal: the end of the trace" "\
idle 240
idle 300" "$(commands | tail -n 2)"
    expect_same "SIG$signal: the trace's last line" "[interrupted by SIG$signal]" \
      "$(tail -n 1 "$scratch/mirel-check.log")"
  done
}

# No mouse to talk to, no mirel, and a wrong command line.
case_no_mouse_and_usage() {
  mouse "device 046d:c31c iface=0 path=/dev/hidraw0"
  run_check
  expect_run "no mouse" 1 "" "\
mirel-check: cannot talk to a mouse: no Razer device with VID:PID 1532:0000 found on this system
mirel-check: mirel finds no supported mouse; is it plugged in?"

  mouse "$wireless"
  run_check --device 1532:008a
  expect_run "no such mouse" 1 "" "\
mirel-check: cannot talk to a mouse: no Razer device with VID:PID 1532:008a found on this system"

  mouse "$wireless
refuse-open /dev/hidraw0"
  run_check
  expect_run "no access" 1 "" "\
mirel-check: cannot talk to a mouse: permission denied opening Razer HID node.
Run \`mirel udev install\` to grant the local user access, or run with sudo."

  mirel=$scratch/nowhere/mirel
  run_check
  expect_run "no mirel" 1 "" \
    "mirel-check: cannot find '$scratch/nowhere/mirel'; install mirel or name it in the variable MIREL"
  mirel=$virtual

  local args want
  while IFS='|' read -r args want; do
    # shellcheck disable=SC2086 # the arguments are words
    run_check $args
    expect_run "usage: $args" 2 "" "mirel-check: $want
Try \`mirel-check --help\` for more."
  done <<'TABLE'
dpi|unexpected argument 'dpi'
--device|--device needs a value
-o|-o needs a value
-o x --verbose|unexpected argument '--verbose'
--output=|the trace file needs a name
TABLE
  rm -f "$scratch/mirel-check.log"
  run_check --help
  expect_same "--help: the first line" "Usage: mirel-check [-d VID:PID] [-o FILE]" "$(head -n 1 <<<"$out")"
  expect_same "--help: status" 0 "$status"
  [ ! -e "$scratch/mirel-check.log" ] || fail "--help wrote a trace"
}

case_shellcheck() {
  local report
  report=$(cd "$(dirname "$0")" && shellcheck -x "$check" "$(basename "$0")" 2>&1) || true
  expect_same "shellcheck" "" "$report"
}

case_"$2"
finish
