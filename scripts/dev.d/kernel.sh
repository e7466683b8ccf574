# shellcheck shell=bash
# scripts/dev kernel: the kernel tier, the built package on Linux's own HID
# stack, udev and systemd, in a Debian virtual machine booted under qemu with
# no network. An emulated mouse (tests/kernel/uhid_mouse.cc) makes real
# hidraw nodes through /dev/uhid there, and tests/kernel/checks.sh runs the
# checks; as-root/kernel-root.sh makes the machine's root. Sourced by
# scripts/dev (and test.sh), in the source folder, after lib.sh.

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
  dev_build release --target mirel-dist mirel-virtual mirel-uhid-mouse
  dev_step "Packaging"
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
  root=$("${sudo[@]}" bash "$PWD/scripts/dev.d/as-root/kernel-root.sh" "$release" "${depends[@]}") || return 1

  local run=build/kernel/$release
  rm -rf "$run"
  mkdir -p "$run/payload/expected"
  dev_step "Running the commands on the virtual mouse for comparison"
  kernel_expected "$PWD/$run/payload/expected"
  cp "$deb" "$run/payload/mirel.deb"
  cp build/release/tests/kernel/mirel-uhid-mouse tests/kernel/commands.sh "$run/payload/"
  cp tests/kernel/checks.sh "$run/payload/run"
  mkfs.ext4 -q -F -L payload -d "$run/payload" "$run/payload.img" 64M
  local accel=tcg
  if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then accel=kvm; fi
  dev_step "Booting Debian $release under qemu ($accel) and running the checks"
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

verb_kernel() {
  dev_setup build package kernel
  kernel_tier "$@"
}
