#!/bin/bash
# Makes the kernel tier's virtual machine root for Debian release $1 with the
# packages $2... (see kernel_root), once, and prints its folder. Run as root
# (kernel.sh's kernel_tier runs it with sudo), from anywhere.
cd "$(dirname "${BASH_SOURCE[0]}")/../../.." || exit 1
# shellcheck source=../lib.sh
source scripts/dev.d/lib.sh

# The names that kernel_root calls, as lib.sh has them. kernel_root keeps its
# text, since the cache key of the roots made follows it, and a changed key
# makes the next run build the root anew.
step() { dev_step "$@"; }
codename() { dev_codename; }
debian_mirror() { dev_debian_mirror "$@"; }

# What the virtual machine's root holds besides debootstrap's minbase: the
# kernel (with uhid as a module) and an initramfs that finds a virtio disk,
# systemd with udev and logind, and the libraries that the package needs
# (added from the package itself, see kernel_root).
kernel_guest_packages=(linux-image-amd64 initramfs-tools kmod systemd systemd-sysv udev dbus
                       libpam-systemd acl)

# The unit that runs the checks once the machine is up: they come on the
# second disk, with everything they need, and the machine powers off after
# them whatever happens.
kernel_runner_unit='[Unit]
Description=mirel kernel tier checks
After=multi-user.target getty@tty1.service systemd-logind.service
[Service]
Type=oneshot
ExecStart=/bin/sh -c "mkdir -p /payload && mount -o ro /dev/vdb /payload && exec /payload/run"
StandardOutput=journal+console
SuccessAction=poweroff-force
FailureAction=poweroff-force
[Install]
WantedBy=multi-user.target'

# Builds, once per set of packages, release, runner unit and recipe (this
# function), the root of the virtual machine for Debian release $1 with the
# packages $2... as a disk image, its kernel and its initramfs, in the
# folder that it prints. Needs root.
kernel_root() {
  local release=$1
  shift
  local key cache
  key=$(printf '%s\n' "$release" "$@" "$kernel_runner_unit" "$(declare -f kernel_root)" |
    sha256sum | cut -c1-12)
  cache=${MIREL_KERNEL_CACHE:-/var/tmp/mirel-kernel}/$release-$key
  if [ -f "$cache/root.img" ]; then
    echo "$cache"
    return 0
  fi
  local mirror
  mirror=$(debian_mirror "$(codename)")
  if [ -z "$mirror" ]; then
    echo "Cannot tell which Debian mirror APT uses for $(codename)." >&2
    return 1
  fi
  local target=$cache.root
  if [ -e "$target" ]; then
    rm -rf --one-file-system "$target"
  fi
  mkdir -p "$(dirname "$cache")"
  step "Making the kernel tier's Debian $release root in $cache (once; a few minutes)"
  debootstrap --variant=minbase "$release" "$target" "$mirror" >"$cache.log" 2>&1 || {
    tail -n 20 "$cache.log" >&2
    return 1
  }
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" "$release" >"$target/etc/apt/sources.list.d/debian.sources"
  rm -f "$target/etc/apt/sources.list"
  cp /etc/resolv.conf "$target/etc/resolv.conf"
  # This script stays in the function's text, which the cache key follows:
  # moved to a file, it would make every root anew once.
  # shellcheck disable=SC2016
  unshare --mount --propagation private -- sh -c '
    set -e
    target=$1
    shift
    mount -t proc proc "$target/proc"
    mount -t sysfs -o ro sysfs "$target/sys"
    mount --rbind /dev "$target/dev"
    chroot "$target" apt-get update
    DEBIAN_FRONTEND=noninteractive chroot "$target" apt-get install -y --no-install-recommends "$@"
    chroot "$target" apt-get clean
  ' sh "$target" "${kernel_guest_packages[@]}" "$@" >>"$cache.log" 2>&1 || {
    tail -n 20 "$cache.log" >&2
    return 1
  }
  rm -f "$target/etc/resolv.conf"
  rm -rf "$target/var/lib/apt/lists/"*
  echo mirel-kernel >"$target/etc/hostname"
  printf '127.0.0.1 localhost mirel-kernel\n' >"$target/etc/hosts"
  # A fixed machine id: the machine boots from an unchanged image each time,
  # and nothing should ask for a first-boot set-up.
  printf '%s\n' "$key$key$key" | cut -c1-32 >"$target/etc/machine-id"
  chroot "$target" useradd --create-home --uid 1000 --shell /bin/bash seat
  chroot "$target" useradd --create-home --uid 1001 --shell /bin/bash other
  # The seat user logs in on the first virtual console at boot, which gives
  # it the local seat's active session; the other one never logs in there.
  mkdir -p "$target/etc/systemd/system/getty@tty1.service.d"
  # shellcheck disable=SC2016
  printf '[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin seat --noclear %%I $TERM\n' \
    >"$target/etc/systemd/system/getty@tty1.service.d/autologin.conf"
  printf '%s\n' "$kernel_runner_unit" >"$target/etc/systemd/system/mirel-kernel-checks.service"
  ln -sf /etc/systemd/system/mirel-kernel-checks.service \
    "$target/etc/systemd/system/multi-user.target.wants/mirel-kernel-checks.service"
  # Nothing that the checks do not need runs at boot: the machine has no
  # network, and timers would only take the emulated CPU's time.
  local unit
  for unit in apt-daily.timer apt-daily-upgrade.timer e2scrub_all.timer fstrim.timer \
      systemd-timesyncd.service dpkg-db-backup.timer man-db.timer; do
    ln -sf /dev/null "$target/etc/systemd/system/$unit"
  done
  local kernel
  kernel=$(find "$target/boot" -name 'vmlinuz-*' | sort | tail -n 1)
  cp "$kernel" "$cache.vmlinuz"
  cp "$target/boot/initrd.img-${kernel##*/vmlinuz-}" "$cache.initrd"
  local size
  size=$(du -sm --one-file-system "$target" | cut -f1)
  mkfs.ext4 -q -F -L mirel-root -d "$target" "$cache.img" "$((size + 512))M" >&2
  rm -rf --one-file-system "$target"
  mkdir -p "$cache"
  mv "$cache.vmlinuz" "$cache/vmlinuz"
  mv "$cache.initrd" "$cache/initrd.img"
  mv "$cache.log" "$cache/build.log"
  mv "$cache.img" "$cache/root.img"
  echo "$cache"
}

kernel_root "$@"
