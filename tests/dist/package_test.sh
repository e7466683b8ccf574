#!/usr/bin/env bash
# The Debian package made from an existing build: its control fields, its
# files, its licence, the udev rule and the AppStream metadata, its maintainer
# scripts, lintian's verdict and the hardening of the packaged executable.
#   package_test.sh BUILD_DIR BUILD_TYPE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
build_type=$2

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
homepage=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$scratch/out/mirel_${version}_${arch}.deb"
[ -f "$deb" ] || { ls -l "$scratch/out" >&2; fail "no $(basename "$deb")"; finish; }

field() { dpkg-deb --field "$deb" "$1"; }
expect_same "Package" mirel "$(field Package)"
expect_same "Version" "$version" "$(field Version)"
expect_same "Architecture" "$arch" "$(field Architecture)"
expect_same "Section" utils "$(field Section)"
expect_same "Priority" optional "$(field Priority)"
expect_match "Homepage, the build's" '^https://' "$homepage"
expect_same "Homepage" "$homepage" "$(field Homepage)"
# dpkg-shlibdeps, not a hand-written list: versioned entries for the C
# library and hidapi's hidraw backend.
expect_match "Depends names libc6 with a version" '(^|, )libc6 \(>= [^)]+\)' "$(field Depends)"
expect_match "Depends names libhidapi-hidraw0" '(^|, )libhidapi-hidraw0 \(>= [^)]+\)' "$(field Depends)"
expect_match "Recommends libsystemd0, which notifications load" '^libsystemd0$' "$(field Recommends)"
description=$(field Description)
expect_same "short description" "configure Razer mice from the command line" "$(head -n 1 <<<"$description")"
expect_match "long description" '^ mirel reads and changes the settings of Razer mice' "$description"
expect_match "long description keeps its paragraphs" '^ \.$' "$description"

info=$(dpkg-deb --info "$deb")
expect_match "postinst, executable" '^ +[0-9]+ bytes, +[0-9]+ lines +\* +postinst +#!/bin/sh$' "$info"
expect_match "postrm, executable" '^ +[0-9]+ bytes, +[0-9]+ lines +\* +postrm +#!/bin/sh$' "$info"

metainfo_name=example.c_seed_9dc7f303.mirel.metainfo.xml
# The folder "./" itself is listed only when dpkg-deb built the archive
# (add_control_fields.cmake); it says nothing about the files.
contents=$(dpkg-deb --contents "$deb" | awk '$6 != "./" { print $1, $2, $6 }' | LC_ALL=C sort -k3)
# In the order of the names, which the build sets (lib.sh).
expected=$(LC_ALL=C sort -k3 <<EXPECTED
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/mirel
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/systemd/
drwxr-xr-x root/root ./usr/$MIREL_USER_UNIT_DIR/
-rw-r--r-- root/root ./usr/$MIREL_USER_UNIT_DIR/$MIREL_APPLY_UNIT
-rw-r--r-- root/root ./usr/$MIREL_USER_UNIT_DIR/$MIREL_BATTERY_UNIT
drwxr-xr-x root/root ./usr/lib/udev/
drwxr-xr-x root/root ./usr/lib/udev/rules.d/
-rw-r--r-- root/root ./usr/lib/udev/rules.d/$MIREL_APPLY_RULE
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
-rw-r--r-- root/root ./usr/share/man/man1/mirel.1.gz
drwxr-xr-x root/root ./usr/share/metainfo/
-rw-r--r-- root/root ./usr/share/metainfo/$metainfo_name
drwxr-xr-x root/root ./usr/share/zsh/
drwxr-xr-x root/root ./usr/share/zsh/vendor-completions/
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_mirel
EXPECTED
)
expect_same "files, owners and modes" "$expected" "$contents"

# The maintainer scripts reload udev only where it runs: in a folder without
# udevadm or /run/udev they do nothing and succeed.
dpkg-deb --control "$deb" "$scratch/control"
for script in postinst postrm; do
  for action in configure remove purge upgrade; do
    PATH=/nonexistent /bin/sh "$scratch/control/$script" "$action" ||
      fail "$script $action fails without udevadm"
  done
done

