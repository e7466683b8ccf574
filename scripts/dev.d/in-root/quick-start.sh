#!/bin/bash
# check-release's steps in its fresh Debian root, as user dev (who has sudo),
# in the clone of this repository in dev's home: the two quick-start commands
# of the README, as a new user would run them, each followed by a line with
# its exit status that check-release's summary reads back.
cd ~/mirel || exit 1
status_run=0; scripts/dev run list || status_run=$?
echo "==> scripts/dev run list: exit status $status_run"
status_test=0; scripts/dev test || status_test=$?
echo "==> scripts/dev test: exit status $status_test"
