#!/usr/bin/env bash
# The Debian package made from an existing build: its control fields, its
# files, its maintainer scripts, lintian's verdict and the hardening of the
# packaged executable.
#   package_test.sh BUILD_DIR BUILD_TYPE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
build_type=$2

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$scratch/out/mirel_${version}_${arch}.deb"
[ -f "$deb" ] || { ls -l "$scratch/out" >&2; fail "no $(basename "$deb")"; finish; }

field() { dpkg-deb --field "$deb" "$1"; }
expect_same "Package" mirel "$(field Package)"
expect_same "Version" "$version" "$(field Version)"
expect_same "Architecture" "$arch" "$(field Architecture)"
expect_same "Section" utils "$(field Section)"
expect_same "Priority" optional "$(field Priority)"
# dpkg-shlibdeps, not a hand-written list: versioned entries for the C
# library and hidapi's hidraw backend.
expect_match "Depends names libc6 with a version" '(^|, )libc6 \(>= [^)]+\)' "$(field Depends)"
expect_match "Depends names libhidapi-hidraw0" '(^|, )libhidapi-hidraw0 \(>= [^)]+\)' "$(field Depends)"
description=$(field Description)
expect_same "short description" "configure Razer mice from the command line" "$(head -n 1 <<<"$description")"
expect_match "long description" '^ mirel reads and changes the settings of Razer mice' "$description"
expect_match "long description keeps its paragraphs" '^ \.$' "$description"

info=$(dpkg-deb --info "$deb")
expect_match "postinst, executable" '^ +[0-9]+ bytes, +[0-9]+ lines +\* +postinst +#!/bin/sh$' "$info"
expect_match "postrm, executable" '^ +[0-9]+ bytes, +[0-9]+ lines +\* +postrm +#!/bin/sh$' "$info"

contents=$(dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3)
expect_same "files, owners and modes" "\
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/mirel
-rwxr-xr-x root/root ./usr/bin/mirel-check
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/udev/
drwxr-xr-x root/root ./usr/lib/udev/rules.d/
-rw-r--r-- root/root ./usr/lib/udev/rules.d/70-mirel.rules
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
-rw-r--r-- root/root ./usr/share/bash-completion/completions/mirel
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/mirel/
-rw-r--r-- root/root ./usr/share/doc/mirel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/mirel/copyright
drwxr-xr-x root/root ./usr/share/fish/
drwxr-xr-x root/root ./usr/share/fish/vendor_completions.d/
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/mirel.fish
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/mirel-check.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/mirel.1.gz
drwxr-xr-x root/root ./usr/share/zsh/
drwxr-xr-x root/root ./usr/share/zsh/vendor-completions/
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_mirel" "$contents"

# The maintainer scripts reload udev only where it runs: in a folder without
# udevadm or /run/udev they do nothing and succeed.
dpkg-deb --control "$deb" "$scratch/control"
for script in postinst postrm; do
  for action in configure remove purge upgrade; do
    PATH=/nonexistent /bin/sh "$scratch/control/$script" "$action" ||
      fail "$script $action fails without udevadm"
  done
done

# lintian: no errors. Its informational tags are shown too, for the
# hardening ones below.
lintian --display-info --allow-root "$deb" >"$scratch/lintian" 2>&1 || true
cat "$scratch/lintian"
if grep -q '^E: ' "$scratch/lintian"; then fail "lintian reports errors"; fi

dpkg-deb --extract "$deb" "$scratch/root"
exe="$scratch/root/usr/bin/mirel"
symbols=$(readelf --dyn-syms --wide "$exe")
if grep -q '__asan_init' <<<"$symbols"; then
  # A sanitizer build (what CI tests) is no build to ship; its hardening
  # is the sanitizers'.
  echo "sanitizer build: hardening not checked"
  finish
fi

# Binding every symbol at start (bindnow) is not part of Debian's default
# hardening. Fortified calls need an optimised build; a debug build has none
# to show.
ignored='hardening-no-bindnow'
[ "$build_type" = Debug ] && ignored+='|hardening-no-fortify-functions'
if grep 'hardening-' "$scratch/lintian" | grep -Ev "$ignored" | grep -q .; then
  fail "lintian finds the executable missing hardening"
fi

# What lintian checks of the hardening, read off the executable itself:
# position independent, read-only relocations, stack protector, and in
# optimised builds fortified calls.
expect_match "a position-independent executable" 'Type: +DYN' "$(readelf --file-header "$exe")"
expect_match "read-only relocations" 'GNU_RELRO' "$(readelf --program-headers --wide "$exe")"
expect_match "stack protector" '__stack_chk_fail' "$symbols"
if [ "$build_type" != Debug ]; then
  expect_match "fortified calls" '__[a-z_]+_chk(@|$)' "$symbols"
fi
finish
