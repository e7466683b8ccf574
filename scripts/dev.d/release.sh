# shellcheck shell=bash
# scripts/dev release: the portable Linux release, one tarball whose mirel
# runs on every glibc Linux from Debian 11 on (SteamOS, Fedora, Silverblue
# and the rest); check-portable.sh runs it in fresh Debian roots. Sourced by
# scripts/dev in the source folder, after lib.sh, and by
# tests/dist/portable_install_test.sh for release_stage.

# The oldest C library the release runs on: Debian 11's, which the build
# links against (release_sysroot), and its codename.
release_glibc_floor=2.31
release_sysroot_codename=bullseye
# What the executable may load: the C library's own libraries and libudev.
release_allowed_needed='^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|ld-linux-x86-64\.so\.2|libudev\.so\.1)$'
release_sysroot_packages=(libc6 libc6-dev linux-libc-dev libcrypt1 libcrypt-dev libudev1 libudev-dev)

# Fills build/portable-sysroot/root with the C library and libudev of Debian
# $release_sysroot_codename: APT, with lists and a cache of its own in that
# folder, downloads the packages from the mirror this machine's APT uses, and
# dpkg-deb unpacks them. Neither needs root. Done once per build tree.
release_sysroot() {
  local dir=$PWD/build/portable-sysroot
  [ -f "$dir/root/usr/include/stdio.h" ] && [ -e "$dir/root/usr/lib/x86_64-linux-gnu/libudev.so" ] && return 0
  local mirror
  mirror=$(dev_debian_mirror "$(dev_codename)")
  if [ -z "$mirror" ]; then
    echo "Cannot tell which Debian mirror APT uses." >&2
    return 1
  fi
  dev_step "Fetching Debian $release_sysroot_codename's C library and libudev into $dir/root"
  rm -rf "$dir"
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/archives/partial" "$dir/apt/parts" "$dir/root"
  : >"$dir/apt/status"
  {
    printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
      "$mirror" "$release_sysroot_codename"
    printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s-security main\n' \
      "${mirror%/debian}/debian-security" "$release_sysroot_codename"
  } >"$dir/apt/sources.list"
  local apt=(apt-get -q -o Dir::Etc::SourceList="$dir/apt/sources.list" -o Dir::Etc::SourceParts="$dir/apt/parts"
             -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$dir/apt/parts"
             -o Dir::State::Lists="$dir/apt/lists" -o Dir::State::status="$dir/apt/status"
             -o Dir::Cache::Archives="$dir/apt/archives" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
             -o Debug::NoLocking=1 -o APT::Architecture=amd64)
  [ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)
  "${apt[@]}" update >&2
  (cd "$dir/apt/archives" && "${apt[@]}" download "${release_sysroot_packages[@]}" >&2)
  local deb
  for deb in "$dir"/apt/archives/*.deb; do
    dpkg-deb -x "$deb" "$dir/root"
  done
  # Links to absolute paths would lead out of the sysroot into this machine's
  # libraries: make them relative.
  local link target
  while IFS= read -r link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$dir/root$target")" "$link"
  done < <(find "$dir/root" -type l -lname '/*')
}

# The release's version, from the project() line of CMakeLists.txt.
release_version() {
  sed -n 's/^project(mirel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# Checks the portable executable $1: no C library symbol newer than
# $release_glibc_floor, no shared library but the C library's and libudev,
# no packed relative relocations, and the hardening (PIE, full RELRO, stack
# protector, fortified calls). Prints what it found.
release_check_binary() {
  local binary=$1 failed=0 newest needed dynamic symbols
  # Read once: grep -q would stop reading a pipe early, which pipefail
  # reports as a failure.
  symbols=$(objdump -T "$binary")
  newest=$(grep -o 'GLIBC_[0-9][0-9.]*' <<<"$symbols" | sed 's/GLIBC_//' | sort -uV | tail -n 1)
  printf 'Newest C library symbol version needed: GLIBC_%s (promised floor %s)\n' "$newest" "$release_glibc_floor"
  if [ "$(printf '%s\n%s\n' "$newest" "$release_glibc_floor" | sort -V | tail -n 1)" != "$release_glibc_floor" ]; then
    echo "release: $binary needs GLIBC_$newest, newer than $release_glibc_floor:" >&2
    grep -F "GLIBC_$newest" <<<"$symbols" | sed 's/^/  /' >&2
    failed=1
  fi
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  printf 'Shared libraries needed: %s\n' "$(tr '\n' ' ' <<<"$needed")"
  if grep -vqE "$release_allowed_needed" <<<"$needed"; then
    echo "release: $binary needs a shared library other than the C library's and libudev:" >&2
    grep -vE "$release_allowed_needed" <<<"$needed" | sed 's/^/  /' >&2
    failed=1
  fi
  dynamic=$(readelf -d "$binary")
  if grep -q 'RELR' <<<"$dynamic"; then
    echo "release: $binary has packed relative relocations, which glibc before 2.36 cannot read" >&2
    failed=1
  fi
  if ! grep -q 'Flags:.*PIE' <<<"$dynamic" || ! grep -q 'BIND_NOW' <<<"$dynamic" ||
     ! grep -q GNU_RELRO <<<"$(readelf -lW "$binary")"; then
    echo "release: $binary is not PIE with full RELRO" >&2
    failed=1
  fi
  if ! grep -q '__stack_chk_fail' <<<"$symbols" || ! grep -q '__[a-z]*printf_chk' <<<"$symbols"; then
    echo "release: $binary lacks the stack protector or the fortified calls" >&2
    failed=1
  fi
  return "$failed"
}

# Puts into folder $2 what the tarball holds, from build tree $1: the tree
# that `cmake --install` makes, with LICENSE, a README, the install and
# uninstall scripts, and without what a Debian package alone uses.
release_stage() {
  local build=$1 stage=$2
  cmake --install "$build" --prefix "$(realpath -m "$stage")" --strip >/dev/null
  rm -rf "$stage/share/doc" "$stage/share/metainfo"
  # What the build wrote for the tarball alone: install.sh, uninstall.sh and
  # the settings hook's unit as its template, NAME.in. The unit names the
  # executable by the path it is installed under, which install.sh knows: the
  # template takes the place of the unit.
  local portable=$build/dist/portable template
  cp -R "$portable/." "$stage/"
  while IFS= read -r template; do
    rm "$stage/${template%.in}"
  done < <(cd "$portable" && find . -name '*.in')
  cp LICENSE "$stage/LICENSE"
  cp dist/portable/README "$stage/README"
}

# Builds the portable release into build/dist: mirel-VERSION-linux-x86_64.tar.gz
# (the installed tree of the portable build, with LICENSE, a README and the
# install and uninstall scripts) and SHA256SUMS beside it.
release_build() {
  dev_hidapi_source || { echo "release: cannot fetch Debian's hidapi source package (see above)" >&2; return 1; }
  release_sysroot
  # The toolchain takes its libraries from the sysroot alone.
  unset LIBRARY_PATH CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH
  dev_build portable --target mirel-dist
  local version name out=build/dist stage
  version=$(release_version)
  name=mirel-$version-linux-x86_64
  stage=$out/$name
  dev_step "Checking build/portable/mirel-cli/mirel"
  release_check_binary build/portable/mirel-cli/mirel
  dev_step "Writing $out/$name.tar.gz"
  rm -rf "$out"
  mkdir -p "$out"
  release_stage build/portable "$stage"
  # The same bytes from the same files: sorted names, no owners, the commit's time.
  local stamp
  stamp=$(git -c safe.directory="$PWD" log -1 --format=%ct 2>/dev/null || date +%s)
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
      -C "$out" -cf - "$name" | gzip -9n >"$out/$name.tar.gz"
  (cd "$out" && sha256sum "$name.tar.gz" >SHA256SUMS)
  rm -rf "$stage"
  ls -l "$out/$name.tar.gz" "$out/SHA256SUMS" >&2
  echo "$out/$name.tar.gz"
}

verb_release() {
  dev_setup build source
  release_build
}
