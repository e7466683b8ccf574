#!/bin/sh
# Installs mirel from this folder: for you under ~/.local, or with --system
# for everyone under /usr/local. Every file and folder it makes is listed in
# a manifest, from which uninstall.sh removes exactly those.
set -eu

usage() {
  cat <<'USAGE'
Usage: ./install.sh [--system]

Without options mirel goes to ~/.local for you alone: ~/.local/bin/mirel, its
manual page, the bash, zsh and fish completions, and the systemd user unit
that sets saved settings again when a mouse appears. With --system it goes to
/usr/local for every user (run it as root), and the unit's udev rule to
/etc/udev/rules.d. ./uninstall.sh, with the same option, removes what this
installed.
USAGE
}

system=
case ${1:-} in
  "") ;;
  --system) system=yes ;;
  -h | --help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
if [ -n "$system" ]; then
  bin=/usr/local/bin
  data=/usr/local/share
  man=$data/man/man1
  zsh=$data/zsh/site-functions
  fish=$data/fish/vendor_completions.d
  state=$data/mirel
else
  : "${HOME:?HOME is not set}"
  bin=$HOME/.local/bin
  data=${XDG_DATA_HOME:-$HOME/.local/share}
  man=$data/man/man1
  zsh=$data/zsh/site-functions
  # fish reads vendor_completions.d in its data folder as well as in the system's.
  fish=$data/fish/vendor_completions.d
  state=$data/mirel
fi
bash_completions=$data/bash-completion/completions
manifest=$state/install-manifest

# A new manifest for a new install: what an earlier one listed stays listed,
# so that uninstall.sh still finds the folders it made.
listed=
[ -f "$manifest" ] && listed=$(cat "$manifest")
new_manifest=$(mktemp)
trap 'rm -f "$new_manifest"' EXIT
[ -n "$listed" ] && printf '%s\n' "$listed" >"$new_manifest"

record() {
  grep -qxF "$1" "$new_manifest" || printf '%s\n' "$1" >>"$new_manifest"
}

# Makes folder $1 and each missing parent, listing those it made (with a
# trailing slash) so that uninstall.sh removes them when they are empty.
make_folder() {
  [ -d "$1" ] && return 0
  make_folder "$(dirname "$1")"
  mkdir "$1"
  record "$1/"
}

# Gives $1.mirel-new mode $2 and puts it in the place of $1.
settle() {
  chmod "$2" "$1.mirel-new"
  mv -f "$1.mirel-new" "$1"
  record "$1"
  printf 'Installed %s\n' "$1"
}

# Copies $1 (relative to this folder) to folder $2 with mode $3.
put() {
  make_folder "$2"
  cp "$here/$1" "$2/$(basename "$1").mirel-new"
  settle "$2/$(basename "$1")" "$3"
}

# The settings hook (KEEPING SETTINGS in mirel(1)): a systemd user unit that
# runs this mirel, and the udev rule that has each logged-in user's service
# manager start it when a mouse appears. udev reads rules from /etc alone, so
# a user install keeps the rule with its state, for the user to copy there.
unit_source=lib/systemd/user/mirel-apply@.service.in
rule_source=lib/udev/rules.d/70-mirel-apply.rules
executable=$bin/mirel
if [ -n "$system" ]; then
  units=/usr/local/lib/systemd/user
  rules=/etc/udev/rules.d
else
  units=$data/systemd/user
  rules=$state
fi
# systemd reads the unit's command line with quoting and %-specifiers of its
# own: the executable's path goes in only if it holds none of those.
hook=yes
case $executable in
  *[!A-Za-z0-9/._+-]*) hook= ;;
esac

# Writes the unit into folder $1, naming this mirel as what it runs.
put_unit() {
  make_folder "$1"
  sed "s|@MIREL_EXECUTABLE@|$executable|" "$here/$unit_source" >"$1/mirel-apply@.service.mirel-new"
  settle "$1/mirel-apply@.service" 0644
}

put bin/mirel "$bin" 0755
put share/man/man1/mirel.1.gz "$man" 0644
put share/bash-completion/completions/mirel "$bash_completions" 0644
put share/zsh/vendor-completions/_mirel "$zsh" 0644
put share/fish/vendor_completions.d/mirel.fish "$fish" 0644
make_folder "$state"
if [ -n "$hook" ]; then
  put_unit "$units"
  put "$rule_source" "$rules" 0644
fi
record "$manifest"
cp "$new_manifest" "$manifest"
chmod 0644 "$manifest"

echo
if [ -z "$system" ]; then
  case ":${PATH:-}:" in
    *":$bin:"*) ;;
    *) # The text is for the user to paste, unexpanded.
      # shellcheck disable=SC2016
      printf 'Add %s to your PATH (for bash: echo '\''export PATH="$HOME/.local/bin:$PATH"'\'' >> ~/.bashrc).\n' "$bin" ;;
  esac
  # shellcheck disable=SC2016
  printf 'For zsh completions, add to ~/.zshrc before compinit: fpath=(%s $fpath)\n' "$zsh"
  echo
fi
cat <<EOF2
mirel can list the mice already; to let you change their settings without
root, install its udev rule once (it goes to /etc/udev/rules.d, which stays
writable on SteamOS, Bazzite and Silverblue too):

  sudo $bin/mirel udev install

Then unplug the mouse and plug it in again.
EOF2
echo
if [ -z "$hook" ]; then
  printf 'The settings hook is not installed: its systemd unit cannot name %s,\n' "$executable"
  echo 'a path with characters other than letters, digits and / . _ + -.'
elif [ -z "$system" ]; then
  cat <<EOF2
To have the settings you save set again whenever a mouse appears (see
KEEPING SETTINGS in man mirel), also put the hook's udev rule in place once:

  sudo cp $rules/70-mirel-apply.rules /etc/udev/rules.d/
EOF2
else
  echo "Saved settings are set again whenever a mouse appears: see KEEPING SETTINGS in man mirel."
fi
echo
echo "To remove mirel: $here/uninstall.sh${system:+ --system}"