# lintian: no errors and no warnings. Its informational tags are shown too,
# for the hardening ones below.
lintian --display-info --allow-root "$deb" >"$scratch/lintian" 2>&1 || true
cat "$scratch/lintian"
if grep -q '^E: ' "$scratch/lintian"; then fail "lintian reports errors"; fi
if grep -q '^W: ' "$scratch/lintian"; then fail "lintian reports warnings"; fi

dpkg-deb --extract "$deb" "$scratch/root"
exe="$scratch/root/usr/bin/mirel"

# The licence, in Debian's machine-readable form.
copyright="$scratch/root/usr/share/doc/mirel/copyright"
expect_match "copyright format" '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$(cat "$copyright")"
expect_match "copyright holder" '^Copyright: 2026 the mirel authors$' "$(cat "$copyright")"
expect_same "licence of every file" "License: MIT
License: MIT" "$(grep '^License:' "$copyright")"
# The licence text is the one in LICENSE, from its permission notice on.
expect_same "licence text" \
  "$(sed -n '/^Permission is hereby granted/,$p' "$(dirname "$0")/../../LICENSE")" \
  "$(sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ //; s/^\.$//')"

# An executable that carries the C++ runtime names the source package it
# came from, in the field this lintian knows.
if ! readelf --dynamic "$exe" | grep -q 'NEEDED.*libstdc++'; then
  field_name=Built-Using
  if grep -qx 'Static-Built-Using' /usr/share/lintian/data/fields/binary-fields 2>/dev/null; then
    field_name=Static-Built-Using
  fi
  expect_match "$field_name names the compiler's runtime" \
    "^ $field_name: gcc-[0-9]+ \\(= [^)]+\\)\$" "$info"
fi

# The rule in the package is the one the packaged tool carries.
rule="$scratch/root/usr/lib/udev/rules.d/70-mirel.rules"
"$exe" udev show | head -n -1 >"$scratch/shown"
cmp -s "$scratch/shown" "$rule" || fail "the packaged rule differs from what \`mirel udev show\` prints"
apply_rule="$scratch/root/usr/lib/udev/rules.d/$MIREL_APPLY_RULE"
if udevadm verify --help >/dev/null 2>&1; then
  udevadm verify "$rule" "$apply_rule" || fail "udevadm verify rejects the rules"
else
  echo "no udevadm verify here: the rules' syntax is not checked by udev"
fi
# The unit that rule starts runs the packaged executable.
expect_match "the user unit runs /usr/bin/mirel" "^ExecStart=/bin/sh -c '.*' $MIREL_APPLY_UNIT_PREFIX %i %E/mirel /sys/class/hidraw /usr/bin/mirel\$" \
  "$(cat "$scratch/root/usr/$MIREL_USER_UNIT_DIR/$MIREL_APPLY_UNIT")"
# The battery's unit runs the packaged executable's watch.
expect_match "the battery unit runs /usr/bin/mirel" '^ExecStart=/usr/bin/mirel battery --watch 300 --notify$' \
  "$(cat "$scratch/root/usr/$MIREL_USER_UNIT_DIR/$MIREL_BATTERY_UNIT")"

# The AppStream metadata validates, and offers mirel for each mouse the rule
# grants. Debian 13's appstreamcli (and so its lintian) also wants the web
# page and the developer as an element with an id, where Debian 12's knew a
# developer_name; Debian 12's only notes the new element.
metainfo="$scratch/root/usr/share/metainfo/$metainfo_name"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate rejects $metainfo_name"
expect_same "the web page in the metadata" "$homepage" \
  "$(sed -n 's/^  <url type="homepage">\(.*\)<\/url>$/\1/p' "$metainfo")"
expect_same "the developer" '  <developer id="example.c_seed_9dc7f303">
    <name>the mirel authors</name>
  </developer>' "$(sed -n '/<developer[ >]/,/<\/developer>/p' "$metainfo")"
expect_same "a modalias per catalogued mouse" \
  "$(sed -n 's/.*ATTRS{idProduct}=="\([0-9a-f]*\)".*/usb:v1532p\U\1\Ed*/p' "$rule")" \
  "$(sed -n 's/.*<modalias>\(.*\)<\/modalias>.*/\1/p' "$metainfo")"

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
