#!/bin/bash
# check-portable's steps in each fresh Debian root, as an ordinary user whose
# home holds the release's tarball and SHA256SUMS: each step prints
# "RESULT name ok" or "RESULT name FAILED" and what it printed, which
# check-portable's table reads back. The lists of files before unpacking and
# after uninstall.sh must be equal. MIREL_CHECK_READ_ONLY, when not empty,
# says that /usr is read-only.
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
cd "$HOME" || exit 1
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
