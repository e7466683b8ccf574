#!/usr/bin/env bash
# The generated completions, driven as the shells drive them: bash's function
# called with COMP_WORDS and COMP_CWORD set, fish's `complete -C`; each
# finished script also passes its shell's own check (shellcheck for bash). Device ids come from the test build of mirel, run
# against two virtual mice.
#   completion_test.sh BUILD_DIR VIRTUAL_MIREL SCENARIO
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
mirel=$2
cp "$3" "$scratch/machine.txt"
export MIREL_VIRTUAL_MOUSE="$scratch/machine.txt"

bash_script=$build/dist/completions/mirel
zsh_script=$build/dist/completions/_mirel
fish_script=$build/dist/completions/mirel.fish

# bash: each case is the words before the cursor, the last one being the
# word under it, as bash splits them (COMP_WORDBREAKS splits at colons),
# then the replies expected, in order.
bash_replies() {
  bash --norc --noprofile -c '
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(( $# - 1 ))
    _mirel
    printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_script" "$@"
}
check_bash() {
  local expected=$1
  shift
  expect_same "bash completion of: $*" "$expected" "$(bash_replies "$@")"
}

top="list info dpi poll brightness effect stages battery threshold idle check apply save udev help"
zones="logo scroll left right matrix"
lines() { tr ' ' '\n' <<<"$*"; }

check_bash "$(lines "$top")" "$mirel" ""
check_bash "stages" "$mirel" st
check_bash "$(lines none spectrum breath-random static breath-single breath-dual reactive help)" \
  "$mirel" -vv effect ""
check_bash "$(lines breath-random breath-single breath-dual)" "$mirel" effect br
check_bash "$(lines install uninstall show help)" "$mirel" udev ""
check_bash "$(lines -y --yes -v --verbose -d --device --json -h --help)" "$mirel" udev install -
check_bash "--active" "$mirel" stages --a
check_bash "$(lines -o --output -v --verbose -d --device --json -h --help)" "$mirel" check -
check_bash "$(lines -v --verbose -d --device --json -h --help -V --version)" "$mirel" -
# The watch's options; its seconds may be left out, so what follows --watch
# is offered as after any flag, and --format's value is typed.
check_bash "$(lines --watch --format --notify -v --verbose -d --device --json -h --help)" "$mirel" battery -
check_bash "--notify" "$mirel" battery --watch --n
check_bash "" "$mirel" battery --watch --format ""
# Zones where a zone goes, and nothing where a number or colour does.
check_bash "$(lines "$zones")" "$mirel" brightness ""
check_bash "" "$mirel" brightness logo ""
check_bash "$(lines "$zones")" "$mirel" effect static ff8000 ""
check_bash "" "$mirel" effect reactive ""
check_bash "" "$mirel" effect reactive ff8000 ""
check_bash "$(lines "$zones")" "$mirel" effect reactive ff8000 2 ""
check_bash "scroll" "$mirel" --device 1532:008a effect spectrum s
# The connected mice, each once, whichever way the option is written.
check_bash "$(lines 1532:007d 1532:008a)" "$mirel" --device ""
check_bash "$(lines 1532:007d 1532:008a)" "$mirel" dpi -vd 15
check_bash "$(lines 007d 008a)" "$mirel" -d 1532 : ""
check_bash "008a" "$mirel" -d 1532 : 008
check_bash "" "$mirel" stages --active ""
check_bash "$(lines "$top")" "$mirel" -d 1532:008a ""
check_bash "$(lines "$top")" "$mirel" help ""
# No mouse to ask: nothing offered, nothing printed.
MIREL_VIRTUAL_MOUSE="$scratch/none.txt" check_bash "" "$mirel" --device ""
: >"$scratch/none.txt"
MIREL_VIRTUAL_MOUSE="$scratch/none.txt" check_bash "" "$mirel" --device ""
check_bash "" /nonexistent/mirel --device ""
# The ids are read from where `list` puts them, not from a serial number
# that looks like a `list` line.
{ cat "$3"; echo 'device 1532:008a iface=0 path=/dev/hidraw9 serial="PM (1532:0099) iface=0 x"'; } \
  >"$scratch/serial.txt"
MIREL_VIRTUAL_MOUSE="$scratch/serial.txt" check_bash "$(lines 1532:007d 1532:008a)" "$mirel" --device ""

shellcheck "$bash_script" || fail "shellcheck rejects $bash_script"
zsh -n "$zsh_script" || fail "zsh -n rejects $zsh_script"
fish --no-execute "$fish_script" || fail "fish --no-execute rejects $fish_script"

# fish: the candidates without their descriptions, in fish's order.
fish_replies() {
  # shellcheck disable=SC2016 # fish's own $argv
  PATH="$(dirname "$mirel"):$PATH" fish --no-config -c 'source $argv[1]; complete -C $argv[2]' \
    "$fish_script" "$1" | cut -f1 | sort
}
expect_same "fish completion of 'mirel '" "$(lines "$top" | sort)" "$(fish_replies 'mirel ')"
expect_same "fish completion of 'mirel udev '" "$(lines help install show uninstall | sort)" "$(fish_replies 'mirel udev ')"
expect_same "fish completion of 'mirel effect static 00ff00 '" "$(lines "$zones" | sort)" \
  "$(fish_replies 'mirel effect static 00ff00 ')"
expect_same "fish completion of 'mirel --device '" "$(lines 1532:007d 1532:008a | sort)" "$(fish_replies 'mirel --device ')"
expect_same "fish completion of 'mirel --device ' beside a misleading serial" "$(lines 1532:007d 1532:008a | sort)" \
  "$(MIREL_VIRTUAL_MOUSE="$scratch/serial.txt" fish_replies 'mirel --device ')"
finish
