# shellcheck shell=bash
# scripts/dev check-release: the quick start (in-root/quick-start.sh) run in a
# fresh Debian root made with debootstrap. Sourced by scripts/dev, in the
# source folder, after lib.sh.

# The packages that check-release needs on this machine (not CI's).
check_release_packages=(debootstrap)

# Makes a fresh Debian root for release $1 with debootstrap, from the mirror
# that this machine's APT uses, clones this repository's HEAD into it and runs
# the quick start there as an ordinary user with sudo, as a new user would.
# Everything happens in a private mount namespace, so nothing stays mounted.
verb_check_release() {
  local release=${1:-trixie}
  if [ "$(id -u)" -ne 0 ]; then
    dev_step "check-release needs root for debootstrap and chroot; running it again with sudo"
    exec sudo "$PWD/scripts/dev" check-release "$release"
  fi
  local missing=() package
  for package in "${check_release_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    dev_step "Installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  local host mirror security
  host=$(dev_codename)
  mirror=$(dev_debian_mirror "$host")
  security=$(dev_debian_mirror "$host-security")
  if [ -z "$mirror" ]; then
    echo "Cannot tell which Debian mirror APT uses for ${host:-this release}." >&2
    exit 1
  fi
  local target=${MIREL_CHECK_ROOT:-/var/tmp/mirel-check-$release}
  local log=$target.log
  if [ -e "$target" ]; then
    if findmnt -rn -o TARGET | grep -q "^$target/"; then
      echo "Something is still mounted under $target; unmount it first." >&2
      exit 1
    fi
    dev_step "Removing the earlier root $target"
    rm -rf --one-file-system "$target"
  fi
  exec > >(tee "$log") 2>&1
  dev_step "Making a fresh Debian $release root in $target from $mirror"
  debootstrap --variant=minbase --include=ca-certificates,sudo "$release" "$target" "$mirror"
  rm -f "$target/etc/apt/sources.list"
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$mirror" "$release" "$release"
    [ -n "$security" ] && printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$security" "$release"
  } >"$target/etc/apt/sources.list.d/debian.sources"
  cp /etc/resolv.conf "$target/etc/resolv.conf"
  printf '127.0.0.1 localhost %s\n' "$(hostname)" >"$target/etc/hosts"
  chroot "$target" useradd --create-home --shell /bin/bash dev
  printf 'dev ALL=(ALL) NOPASSWD: ALL\n' >"$target/etc/sudoers.d/dev"
  chmod 0440 "$target/etc/sudoers.d/dev"
  dev_step "Cloning $(git -c safe.directory="$PWD" rev-parse --short HEAD) into $target/home/dev/mirel"
  git -c safe.directory="$PWD" clone --quiet --no-hardlinks "$PWD" "$target/home/dev/mirel"
  chroot "$target" chown -R dev:dev /home/dev/mirel
  dev_step "Running the quick start in $target as user dev"
  dev_run_in_root "$target" dev scripts/dev.d/in-root/quick-start.sh ""
  dev_step "Summary of $log"
  grep -E '^==> scripts/dev (run list|test): exit status' "$log" || true
  grep -E 'tests passed|tests failed out of' "$log" || true
  printf 'Warnings:\n'
  grep -E ': warning:|^W: |^warning:|CMake Warning' "$log" | sort | uniq -c || echo '  none'
}
