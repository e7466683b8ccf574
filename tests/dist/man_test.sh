#!/usr/bin/env bash
# The manual page as the build makes it: mandoc reads it without a single
# message, it documents every command and option of the grammar, and it
# names the settings hook's files as the build does.
#   man_test.sh BUILD_DIR COMPLETIONS_GENERATOR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
page=$1/dist/mirel.1
generator=$2

lint=$(mandoc -T lint -W all "$page" 2>&1) || true
expect_same "mandoc -T lint" "" "$lint"

# Every command and nested command is a tagged entry of its own ("static
# COLOR [ZONE]" at the start of a line); every option is named.
text=$(mandoc -T utf8 "$page" | col -bx)
while read -r -a command; do
  expect_match "the entry of '${command[*]}'" "^ +${command[-1]}( |$)" "$text"
done < <("$generator" commands)
while read -r option; do
  expect_match "the option $option" "(^|[ ,[|])$option([] ,|]|$)" "$text"
done < <("$generator" options)

# The settings hook as the page names it is the build's: each unit it names
# is an instance of the build's unit, and FILES lists the unit and its rule
# where the package installs them.
while read -r unit; do
  [[ $unit == "$MIREL_APPLY_UNIT_PREFIX"@* ]] || fail "the page names the unit $unit, the build $MIREL_APPLY_UNIT"
done < <(grep -oE '[A-Za-z0-9_.-]+@[A-Za-z0-9_.-]*\.service' <<<"$text" | sort -u)
expect_match "the unit's place" "^ +/usr/$MIREL_USER_UNIT_DIR/$MIREL_APPLY_UNIT\$" "$text"
expect_match "the rule's place" "^ +/usr/lib/udev/rules\.d/$MIREL_APPLY_RULE\$" "$text"
finish
