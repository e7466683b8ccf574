#!/bin/bash
# The kernel tier's checks, run as root inside its virtual machine (see
# scripts/dev.d/kernel.sh; as-root/kernel-root.sh there makes the machine)
# from the read-only disk that holds this script, the package, the emulated
# mouse, the list of commands and what the virtual mouse printed and received
# for them. Each check prints one line, "ok" or "FAIL" and its name (a failure
# with what differed below it), to the second serial port, and the last line
# is "N passed, N failed".
set -u

payload=$(cd "$(dirname "$0")" && pwd)
work=/run/mirel-checks
mkdir -p "$work"
chmod 0755 "$work"
cd "$work" || exit 1
results=${MIREL_KERNEL_RESULTS:-/dev/ttyS1}
exec 3>>"$results"
passed=0
failed=0

# Reports check $1 as passed when $2 is empty, else as failed with $2; the
# machine's console gets the time of each, for a tier that runs long.
report() {
  printf 'mirel kernel tier: %s s: %s\n' "$(cut -d' ' -f1 /proc/uptime)" "$1" >/dev/console 2>/dev/null
  if [ -z "$2" ]; then
    passed=$((passed + 1))
    printf 'ok   %s\n' "$1" >&3
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n' "$1" >&3
    printf '%s\n' "$2" | head -n 40 | sed 's/^/       /' >&3
  fi
}

# The differences between files $1 and $2 labelled $3, or nothing.
differs() {
  diff -u --label "$3 expected" --label "$3 got" "$1" "$2" || true
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 5; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  "$@"
}

as_user() {
  local user=$1
  shift
  runuser -u "$user" -- env HOME="/home/$user" XDG_RUNTIME_DIR="/run/user/$(id -u "$user")" "$@"
}

# Starts emulated mice named $1 from the scenario lines after it, waits
# until the kernel has started each, and leaves udev settled. Only the
# devices numbered in $plugged (from 0) are plugged in, when it is set.
mouse_start() {
  local name=$1 n
  shift
  printf '%s\n' "$@" >"$work/$name.txt"
  rm -f "$work/$name.txt".{sent,state}
  # shellcheck disable=SC2086
  "$payload/mirel-uhid-mouse" "$work/$name.txt" ${plugged:-} >"$work/$name.log" 2>&1 &
  echo $! >"$work/$name.pid"
  for n in ${plugged:-$(seq 0 $(($(grep -c '^device ' "$work/$name.txt") - 1)))}; do
    wait_for 20 grep -qx "plugged $n" "$work/$name.log"
  done
  udevadm settle
}

