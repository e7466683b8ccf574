#!/usr/bin/env bash
# systemd's own check of the user unit as `cmake --install` puts it, in a
# user manager's view: systemd-analyze verify accepts it, and an instance of
# it for a node as the udev rule names one, without a word, and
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
man=yes
command -v man >/dev/null || { man=no; echo "no man here: the unit's manual page is not looked up"; }
mkdir -m 700 "$scratch/runtime"
if ! report=$(MANPATH="$root/usr/share/man" XDG_RUNTIME_DIR="$scratch/runtime" \
                systemd-analyze --user --man="$man" verify "$unit" "$instance" 2>&1) || [ -n "$report" ]; then
  fail "systemd-analyze verify:"$'\n'"$report"
fi
finish
