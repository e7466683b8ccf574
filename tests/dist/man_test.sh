#!/usr/bin/env bash
# The manual page as the build makes it: mandoc reads it without a single
# message, and it documents every command and option of the grammar.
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
finish
