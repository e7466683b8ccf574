# shellcheck shell=bash
# The kernel tier: the built package on Linux's own HID stack, udev and
# systemd, in a Debian virtual machine booted under qemu with no network.
# An emulated mouse (tests/kernel/uhid_mouse.cc) makes real hidraw nodes
# through /dev/uhid there, and tests/kernel/checks.sh runs the checks.
# Sourced by scripts/dev, in the source folder.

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

# Runs the commands of tests/kernel/commands.sh against the virtual mouse
# (build/release/tests/virtual/mirel) on a Viper Mini like the emulated one,
# in order, and writes what each printed, its status and the requests it
# sent to $1/N.out, .err, .status and .sent; and the requests that applying
# the hook's settings files sends to $1/apply.sent and apply-model.sent.
kernel_expected() {
  local out=$1 virtual=$PWD/build/release/tests/virtual/mirel
  local scenario=$out/virtual/mouse.txt before=0 after i command status
  # shellcheck source=../../tests/kernel/commands.sh
  source tests/kernel/commands.sh
  mkdir -p "$out/virtual"
  printf 'device 1532:008a iface=-1 serial=%s path=/dev/hidraw0\n' "$kernel_mouse_serial" >"$scenario"
  : >"$scenario.sent"
  for ((i = 0; i < ${#kernel_commands[@]}; i++)); do
    command=${kernel_commands[i]}
    status=0
    (cd "$out/virtual" && MIREL_VIRTUAL_MOUSE=$scenario eval "\"\$virtual\" $command" \
      >"$out/$i.out" 2>"$out/$i.err") || status=$?
    echo "$status" >"$out/$i.status"
    [ "$command" = save ] && cp "$out/$i.out" "$out/virtual/saved"
    after=$(wc -l <"$scenario.sent")
    tail -n "+$((before + 1))" "$scenario.sent" >"$out/$i.sent"
    before=$after
  done
  # The kernel's faults, as the virtual mouse has them. A uhid device that
  # goes while a request waits for its answer fails that request as an I/O
  # error: the mouse gone once it has answered the DPI read (the next
  # request, the polling rate's, is then under way) and gone while the DPI
  # read waits; and a mouse that never answers.
  local name fault command
  while IFS='|' read -r name fault command; do
    scenario=$out/virtual/$name.txt
    printf 'device 1532:008a iface=-1 serial=PM%s path=/dev/hidraw0\n%s\n' "$name" "$fault" >"$scenario"
    (cd "$out/virtual" && MIREL_VIRTUAL_MOUSE=$scenario eval "\"\$virtual\" $command" \
      >/dev/null 2>"$out/$name.err") || true
  done <<'FAULTS'
gone|fault send-fails on=00:85 ioctl (SFEATURE): Input/output error|--json info
vanish|fault send-fails on=04:85 ioctl (SFEATURE): Input/output error|dpi
silent|fault no-answer on=04:85|dpi
FAULTS
  local settings
  for name in apply apply-model; do
    settings='dpi 1600\npoll 500\nbrightness logo 128\n'
    [ "$name" = apply-model ] && settings='dpi 800\n'
    scenario=$out/virtual/$name.txt
    printf 'device 1532:008a iface=-1 serial=PMHOOK path=/dev/hidraw0\n' >"$scenario"
    # shellcheck disable=SC2059
    printf "$settings" >"$out/virtual/$name.settings"
    MIREL_VIRTUAL_MOUSE=$scenario "$virtual" --device 1532:008a apply "$out/virtual/$name.settings" >/dev/null 2>&1 || true
    cp "$scenario.sent" "$out/$name.sent"
  done
  rm -rf "$out/virtual"
}

# The kernel tier for Debian release $1 (default bookworm): builds the
# package, the emulated mouse and the virtual mouse, the machine's root
# once, and boots it under qemu (KVM when /dev/kvm can be used, else TCG)
# with no network; prints one line per check and "N passed, N failed", and
# fails on any failure.
kernel_tier() {
  local release=${1:-bookworm} started=$SECONDS
  build release --target mirel-dist mirel-virtual mirel-uhid-mouse
  step "Packaging"
  rm -f build/release/mirel_*.deb
  (cd build/release && cpack -G DEB >/dev/null)
  local deb
  deb=$(ls build/release/mirel_*.deb)
  # The libraries the package needs go into the root, so that apt installs
  # it there with no network, as a user's apt would.
  local depends=()
  read -r -a depends <<<"$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//' | xargs)"
  local root sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  # shellcheck disable=SC2016
  root=$("${sudo[@]}" bash -c 'cd "$1" && shift && step() { printf "==> %s\n" "$*" >&2; } &&
    source scripts/dev.d/setup.sh && source scripts/dev.d/kernel.sh && kernel_root "$@"' \
    bash "$PWD" "$release" "${depends[@]}") || return 1

  local run=build/kernel/$release
  rm -rf "$run"
  mkdir -p "$run/payload/expected"
  step "Running the commands on the virtual mouse for comparison"
  kernel_expected "$PWD/$run/payload/expected"
  cp "$deb" "$run/payload/mirel.deb"
  cp build/release/tests/kernel/mirel-uhid-mouse tests/kernel/commands.sh "$run/payload/"
  cp tests/kernel/checks.sh "$run/payload/run"
  mkfs.ext4 -q -F -L payload -d "$run/payload" "$run/payload.img" 64M
  local accel=tcg
  if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then accel=kvm; fi
  step "Booting Debian $release under qemu ($accel) and running the checks"
  : >"$run/results.txt"
  local status=0
  timeout 480 qemu-system-x86_64 -accel "$accel" -cpu max -smp 2 -m 1536 \
    -kernel "$root/vmlinuz" -initrd "$root/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet systemd.firstboot=off systemd.show_status=0" \
    -drive "file=$root/root.img,if=virtio,format=raw,snapshot=on" \
    -drive "file=$run/payload.img,if=virtio,format=raw,readonly=on" \
    -nic none -display none -monitor none -no-reboot \
    -serial "file:$run/console.log" -serial "file:$run/results.txt" || status=$?
  # The guest writes through a serial line, whose terminal settings turn
  # each line break into a carriage return and a line feed.
  tr -d '\r' <"$run/results.txt" >"$run/results"
  cat "$run/results"
  printf 'Kernel tier on Debian %s: %s s (console in %s/console.log)\n' \
    "$release" "$((SECONDS - started))" "$run"
  [ "$status" -eq 0 ] || { echo "qemu ended with status $status" >&2; return 1; }
  grep -qE '^[0-9]+ passed, 0 failed$' "$run/results"
}
