#!/usr/bin/env bash
# `cmake --install` into a temporary DESTDIR puts exactly these files, with
# these modes, under the prefix, and the udev rule it installs is the one
# that the installed `mirel udev show` prints.
#   install_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
actual=$(cd "$scratch/root" && find . -type f -printf '%m %p\n' | LC_ALL=C sort -k2)
# In the order of the names, which the build sets (lib.sh).
expected=$(LC_ALL=C sort -k2 <<EXPECTED
755 ./usr/bin/mirel
644 ./usr/$MIREL_USER_UNIT_DIR/$MIREL_APPLY_UNIT
644 ./usr/$MIREL_USER_UNIT_DIR/$MIREL_BATTERY_UNIT
644 ./usr/lib/udev/rules.d/$MIREL_APPLY_RULE
644 ./usr/lib/udev/rules.d/70-mirel.rules
644 ./usr/share/bash-completion/completions/mirel
644 ./usr/share/doc/mirel/changelog.gz
644 ./usr/share/doc/mirel/copyright
644 ./usr/share/fish/vendor_completions.d/mirel.fish
644 ./usr/share/man/man1/mirel.1.gz
644 ./usr/share/metainfo/example.c_seed_9dc7f303.mirel.metainfo.xml
644 ./usr/share/zsh/vendor-completions/_mirel
EXPECTED
)
expect_same "installed files and modes" "$expected" "$actual"

# `udev show` prints the body and then one line saying whether it is
# installed, which depends on this machine; only the body is compared.
if [ -f "$scratch/root/usr/lib/udev/rules.d/70-mirel.rules" ]; then
  "$scratch/root/usr/bin/mirel" udev show | head -n -1 >"$scratch/shown"
  cmp -s "$scratch/shown" "$scratch/root/usr/lib/udev/rules.d/70-mirel.rules" ||
    fail "the installed rule differs from what \`mirel udev show\` prints"
fi

# The manual page installed is the one the build made, compressed.
expect_same "installed manual page" "$(cat "$build/dist/mirel.1")" \
  "$(gzip -dc "$scratch/root/usr/share/man/man1/mirel.1.gz")"
finish
