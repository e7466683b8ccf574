#!/usr/bin/env bash
# udev's own check of the rule files the build wrote, where udevadm has one
# (systemd 254 and later, Debian 13); elsewhere the test is skipped with
# status 77.
#   udev_verify_test.sh RULE_FILE...
set -euo pipefail
if ! udevadm verify --help >/dev/null 2>&1; then
  echo "no udevadm verify here: the rules are not checked by udev"
  exit 77
fi
udevadm verify "$@"
