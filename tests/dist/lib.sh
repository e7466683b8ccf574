# shellcheck shell=bash
# Shared by the tests of what mirel installs: a scratch folder removed on
# exit, and checks that name what they compare and show both sides.

# The settings hook's names come from the build, which passes them to every
# test here (tests/dist/CMakeLists.txt): the unit, the prefix of its
# instances' names, the udev rule that starts it, and the folder under the
# prefix that holds the unit.
: "${MIREL_APPLY_UNIT:?}" "${MIREL_APPLY_UNIT_PREFIX:?}" "${MIREL_APPLY_RULE:?}" "${MIREL_USER_UNIT_DIR:?}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect_same WHAT EXPECTED ACTUAL
expect_same() {
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n---\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}

# expect_match WHAT EXTENDED-REGEX TEXT: some line of TEXT matches.
expect_match() {
  if ! grep -Eq -- "$2" <<<"$3"; then
    printf 'FAIL %s: no line matches %s in\n%s\n---\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}

fail() {
  printf 'FAIL %s\n' "$*" >&2
  failures=$((failures + 1))
}

# Ends the test: status 1 if any check failed.
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
  exit 0
}
