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
  local binary=$1 failed=0 newest needed dynamic symbols
  # Read once: grep -q would stop reading a pipe early, which pipefail
  # reports as a failure.
  symbols=$(objdump -T "$binary")
  newest=$(grep -o 'GLIBC_[0-9][0-9.]*' <<<"$symbols" | sed 's/GLIBC_//' | sort -uV | tail -n 1)
  printf 'Newest C library symbol version needed: GLIBC_%s (promised floor %s)\n' "$newest" "$portable_glibc_floor"
  if [ "$(printf '%s\n%s\n' "$newest" "$portable_glibc_floor" | sort -V | tail -n 1)" != "$portable_glibc_floor" ]; then
    echo "release: $binary needs GLIBC_$newest, newer than $portable_glibc_floor:" >&2
    grep -F "GLIBC_$newest" <<<"$symbols" | sed 's/^/  /' >&2
    failed=1
  fi
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  printf 'Shared libraries needed: %s\n' "$(tr '\n' ' ' <<<"$needed")"
  if grep -vqE "$portable_allowed_needed" <<<"$needed"; then
    echo "release: $binary needs a shared library other than the C library's and libudev:" >&2
    grep -vE "$portable_allowed_needed" <<<"$needed" | sed 's/^/  /' >&2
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
portable_stage() {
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
  portable_stage build/portable "$stage"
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

# The releases check-portable runs the release in, and the one it runs again
# with /usr read-only, as on SteamOS, Bazzite or Silverblue.
portable_check_releases=(bullseye bookworm trixie)
portable_check_read_only=trixie

# What check-portable does as an ordinary user in each root, after putting
# the tarball and SHA256SUMS in the user's home: each step prints
# "RESULT name ok" or "RESULT name FAILED" and what it printed. The file lists
# before unpacking and after uninstall.sh must be equal.
# shellcheck disable=SC2016
portable_check_script='
set -u
export PATH="$HOME/.local/bin:$PATH" MANPAGER=cat PAGER=cat MANWIDTH=80
result() { printf "RESULT %s %s\n" "$1" "$2"; }
step() {
  local name=$1 out status=0
  shift
  out=$("$@" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then result "$name" ok; else result "$name" FAILED; fi
  printf "%s\n" "$out" | head -n 15 | sed "s/^/    /"
}
snapshot() { find "$HOME" /tmp /usr/local -xdev 2>/dev/null | grep -v "^/tmp/mirel-check-" | sort; }
cd "$HOME"
step no-compiler-no-hidapi sh -c "! command -v cc && ! command -v g++ && ! ls /usr/lib/x86_64-linux-gnu/libhidapi* /lib/x86_64-linux-gnu/libhidapi* 2>/dev/null"
step sums sha256sum -c SHA256SUMS
snapshot >/tmp/mirel-check-before
step unpack tar xzf mirel-*-linux-x86_64.tar.gz
dir=$(echo mirel-*-linux-x86_64/)
step install "./$dir/install.sh"
step version sh -c "mirel --version | grep \"^mirel \""
step hook sh -c "manifest=~/.local/share/mirel/install-manifest && unit=\$(grep \"/systemd/user/.*@\\.service\$\" \$manifest) && rule=\$(grep \"/mirel/.*\\.rules\$\" \$manifest) && grep \"^ExecStart=.* %E/mirel /sys/class/hidraw \$HOME/.local/bin/mirel\$\" \"\$unit\" && grep -c SYSTEMD_USER_WANTS \"\$rule\""
step list sh -c "out=\$(mirel list 2>&1); status=\$?; echo \"\$out (status \$status)\"; [ \"\$out\" = \"No supported Razer devices found.\" ] && [ \$status -eq 0 ]"
step udev-show sh -c "mirel udev show | grep -q \"SUBSYSTEM==\\\"hidraw\\\"\""
step write-error sh -c "out=\$(mirel --version 2>&1 >/dev/full); status=\$?; echo \"\$out (status \$status)\"; [ \"\$out\" = \"Error: cannot write to standard output: No space left on device\" ] && [ \$status -eq 1 ]"
step man sh -c "man -l ~/.local/share/man/man1/mirel.1.gz | grep -q \"^NAME\" && man -w mirel"
step completion bash -c "source /usr/share/bash-completion/bash_completion && __load_completion mirel && complete -p mirel && COMP_WORDS=(mirel d) COMP_CWORD=1 COMP_LINE=\"mirel d\" COMP_POINT=7 && _mirel mirel d mirel && printf \"%s\\n\" \"\${COMPREPLY[@]}\" | grep -x dpi"
[ -n "${MIREL_CHECK_READ_ONLY:-}" ] && step usr-read-only sh -c "! touch /usr/mirel-check 2>/dev/null"
step uninstall "./$dir/uninstall.sh"
rm -rf "$dir"
snapshot >/tmp/mirel-check-after
step nothing-left diff /tmp/mirel-check-before /tmp/mirel-check-after
'

# Runs the release's tarball in fresh Debian roots (check-portable): for each
# release, a copy of a cached debootstrap --variant=minbase root (with man-db
# and bash-completion, no compiler, no hidapi) under /var/tmp, an ordinary
# user, the steps of portable_check_script, all in a private mount namespace;
# then once more with /usr read-only. Prints a table of the results.
check_portable() {
  if [ "$(id -u)" -ne 0 ]; then
    step "check-portable needs root for debootstrap and chroot; running it again with sudo"
    exec sudo "$PWD/scripts/dev" check-portable
  fi
  local tarballs=(build/dist/mirel-*-linux-x86_64.tar.gz) tarball
  tarball=${tarballs[0]}
  if [ ! -f "$tarball" ] || [ ! -f build/dist/SHA256SUMS ]; then
    echo "check-portable: no tarball in build/dist; run scripts/dev release first." >&2
    exit 1
  fi
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
  local mirror
  mirror=$(debian_mirror "$(codename)")
  local release runs=() run base work log results=()
  for release in "${portable_check_releases[@]}"; do
    runs+=("$release")
    [ "$release" = "$portable_check_read_only" ] && runs+=("$release:read-only-usr")
  done
  for run in "${runs[@]}"; do
    release=${run%%:*}
    base=/var/tmp/mirel-portable-$release/base
    work=/var/tmp/mirel-portable-$release/run
    log=/var/tmp/mirel-portable-$release/${run#*:}.log
    [ "$run" = "$release" ] && log=/var/tmp/mirel-portable-$release/check.log
    if findmnt -rn -o TARGET | grep -q "^/var/tmp/mirel-portable-$release/"; then
      echo "Something is still mounted under /var/tmp/mirel-portable-$release; unmount it first." >&2
      exit 1
    fi
    # A root is complete once debootstrap has ended well.
    if [ ! -f "$base.done" ]; then
      step "Making the Debian $release root $base (once; later runs copy it)"
      rm -rf --one-file-system "$base"
      mkdir -p "$(dirname "$base")"
      debootstrap --variant=minbase --include=man-db,bash-completion "$release" "$base" "$mirror" >&2
      touch "$base.done"
    fi
    step "Checking $(basename "$tarball") in a fresh Debian $release root${run#"$release"}"
    rm -rf --one-file-system "$work"
    cp -a "$base" "$work"
    chroot "$work" useradd --create-home --shell /bin/bash user
    cp "$tarball" build/dist/SHA256SUMS "$work/home/user/"
    chroot "$work" chown -R user:user /home/user
    local read_only=
    [ "$run" != "$release" ] && read_only=yes
    run_in_root "$work" user "$portable_check_script" "$read_only" MIREL_CHECK_READ_ONLY="$read_only" \
      >"$log" 2>&1 || true
    sed 's/^/  /' "$log" >&2
    results+=("$run|$log")
    rm -rf --one-file-system "$work"
  done
  # The table: one row a step, one column a run.
  local entry names name line failed=0
  names=$(for entry in "${results[@]}"; do sed -n 's/^RESULT \([^ ]*\) .*/\1/p' "${entry#*|}"; done | awk '!seen[$0]++')
  printf '\n%-22s' step
  for entry in "${results[@]}"; do printf '%-22s' "${entry%%|*}"; done
  printf '\n'
  for name in $names; do
    line=$(printf '%-22s' "$name")
    for entry in "${results[@]}"; do
      local value
      value=$(sed -n "s/^RESULT $name //p" "${entry#*|}")
      [ "$value" = FAILED ] && failed=1
      line+=$(printf '%-22s' "${value:--}")
    done
    printf '%s\n' "$line"
  done
  for entry in "${results[@]}"; do
    grep -q '^RESULT nothing-left ok' "${entry#*|}" || failed=1
  done
  return "$failed"
}
