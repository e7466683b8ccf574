#!/bin/sh
# Installs mirel from this folder: for you under ~/.local, or with --system
# for everyone under /usr/local. Every file and folder it makes is listed in
# a manifest, from which uninstall.sh removes exactly those.
set -eu

usage() {
  cat <<'USAGE'
Usage: ./install.sh [--system]

Without options mirel goes to ~/.local for you alone: ~/.local/bin/mirel, its
manual page and the bash, zsh and fish completions. With --system it goes to
/usr/local for every user (run it as root). ./uninstall.sh, with the same
option, removes what this installed.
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

# Copies $1 (relative to this folder) to folder $2 with mode $3.
put() {
  make_folder "$2"
  target=$2/$(basename "$1")
  cp "$here/$1" "$target.mirel-new"
  chmod "$3" "$target.mirel-new"
  mv -f "$target.mirel-new" "$target"
  record "$target"
  printf 'Installed %s\n' "$target"
}

put bin/mirel "$bin" 0755
put share/man/man1/mirel.1.gz "$man" 0644
put share/bash-completion/completions/mirel "$bash_completions" 0644
put share/zsh/vendor-completions/_mirel "$zsh" 0644
put share/fish/vendor_completions.d/mirel.fish "$fish" 0644
make_folder "$state"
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

Then unplug the mouse and plug it in again. To remove mirel: $here/uninstall.sh${system:+ --system}
EOF2
