# shellcheck shell=bash
# The portable Linux release: one tarball whose mirel runs on every glibc
# Linux from Debian 11 on (SteamOS, Fedora, Silverblue and the rest), and its
# check in fresh Debian roots. Sourced by scripts/dev, in the source folder.

# The oldest C library the release runs on: Debian 11's, which the build
# links against (portable_sysroot), and its codename.
portable_glibc_floor=2.31
portable_sysroot_release=bullseye
# What the executable may load: the C library's own libraries and libudev.
portable_allowed_needed='^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|ld-linux-x86-64\.so\.2|libudev\.so\.1)$'
portable_sysroot_packages=(libc6 libc6-dev linux-libc-dev libcrypt1 libcrypt-dev libudev1 libudev-dev)

# Fills build/portable-sysroot/root with the C library and libudev of Debian
# $portable_sysroot_release: APT, with lists and a cache of its own in that
# folder, downloads the packages from the mirror this machine's APT uses, and
# dpkg-deb unpacks them. Neither needs root. Done once per build tree.
portable_sysroot() {
  local dir=$PWD/build/portable-sysroot
  [ -f "$dir/root/usr/include/stdio.h" ] && [ -e "$dir/root/usr/lib/x86_64-linux-gnu/libudev.so" ] && return 0
  local mirror
  mirror=$(debian_mirror "$(codename)")
  if [ -z "$mirror" ]; then
    echo "Cannot tell which Debian mirror APT uses." >&2
    return 1
  fi
  step "Fetching Debian $portable_sysroot_release's C library and libudev into $dir/root"
  rm -rf "$dir"
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/archives/partial" "$dir/apt/parts" "$dir/root"
  : >"$dir/apt/status"
  {
    printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
      "$mirror" "$portable_sysroot_release"
    printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s-security main\n' \
      "${mirror%/debian}/debian-security" "$portable_sysroot_release"
  } >"$dir/apt/sources.list"
  local apt=(apt-get -q -o Dir::Etc::SourceList="$dir/apt/sources.list" -o Dir::Etc::SourceParts="$dir/apt/parts"
             -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$dir/apt/parts"
             -o Dir::State::Lists="$dir/apt/lists" -o Dir::State::status="$dir/apt/status"
             -o Dir::Cache::Archives="$dir/apt/archives" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
             -o Debug::NoLocking=1 -o APT::Architecture=amd64)
  [ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)
  "${apt[@]}" update >&2
  (cd "$dir/apt/archives" && "${apt[@]}" download "${portable_sysroot_packages[@]}" >&2)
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
portable_version() {
  sed -n 's/^project(mirel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# Checks the portable executable $1: no C library symbol newer than
# $portable_glibc_floor, no shared library but the C library's and libudev,
# no packed relative relocations, and the hardening (PIE, full RELRO, stack
# protector, fortified calls). Prints what it found.
portable_check_binary() {
  local binary=$1 failed=0 newest needed dynamic
  newest=$(objdump -T "$binary" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
  printf 'Newest C library symbol version needed: GLIBC_%s (promised floor %s)\n' "$newest" "$portable_glibc_floor"
  if [ "$(printf '%s\n%s\n' "$newest" "$portable_glibc_floor" | sort -V | tail -n 1)" != "$portable_glibc_floor" ]; then
    echo "release: $binary needs GLIBC_$newest, newer than $portable_glibc_floor:" >&2
    objdump -T "$binary" | grep -F "GLIBC_$newest" | sed 's/^/  /' >&2
    failed=1
  fi
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  printf 'Shared libraries needed: %s\n' "$(echo "$needed" | tr '\n' ' ')"
  if echo "$needed" | grep -vqE "$portable_allowed_needed"; then
    echo "release: $binary needs a shared library other than the C library's and libudev:" >&2
    echo "$needed" | grep -vE "$portable_allowed_needed" | sed 's/^/  /' >&2
    failed=1
  fi
  dynamic=$(readelf -d "$binary")
  if grep -q 'RELR' <<<"$dynamic"; then
    echo "release: $binary has packed relative relocations, which glibc before 2.36 cannot read" >&2
    failed=1
  fi
  if ! grep -q 'Flags:.*PIE' <<<"$dynamic" || ! grep -q 'BIND_NOW' <<<"$dynamic" ||
     ! readelf -lW "$binary" | grep -q GNU_RELRO; then
    echo "release: $binary is not PIE with full RELRO" >&2
    failed=1
  fi
  if ! objdump -T "$binary" | grep -q '__stack_chk_fail' || ! objdump -T "$binary" | grep -q '_chk'; then
    echo "release: $binary lacks the stack protector or the fortified calls" >&2
    failed=1
  fi
  return "$failed"
}

# Builds the portable release into build/dist: mirel-VERSION-linux-x86_64.tar.gz
# (the installed tree of the portable build, with LICENSE, a README and the
# install and uninstall scripts) and SHA256SUMS beside it.
release() {
  hidapi_source || { echo "release: cannot fetch Debian's hidapi source package (see above)" >&2; return 1; }
  portable_sysroot
  # The toolchain takes its libraries from the sysroot alone.
  unset LIBRARY_PATH CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH
  build portable --target mirel-dist
  local version name out=build/dist stage
  version=$(portable_version)
  name=mirel-$version-linux-x86_64
  stage=$out/$name
  step "Checking build/portable/mirel-cli/mirel"
  portable_check_binary build/portable/mirel-cli/mirel
  step "Writing $out/$name.tar.gz"
  rm -rf "$out"
  mkdir -p "$out"
  cmake --install build/portable --prefix "$PWD/$stage" --strip >/dev/null
  # What a Debian package alone uses.
  rm -rf "$stage/share/doc" "$stage/share/metainfo"
  cp LICENSE "$stage/LICENSE"
  cp dist/portable/README "$stage/README"
  install -m 0755 dist/portable/install.sh dist/portable/uninstall.sh "$stage/"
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
