# shellcheck shell=bash
# scripts/dev check-portable: the portable release (release.sh) run in fresh
# Debian roots by in-root/check-portable.sh. Sourced by scripts/dev, in the
# source folder, after lib.sh.

# The releases check-portable runs the release in, and the one it runs again
# with /usr read-only, as on SteamOS, Bazzite or Silverblue.
check_portable_releases=(bullseye bookworm trixie)
check_portable_read_only=trixie

# Runs the release's tarball in fresh Debian roots: for each release, a copy
# of a cached debootstrap --variant=minbase root (with man-db and
# bash-completion, no compiler, no hidapi) under /var/tmp, an ordinary user,
# the steps of in-root/check-portable.sh, all in a private mount namespace;
# then once more with /usr read-only. Prints a table of the results.
verb_check_portable() {
  if [ "$(id -u)" -ne 0 ]; then
    dev_step "check-portable needs root for debootstrap and chroot; running it again with sudo"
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
  mirror=$(dev_debian_mirror "$(dev_codename)")
  local release runs=() run base work log results=()
  for release in "${check_portable_releases[@]}"; do
    runs+=("$release")
    [ "$release" = "$check_portable_read_only" ] && runs+=("$release:read-only-usr")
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
      dev_step "Making the Debian $release root $base (once; later runs copy it)"
      rm -rf --one-file-system "$base"
      mkdir -p "$(dirname "$base")"
      debootstrap --variant=minbase --include=man-db,bash-completion "$release" "$base" "$mirror" >&2
      touch "$base.done"
    fi
    dev_step "Checking $(basename "$tarball") in a fresh Debian $release root${run#"$release"}"
    rm -rf --one-file-system "$work"
    cp -a "$base" "$work"
    chroot "$work" useradd --create-home --shell /bin/bash user
    cp "$tarball" build/dist/SHA256SUMS "$work/home/user/"
    chroot "$work" chown -R user:user /home/user
    local read_only=
    [ "$run" != "$release" ] && read_only=yes
    dev_run_in_root "$work" user scripts/dev.d/in-root/check-portable.sh "$read_only" MIREL_CHECK_READ_ONLY="$read_only" \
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
