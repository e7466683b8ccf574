#!/usr/bin/env bash
# systemd's own check of the user units as `cmake --install` puts them, in a
# user manager's view: systemd-analyze verify accepts the settings hook's
# unit, an instance of it for a node as the udev rule names one and the
# battery's unit, without a word, and
# where man(1) is there, finds the manual page the unit names, installed
# beside it. Without systemd-analyze the test is skipped with status 77.
#   unit_verify_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1

if ! command -v systemd-analyze >/dev/null; then
  echo "no systemd-analyze here: the unit is not checked by systemd"
  exit 77
fi
root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
units="$root/usr/$MIREL_USER_UNIT_DIR"
unit="$units/$MIREL_APPLY_UNIT"
# An instance is the template under the instance's name.
instance="$units/$MIREL_APPLY_UNIT_PREFIX@hidraw5.service"
ln -s "$MIREL_APPLY_UNIT" "$instance"
# The battery's unit names the installed mirel, which is under the staging
# root here: systemd checks a copy that names it there.
battery_unit="$scratch/$MIREL_BATTERY_UNIT"
sed "s|^ExecStart=/usr/bin/mirel |ExecStart=$root/usr/bin/mirel |" "$units/$MIREL_BATTERY_UNIT" >"$battery_unit"
man=yes
command -v man >/dev/null || { man=no; echo "no man here: the unit's manual page is not looked up"; }
mkdir -m 700 "$scratch/runtime"
if ! report=$(MANPATH="$root/usr/share/man" XDG_RUNTIME_DIR="$scratch/runtime" \
                systemd-analyze --user --man="$man" verify "$unit" "$instance" 2>&1) || [ -n "$report" ]; then
  fail "systemd-analyze verify:"$'\n'"$report"
fi
# Alone, so that systemd does not find the installed unit of that name
# beside the settings hook's first.
if ! report=$(MANPATH="$root/usr/share/man" XDG_RUNTIME_DIR="$scratch/runtime" \
                systemd-analyze --user --man="$man" verify "$battery_unit" 2>&1) || [ -n "$report" ]; then
  fail "systemd-analyze verify of the battery's unit:"$'\n'"$report"
fi
# The battery's unit runs the installed mirel's watch, and `enable` has a
# target to hook it into.
expect_match "the battery unit's command" '^ExecStart=/usr/bin/mirel battery --watch 300 --notify$' \
  "$(cat "$units/$MIREL_BATTERY_UNIT")"
expect_match "the battery unit's [Install]" '^WantedBy=graphical-session\.target$' "$(cat "$units/$MIREL_BATTERY_UNIT")"
finish
