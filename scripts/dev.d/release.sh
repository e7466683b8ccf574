# shellcheck shell=bash
# The release check: the quick start run in a fresh Debian root made with
# debootstrap. Sourced by scripts/dev, in the source folder.

# The packages that check-release needs on this machine (not CI's).
release_check_packages=(debootstrap)

# Runs bash script $3 as user $2 (with a home of /home/$2) in the Debian root
# $1, in a private mount namespace, so that nothing stays mounted: with /proc,
# a read-only /sys, this machine's /dev and an empty /tmp, and with /usr
# read-only too when $4 is not empty. The environment holds only HOME, USER,
# LOGNAME, PATH, LANG=C.UTF-8, TERM=dumb and the NAME=VALUE words after $4.
run_in_root() {
  local target=$1 user=$2 script=$3 read_only=$4 ids
  shift 4
  ids="$(chroot "$target" id -u "$user"):$(chroot "$target" id -g "$user")"
  # shellcheck disable=SC2016
  unshare --mount --propagation private -- sh -c '
    set -e
    target=$1 script=$2 ids=$3 read_only=$4 user=$5
    shift 5
    mount -t proc proc "$target/proc"
    mount -t sysfs -o ro sysfs "$target/sys"
    mount --rbind /dev "$target/dev"
    mount -t tmpfs tmpfs "$target/tmp"
    if [ -n "$read_only" ]; then
      mount --bind "$target/usr" "$target/usr"
      mount -o remount,bind,ro "$target/usr"
    fi
    exec chroot --userspec="$ids" --groups="${ids#*:}" "$target" env -i HOME="/home/$user" USER="$user" \
      LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 TERM=dumb "$@" \
      bash -c "$script"
  ' sh "$target" "$script" "$ids" "$read_only" "$user" "$@"
}

# Makes a fresh Debian root for release $1 with debootstrap, from the mirror
# that this machine's APT uses, clones this repository's HEAD into it and runs
# the quick start there as an ordinary user with sudo, as a new user would.
# Everything happens in a private mount namespace, so nothing stays mounted.
check_release() {
  local release=${1:-trixie}
  if [ "$(id -u)" -ne 0 ]; then
    step "check-release needs root for debootstrap and chroot; running it again with sudo"
    exec sudo "$PWD/scripts/dev" check-release "$release"
  fi
  local missing=() package
  for package in "${release_check_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    step "Installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  local host mirror security
  host=$(codename)
  mirror=$(debian_mirror "$host")
  security=$(debian_mirror "$host-security")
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
    step "Removing the earlier root $target"
    rm -rf --one-file-system "$target"
  fi
  exec > >(tee "$log") 2>&1
  step "Making a fresh Debian $release root in $target from $mirror"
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
  step "Cloning $(git -c safe.directory="$PWD" rev-parse --short HEAD) into $target/home/dev/mirel"
  git -c safe.directory="$PWD" clone --quiet --no-hardlinks "$PWD" "$target/home/dev/mirel"
  chroot "$target" chown -R dev:dev /home/dev/mirel
  # Both scripts run in the root, not here.
  # shellcheck disable=SC2016
  local script='cd ~/mirel
    status_run=0; scripts/dev run list || status_run=$?
    echo "==> scripts/dev run list: exit status $status_run"
    status_test=0; scripts/dev test || status_test=$?
    echo "==> scripts/dev test: exit status $status_test"'
  step "Running the quick start in $target as user dev"
  run_in_root "$target" dev "$script" ""
  step "Summary of $log"
  grep -E '^==> scripts/dev (run list|test): exit status' "$log" || true
  grep -E 'tests passed|tests failed out of' "$log" || true
  printf 'Warnings:\n'
  grep -E ': warning:|^W: |^warning:|CMake Warning' "$log" | sort | uniq -c || echo '  none'
}
