#!/usr/bin/env bash
# The user unit that applies saved settings when a mouse appears, as
# `cmake --install` puts it: its shell code passes shellcheck, and what it
# runs, played here without systemd against the virtual mouse: each case
# evaluates the unit's conditions and runs its command line with its
# specifiers filled in as a user's service manager fills them (%i the
# instance, %E the user's configuration folder), the installed executable
# being the virtual one. systemd's own check is unit_verify_test.sh.
#   apply_hook_test.sh BUILD_DIR VIRTUAL_MIREL SCENARIO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
virtual=$2
scenario=$3

root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
unit="$root/usr/lib/systemd/user/mirel-apply@.service"
[ -f "$unit" ] || { fail "no unit installed at ${unit#"$root"}"; finish; }

# The one command line, with the installed executable as its last word.
exec_lines=$(grep '^ExecStart=' "$unit")
expect_match "one ExecStart" '^ExecStart=' "$exec_lines"
expect_same "ExecStart count" 1 "$(wc -l <<<"$exec_lines")"
exec_line=${exec_lines#ExecStart=}
expect_match "the instance, the settings folder and the installed executable" \
  "' mirel-apply %i %E/mirel /usr/bin/mirel\$" "$exec_line"
conditions=$(sed -n 's/^ConditionPathExists=//p' "$unit")
expect_same "conditions" '|%E/mirel/%i
|%E/mirel/settings' "$conditions"

# The shell code, as the shell gets it ($$ is systemd's escape for $); it
# holds no specifier of its own.
script=$(sed -n "s/^ExecStart=\/bin\/sh -c '\(.*\)' mirel-apply .*/\1/p" "$unit")
script=${script//\$\$/\$}
[[ $script != *%* ]] || fail "a specifier in the unit's shell code: $script"
report=$(shellcheck -s sh - <<<"$script" 2>&1) || fail "shellcheck rejects the unit's shell code:"$'\n'"$report"

config="$scratch/config"
settings="$config/mirel"

# run_unit INSTANCE: what a user's service manager does for that instance
# with "$config" as the user's configuration folder (%E): prints "skipped"
# when no condition holds, else the command's output and its status.
run_unit() {
  local instance=$1 condition met=no status=0
  while IFS= read -r condition; do
    condition=${condition#|}
    condition=${condition//%i/$instance}
    condition=${condition//%E/$config}
    [ -e "$condition" ] && met=yes
  done <<<"$conditions"
  if [ "$met" = no ]; then
    echo skipped
    return
  fi
  # The words of ExecStart after its shell code, checked above, filled in.
  MIREL_VIRTUAL_MOUSE="$scratch/mouse.txt" \
    /bin/sh -c "$script" mirel-apply "$instance" "$settings" "$virtual" 2>&1 || status=$?
  echo "status $status"
}

# check_case WHAT INSTANCE FILES EXPECTED: with FILES ("NAME=LINE ...", _
# for a blank), each written as $settings/NAME holding LINE, the unit run
# for INSTANCE on a fresh demo machine prints EXPECTED.
check_case() {
  local what=$1 instance=$2 files=$3 expected=$4 entry
  rm -rf "$config" "$scratch"/mouse.txt*
  mkdir "$config"
  cp "$scenario" "$scratch/mouse.txt"
  for entry in $files; do
    mkdir -p "$settings"
    printf '%s\n' "${entry#*=}" | tr _ ' ' >"$settings/${entry%%=*}"
  done
  expect_same "$what" "$expected" "$(run_unit "$instance")"
}

check_case "a user without settings: nothing runs" 1532:008a "" "skipped"
check_case "a folder without settings: nothing runs" 1532:008a "other=dpi_800" "skipped"
check_case "the settings for any mouse" 1532:008a "settings=dpi_800" "DPI set to 800
status 0"
check_case "the model's own file first" 1532:008a "settings=dpi_800 1532:008a=dpi_1600" \
  "DPI set to 1600
status 0"
check_case "another model's file is not this one's" 1532:008a "1532:007d=dpi_1600" "skipped"
check_case "another model's file, with the settings for any mouse" 1532:008a \
  "1532:007d=dpi_1600 settings=dpi_800" "DPI set to 800
status 0"
check_case "the model that the instance names, not the first one found" 1532:007d \
  "1532:007d=dpi_1200" "DPI set to 1200
status 0"
check_case "a line the model cannot do" 1532:008a "settings=threshold_15" \
  "Error: $settings/settings:1: device reports the command is not supported
status 1"
check_case "a file that does not check out" 1532:008a "settings=dpi" \
  "Error: $settings/settings:1: 'dpi' without a value only reads the setting; give the value to set
status 2"
check_case "a mouse that is not there" 1532:0020 "1532:0020=dpi_800" \
  "Error: no Razer device with VID:PID 1532:0020 found on this system
status 1"
# Whatever names the instance, only a mouse's ids reach mirel, and only as a
# word: the shell code never holds it (the last one would make a file, run
# from the scratch folder, if the shell read it as code).
cd "$scratch"
# shellcheck disable=SC2016
for instance in 1532 1532:008A 1532:008a:x 1532:008a.x -- .. '$(touch pwned)'; do
  check_case "instance $instance refused" "$instance" "settings=dpi_800" "not a mouse: $instance
status 2"
done
if [ -e "$scratch/pwned" ]; then fail "the instance ran as shell code"; fi
finish