# Sends the emulated mice $1 the control line $2 (`plug N`, `unplug N`)
# and waits until it is done.
mouse_do() {
  local done_lines
  done_lines=$(grep -cx "${2%% *}ged ${2#* }" "$work/$1.log")
  printf '%s\n' "$2" >"$work/$1.txt.control"
  wait_for 20 test "$(grep -cx "${2%% *}ged ${2#* }" "$work/$1.log")" -gt "$done_lines"
  udevadm settle
}

mouse_stop() {
  local pid
  pid=$(cat "$work/$1.pid")
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  udevadm settle
}

# The hidraw node of the emulated mouse with serial number $1.
node_of() {
  local uevent
  for uevent in /sys/class/hidraw/hidraw*/device/uevent; do
    if grep -qx "HID_UNIQ=$1" "$uevent"; then
      echo "/dev/$(basename "$(dirname "$(dirname "$uevent")")")"
      return 0
    fi
  done
  return 1
}

# The number of requests the emulated mice $1 have received.
sent_count() {
  if [ -f "$work/$1.txt.sent" ]; then wc -l <"$work/$1.txt.sent"; else echo 0; fi
}

# ---------------------------------------------------------------------------
# The machine as a user has it: the package installed with apt, the seat
# user logged in.

modprobe uhid
status=0
out=$(apt-get install -y --no-install-recommends "$payload/mirel.deb" 2>&1) || status=$?
report "the package installs with apt" "$([ "$status" = 0 ] || printf '%s\n' "$out" | tail -n 20)"
udevadm settle

seat_ready() {
  loginctl show-user seat -p State 2>/dev/null | grep -q '^State=active$' &&
    [ -S /run/user/1000/systemd/private ]
}
wait_for 60 seat_ready
report "the seat user has an active session on seat0 with its service manager" \
  "$(seat_ready || loginctl list-sessions --no-legend 2>&1)"

# ---------------------------------------------------------------------------
# Every command on the real node, against what the virtual mouse gave.

# shellcheck source=commands.sh
source "$payload/commands.sh"
mouse_start commands "device 1532:008a serial=$kernel_mouse_serial"
node=$(node_of "$kernel_mouse_serial")
report "the emulated mouse has a hidraw node" "$([ -c "$node" ] || echo "no node for $kernel_mouse_serial")"

mkdir -p "$work/commands"
before=0
for ((i = 0; i < ${#kernel_commands[@]}; i++)); do
  command=${kernel_commands[i]}
  expected=$payload/expected/$i
  got=$work/commands/$i
  (cd "$work/commands" && eval "mirel $command" >"$got.out" 2>"$got.err")
  echo $? >"$got.status"
  [ "$command" = save ] && cp "$got.out" "$work/commands/saved"
  after=$(sent_count commands)
  tail -n "+$((before + 1))" "$work/commands.txt.sent" 2>/dev/null | head -n "$((after - before))" >"$got.sent"
  before=$after
  report "mirel $command" "$(
    differs "$expected.status" "$got.status" status
    differs "$expected.out" "$got.out" stdout
    differs "$expected.err" "$got.err" stderr
    differs "$expected.sent" "$got.sent" requests
  )"
done
first_save=""
for ((i = 0; i < ${#kernel_commands[@]}; i++)); do
  [ "${kernel_commands[i]}" = save ] || continue
  if [ -z "$first_save" ]; then
    first_save=$work/commands/$i.out
  else
    report "save, apply, save: the same settings" "$(differs "$first_save" "$work/commands/$i.out" save)"
  fi
done
mouse_stop commands

# ---------------------------------------------------------------------------
# Faults that the kernel makes itself.

# The mouse goes away once it has answered the DPI read: the next request
# meets a node whose device is gone.
mouse_start gone "device 1532:008a serial=PMGONE" "fault unplug on=04:85"
out=$(mirel --json info 2>"$work/gone.err")
status=$?
report "mouse gone between two requests of a command: status 1, nothing printed as done" "$(
  [ "$status" = 1 ] || echo "status $status"
  [ -z "$out" ] || printf 'stdout: %s\n' "$out"
  differs "$payload/expected/gone.err" "$work/gone.err" stderr
)"
mouse_stop gone

# The mouse goes away while the kernel waits for its answer.
mouse_start vanish "device 1532:008a serial=PMVANISH" "fault no-answer on=04:85"
mirel dpi >"$work/vanish.out" 2>"$work/vanish.err" &
run=$!
sleep 1
mouse_do vanish "unplug 0"
wait "$run"
status=$?
report "mouse gone while a request waits for its answer: status 1 at once, the kernel's error" "$(
  [ "$status" = 1 ] || echo "status $status"
  [ -s "$work/vanish.out" ] && printf 'stdout: %s\n' "$(cat "$work/vanish.out")"
  differs "$payload/expected/vanish.err" "$work/vanish.err" stderr
)"
mouse_stop vanish

# A mouse that takes requests and never answers: the kernel gives up on
# its own.
mouse_start silent "device 1532:008a serial=PMSILENT" "fault no-answer on=04:85"
start=$(date +%s%N)
out=$(mirel dpi 2>"$work/silent.err")
status=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
echo "$elapsed" >"$work/silent.ms"
report "mouse that never answers: status 1 after the kernel's time-out (${elapsed} ms)" "$(
  [ "$status" = 1 ] || echo "status $status"
  [ -z "$out" ] || printf 'stdout: %s\n' "$out"
  [ "$elapsed" -ge 4500 ] && [ "$elapsed" -le 15000 ] || echo "took $elapsed ms"
  differs "$payload/expected/silent.err" "$work/silent.err" stderr
)"
mouse_stop silent

# Two runs at once on one node take turns: each reads its own answers.
mouse_start turns "device 1532:008a serial=PMTURNS"
for run in 1 2 3 4; do
  mirel stages --active 2 800 1600 >"$work/turns.$run.out" 2>&1 &
  echo $! >"$work/turns.$run.pid"
done
problems=""
for run in 1 2 3 4; do
  wait "$(cat "$work/turns.$run.pid")" || problems+="run $run: $(cat "$work/turns.$run.out")"$'\n'
  grep -qx 'DPI stages updated, active = stage 2' "$work/turns.$run.out" || problems+="run $run: $(cat "$work/turns.$run.out")"$'\n'
done
report "four runs at once on one node take turns" "$problems"
mouse_stop turns

# ---------------------------------------------------------------------------
# The access rule as the package installs it.

# shellcheck disable=SC2016
refused='Error: permission denied opening Razer HID node.
Run `mirel udev install` to grant the local user access, or run with sudo.'
mouse_start access "device 1532:008a serial=PMACCESS" "device 1532:0001 serial=PMNOTOURS" \
  "device 046d:c31c serial=KEYBOARD"
mouse_node=$(node_of PMACCESS)
has_seat_acl() { getfacl -p "$1" 2>/dev/null | grep -q '^user:seat:rw-$'; }
report "udev tags the catalogued mouse's node uaccess and gives the seat user access" "$(
  udevadm info -q property -n "$mouse_node" | grep -q '^CURRENT_TAGS=.*:uaccess:' ||
    udevadm info -q property -n "$mouse_node" | grep TAGS
  has_seat_acl "$mouse_node" || getfacl -p "$mouse_node"
)"
out=$(as_user seat mirel dpi 1600 2>&1)
report "the seat user runs mirel dpi 1600 without root" "$(differs <(echo 'DPI set to 1600') <(echo "$out") output)"
out=$(as_user other mirel dpi 1600 2>&1)
status=$?
report "a user not at the seat is refused with the advice" "$(
  [ "$status" = 1 ] || echo "status $status"
  differs <(printf '%s\n' "$refused") <(printf '%s\n' "$out") output
)"
for serial in PMNOTOURS KEYBOARD; do
  other_node=$(node_of "$serial")
  report "no access for the seat user to $(sed -n 's/^HID_ID=//p' "/sys/class/hidraw/${other_node#/dev/}/device/uevent")" "$(
    has_seat_acl "$other_node" && getfacl -p "$other_node"
    as_user seat sh -c ": <>$other_node" 2>/dev/null && echo "the seat user opened $other_node"
  )"
done

# Without the package's rule (as after an install from source), `mirel
# udev install` grants access at once, and `uninstall` takes it away.
# udev never takes back an ACL that it gave: a mouse keeps the access it
# has until it is plugged in again.
replug_access_mouse() {
  mouse_do access "unplug 0"
  mouse_do access "plug 0"
  mouse_node=$(node_of PMACCESS)
}
mkdir -p "$work/packaged"
mv /usr/lib/udev/rules.d/70-mirel.rules "$work/packaged/"
udevadm control --reload
replug_access_mouse
out=$(as_user seat mirel dpi 800 2>&1)
report "without any rule the seat user has no access" "$(
  has_seat_acl "$mouse_node" && getfacl -p "$mouse_node"
  differs <(printf '%s\n' "$refused") <(printf '%s\n' "$out") output
)"
out=$(mirel udev install 2>&1)
report "mirel udev install writes the /etc copy and grants access without a replug" "$(
  differs <(echo 'Installed the udev rule at /etc/udev/rules.d/70-mirel.rules') <(echo "$out") output
  udevadm settle
  has_seat_acl "$mouse_node" || getfacl -p "$mouse_node"
  out=$(as_user seat mirel dpi 800 2>&1)
  [ "$out" = 'DPI set to 800' ] || echo "seat: $out"
)"
out=$(mirel udev uninstall 2>&1)
udevadm settle
report "mirel udev uninstall removes the /etc copy; the mouse keeps its access until it is replugged" "$(
  differs <(echo 'Removed the udev rule /etc/udev/rules.d/70-mirel.rules') <(echo "$out") output
  [ -e /etc/udev/rules.d/70-mirel.rules ] && echo "/etc/udev/rules.d/70-mirel.rules is still there"
  has_seat_acl "$mouse_node" || echo "the access went at once"
  replug_access_mouse
  has_seat_acl "$mouse_node" && getfacl -p "$mouse_node"
)"
mv "$work/packaged/70-mirel.rules" /usr/lib/udev/rules.d/
udevadm control --reload
replug_access_mouse
out=$(mirel udev install 2>&1)
report "with the package's rule mirel udev install has nothing to do" "$(
  differs <(echo 'The udev rule is already installed at /usr/lib/udev/rules.d/70-mirel.rules') <(echo "$out") output)"
