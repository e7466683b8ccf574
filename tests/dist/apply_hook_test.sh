#!/usr/bin/env bash
# The user unit that applies saved settings when a mouse appears, as
# `cmake --install` puts it: its shell code passes shellcheck, and what it
# runs, played here without systemd against the virtual mouse: each case
# evaluates the unit's conditions and runs its command line with its
# specifiers filled in as a user's service manager fills them (%i the
# instance, a hidraw node's name; %E the user's configuration folder), the
# node's sysfs folder being a stand-in and the installed executable the
# virtual one. The machine is the demo's, with a second Viper Mini (another
# serial, other nodes) beside the first. systemd's own check is
# unit_verify_test.sh.
#   apply_hook_test.sh BUILD_DIR VIRTUAL_MIREL SCENARIO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
virtual=$2
scenario=$3

root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
unit="$root/usr/$MIREL_USER_UNIT_DIR/$MIREL_APPLY_UNIT"
[ -f "$unit" ] || { fail "no unit installed at ${unit#"$root"}"; finish; }

# The one command line, with the installed executable as its last word.
exec_lines=$(grep '^ExecStart=' "$unit")
expect_match "one ExecStart" '^ExecStart=' "$exec_lines"
expect_same "ExecStart count" 1 "$(wc -l <<<"$exec_lines")"
exec_line=${exec_lines#ExecStart=}
expect_match "the instance, the settings folder, the nodes' sysfs folder and the installed executable" \
  "' $MIREL_APPLY_UNIT_PREFIX %i %E/mirel /sys/class/hidraw /usr/bin/mirel\$" "$exec_line"
conditions=$(sed -n 's/^ConditionPathExistsGlob=//p' "$unit")
expect_same "conditions" '|%E/mirel/????:????
|%E/mirel/settings' "$conditions"
expect_same "bound to the node" 'BindsTo=dev-%i.device
After=dev-%i.device' "$(grep -E '^(BindsTo|After)=' "$unit")"

# The shell code, as the shell gets it ($$ is systemd's escape for $); it
# holds no specifier of its own.
script=$(sed -n "s/^ExecStart=\/bin\/sh -c '\(.*\)' $MIREL_APPLY_UNIT_PREFIX .*/\1/p" "$unit")
script=${script//\$\$/\$}
[[ $script != *%* ]] || fail "a specifier in the unit's shell code: $script"
report=$(shellcheck -s sh - <<<"$script" 2>&1) || fail "shellcheck rejects the unit's shell code:"$'\n'"$report"

config="$scratch/config"
settings="$config/mirel"

# The nodes' sysfs folder: each node's HID_ID as the kernel writes it, for
# the demo's nodes and the second Viper Mini's (hidraw5 and hidraw6).
class="$scratch/class"
while read -r node hid_id; do
  mkdir -p "$class/$node/device"
  printf 'DRIVER=hid-generic\nHID_ID=%s\nHID_NAME=Razer mouse\n' "$hid_id" >"$class/$node/device/uevent"
done <<'NODES'
hidraw0 0003:00001532:0000007D
hidraw1 0003:00001532:0000007D
hidraw2 0003:00001532:0000008A
hidraw3 0003:00001532:0000008A
hidraw4 0003:0000046D:0000C31C
hidraw5 0003:00001532:0000008A
hidraw6 0003:00001532:0000008A
hidraw7 0005:00001532:0000008A
NODES

# run_unit INSTANCE: what a user's service manager does for that instance
# with "$config" as the user's configuration folder (%E): prints "skipped"
# when no condition holds, else the command's output and its status.
run_unit() {
  local instance=$1 condition met=no status=0
  while IFS= read -r condition; do
    condition=${condition#|}
    condition=${condition//%i/$instance}
    condition=${condition//%E/$config}
    compgen -G "$condition" >/dev/null && met=yes
  done <<<"$conditions"
  if [ "$met" = no ]; then
    echo skipped
    return
  fi
  # The words of ExecStart after its shell code, checked above, filled in.
  MIREL_VIRTUAL_MOUSE="$scratch/mouse.txt" \
    /bin/sh -c "$script" "$MIREL_APPLY_UNIT_PREFIX" "$instance" "$settings" "$class" "$virtual" 2>&1 || status=$?
  echo "status $status"
}

# The DPI of each Viper Mini, the first's and the second's.
viper_dpi() {
  local node
  for node in hidraw2 hidraw5; do
    printf '%s %s\n' "$node" "$(MIREL_VIRTUAL_MOUSE="$scratch/mouse.txt" "$virtual" --device "/dev/$node" dpi 2>&1)"
  done
}

# check_case WHAT INSTANCE FILES EXPECTED [DPI]: with FILES ("NAME=LINE ...",
# _ for a blank), each written as $settings/NAME holding LINE, the unit run
# for INSTANCE on a fresh machine prints EXPECTED, and the two Viper Minis
# then have DPI (when given).
check_case() {
  local what=$1 instance=$2 files=$3 expected=$4 dpi=${5:-} entry
  rm -rf "$config" "$scratch"/mouse.txt*
  mkdir "$config"
  {
    cat "$scenario"
    echo "device 1532:008a iface=0 path=/dev/hidraw5 serial=PM2"
    echo "device 1532:008a iface=1 path=/dev/hidraw6 serial=PM2"
  } >"$scratch/mouse.txt"
  for entry in $files; do
    mkdir -p "$settings"
    printf '%s\n' "${entry#*=}" | tr _ ' ' >"$settings/${entry%%=*}"
  done
  expect_same "$what" "$expected" "$(run_unit "$instance")"
  if [ -n "$dpi" ]; then expect_same "$what: the DPI of each Viper Mini" "$dpi" "$(viper_dpi)"; fi
}

check_case "a user without settings: nothing runs" hidraw2 "" "skipped"
check_case "a folder without settings: nothing runs" hidraw2 "other=dpi_800" "skipped"
check_case "the settings for any mouse" hidraw2 "settings=dpi_1600" "DPI set to 1600
status 0" "hidraw2 1600x1600
hidraw5 800x800"
check_case "the model's own file first" hidraw2 "settings=dpi_800 1532:008a=dpi_1600" \
  "DPI set to 1600
status 0"
check_case "the second mouse of a model: that mouse alone" hidraw5 "1532:008a=dpi_1600" \
  "DPI set to 1600
status 0" "hidraw2 800x800
hidraw5 1600x1600"
check_case "another model's file is not this one's: nothing, without a word" hidraw2 \
  "1532:007d=dpi_1600" "status 0"
check_case "another model's file, with the settings for any mouse" hidraw2 \
  "1532:007d=dpi_1600 settings=dpi_1200" "DPI set to 1200
status 0"
check_case "the model that the node is, not the first one found" hidraw0 \
  "1532:007d=dpi_1200" "DPI set to 1200
status 0"
check_case "a line the model cannot do" hidraw2 "settings=threshold_15" \
  "Error: $settings/settings:1: device reports the command is not supported
status 1"
check_case "a file that does not check out" hidraw2 "settings=dpi" \
  "Error: $settings/settings:1: 'dpi' without a value only reads the setting; give the value to set
status 2"
check_case "a Bluetooth node's ids choose the file too" hidraw7 "1532:008a=dpi_800" \
  "Error: no supported Razer mouse at path \"/dev/hidraw7\" found on this system
status 1"
check_case "a node that is gone" hidraw9 "settings=dpi_800" "not a mouse: /dev/hidraw9
status 2"
# Whatever names the instance, only a hidraw node's name reaches mirel, and
# only as a word: the shell code never holds it (the last one would make a
# file, run from the scratch folder, if the shell read it as code).
cd "$scratch"
# shellcheck disable=SC2016
for instance in hidraw hidraw5x hidraw-1 1532:008a ../hidraw5 hidraw5/.. -- '$(touch pwned)'; do
  check_case "instance $instance refused" "$instance" "settings=dpi_800" "not a hidraw node: $instance
status 2"
done
if [ -e "$scratch/pwned" ]; then fail "the instance ran as shell code"; fi
finish