out=$(mirel udev uninstall 2>&1)
status=$?
report "with the package's rule mirel udev uninstall points at the package" "$(
  [ "$status" = 1 ] || echo "status $status"
  differs <(echo 'Error: /usr/lib/udev/rules.d/70-mirel.rules belongs to the mirel package; remove the package to take the access away') <(echo "$out") output
  has_seat_acl "$mouse_node" || getfacl -p "$mouse_node"
)"
mouse_stop access

# ---------------------------------------------------------------------------
# The settings hook: the seat user's service manager applies its file when
# a mouse appears.

config=/home/seat/.config/mirel
as_user seat mkdir -p "$config"
settings_file() {
  local file=$config/$1
  shift
  printf '%s\n' "$@" >"$file"
  chown seat:seat "$file"
}
settings_file settings "dpi 1600" "poll 500" "brightness logo 128"
# The other user has a service manager too, but no file.
loginctl enable-linger other
wait_for 30 test -S /run/user/1001/systemd/private

# The user unit the rule has started for node $1 (from the rule as the
# package installed it), and its state in the seat user's manager.
unit_of() { udevadm info -q property -n "$1" | sed -n 's/^SYSTEMD_USER_WANTS=//p' | tr ' ' '\n' | grep '^mirel-apply@'; }
unit_state() { as_user seat systemctl --user is-active "$1" 2>/dev/null; }
# Waits until the emulated mice $1 have received at least $2 requests,
# then a little longer for any more.
received() {
  wait_for 15 test "$(sent_count "$1")" -ge "$2"
  sleep 1
}
# The requests in lines $2 on of the mice $1's record.
requests_from() { tail -n "+$2" "$work/$1.txt.sent"; }

plugged=0 mouse_start hook "device 1532:008a serial=PMHOOK1" "device 1532:008a serial=PMHOOK2"
received hook 1
hook_node=$(node_of PMHOOK1)
unit=$(unit_of "$hook_node")
requests_from hook 1 >"$work/hook.first"
report "mouse appears: $unit applies the seat user's settings" "$(
  [ -n "$unit" ] || udevadm info -q property -n "$hook_node"
  differs "$payload/expected/apply.sent" "$work/hook.first" requests
  [ "$(unit_state "$unit")" = active ] || echo "$unit is $(unit_state "$unit")"
)"
mouse_do hook "unplug 0"
wait_for 10 test "$(unit_state "$unit")" = inactive
report "mouse goes: the unit is inactive" "$(state=$(unit_state "$unit"); [ "$state" = inactive ] || echo "$unit is $state")"
count=$(sent_count hook)
mouse_do hook "plug 0"
received hook "$((count + 1))"
report "mouse appears again: the settings are applied again" "$(
  differs "$payload/expected/apply.sent" <(requests_from hook "$((count + 1))") requests)"
count=$(sent_count hook)
mouse_do hook "plug 1"
received hook "$((count + 1))"
report "a second mouse of the model beside the first gets the settings too" "$(
  differs "$payload/expected/apply.sent" <(requests_from hook "$((count + 1))") requests)"
mouse_do hook "unplug 0"
count=$(sent_count hook)
mouse_do hook "plug 0"
received hook "$((count + 1))"
report "the first mouse plugged in again beside the second gets the settings" "$(
  differs "$payload/expected/apply.sent" <(requests_from hook "$((count + 1))") requests)"
mouse_stop hook

# The file for the model comes before the one for every mouse.
settings_file 1532:008a "dpi 800"
mouse_start model "device 1532:008a serial=PMMODEL"
received model 1
report "a file for the model wins over settings" "$(
  differs "$payload/expected/apply-model.sent" "$work/model.txt.sent" requests)"
mouse_stop model
rm "$config/1532:008a"

# Nobody with a file: nothing is sent.
mv "$config/settings" "$work/seat-settings"
mouse_start nofile "device 1532:008a serial=PMNOFILE"
sleep 3
report "users without a file: nothing sent" "$([ "$(sent_count nofile)" = 0 ] || cat "$work/nofile.txt.sent")"
mouse_stop nofile

# A file that apply refuses: nothing sent, the reason in the user's journal.
settings_file settings "dpi 1600" "dpi banana"
mouse_start bad "device 1532:008a serial=PMBAD"
sleep 3
bad_unit=$(unit_of "$(node_of PMBAD)")
report "a bad file: nothing sent, the reason in the seat user's journal" "$(
  [ "$(sent_count bad)" = 0 ] || cat "$work/bad.txt.sent"
  journalctl -q -o cat _UID=1000 --user-unit "$bad_unit" | grep -F 'settings:2:' >/dev/null ||
    journalctl -q -o cat _UID=1000 --user-unit "$bad_unit"
)"
mouse_stop bad

printf '%s passed, %s failed\n' "$passed" "$failed" >&3
exec 3>&-
# In the virtual machine nothing is kept: it is switched off at once.
if [ -z "${MIREL_KERNEL_RESULTS:-}" ]; then
  sync
  echo o >/proc/sysrq-trigger
fi
