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

# Ends the run with status 1 and the reason; the exit trap below then undoes
# whatever this run wrote.
fail() {
  printf 'install.sh: %s\n' "$1" >&2
  exit 1
}

# Checks that $2, named $1 for the user, is a plain absolute path: uninstall.sh
# removes only such paths, one a manifest line, so a line break or any other
# control character, or a "." or ".." step, would make its lines ambiguous.
plain_path() {
  case $2 in
    *[[:cntrl:]]*) fail "$1 holds a line break or another control character; nothing is installed" ;;
    *//* | */./* | */../* | */. | */.. | [!/]* | "") fail "$1 is not a plain absolute path; nothing is installed" ;;
  esac
}

if [ -n "$system" ]; then
  bin=/usr/local/bin
  data=/usr/local/share
  man=$data/man/man1
  zsh=$data/zsh/site-functions
  fish=$data/fish/vendor_completions.d
  state=$data/mirel
  first_root=/usr/local
  second_root=/etc/udev/rules.d
else
  : "${HOME:?HOME is not set}"
  home=${HOME%/}
  plain_path HOME "$home"
  bin=$home/.local/bin
  data=${XDG_DATA_HOME:-$home/.local/share}
  data=${data%/}
  plain_path XDG_DATA_HOME "$data"
  man=$data/man/man1
  zsh=$data/zsh/site-functions
  # fish reads vendor_completions.d in its data folder as well as in the system's.
  fish=$data/fish/vendor_completions.d
  state=$data/mirel
  first_root=$home
  second_root=$data
fi
bash_completions=$data/bash-completion/completions
manifest=$state/install-manifest
manifest_header='# Written by mirel install.sh: what uninstall.sh removes, one path a line.'

# Whether $1 is a line that this script can have written to a manifest: a
# plain absolute path strictly inside one of the two roots, a folder ending in /.
listable() {
  case $1 in
    *[[:cntrl:]]* | *//* | */./* | */../* | */. | */..) return 1 ;;
  esac
  case $1 in
    "$first_root"/?* | "$second_root"/?*) return 0 ;;
  esac
  return 1
}

# What an earlier install listed stays listed, so that uninstall.sh still
# finds the folders it made; a manifest that is not this script's own is
# left alone rather than trusted.
old_manifest=$(mktemp)
undo_log=$(mktemp)
unit_text=$(mktemp)
trap 'rm -f "$old_manifest" "$undo_log" "$unit_text"' EXIT
had_manifest=
if [ -e "$manifest" ] || [ -L "$manifest" ]; then
  had_manifest=yes
  cp "$manifest" "$old_manifest"
  line_number=0
  while IFS= read -r line || [ -n "$line" ]; do
    line_number=$((line_number + 1))
    if [ "$line_number" -eq 1 ]; then
      [ "$line" = "$manifest_header" ] || fail "$manifest was not written by install.sh; nothing is installed"
    elif ! listable "$line"; then
      fail "$manifest:$line_number: not a path install.sh writes; nothing is installed"
    fi
  done <"$old_manifest"
fi

# On any failure, undoes what this run wrote, newest first: its temporary
# copies, the files it put where there were none, the folders it made, and
# the manifest as it was.
undo() {
  tac "$undo_log" | while IFS= read -r entry; do
    case $entry in
      "file "*) rm -f "${entry#file }" ;;
      "folder "*) rmdir "${entry#folder }" 2>/dev/null || true ;;
    esac
  done
  if [ -n "$had_manifest" ]; then
    cp "$old_manifest" "$manifest"
  else
    rm -f "$manifest"
  fi
  # The manifest's own folder may have been made by this run too.
  tac "$undo_log" | sed -n 's/^folder //p' | while IFS= read -r folder; do
    rmdir "$folder" 2>/dev/null || true
  done
}
finished=
at_exit() {
  status=$?
  if [ -z "$finished" ]; then
    undo
    echo "install.sh: what this run wrote is removed again" >&2
  fi
  rm -f "$old_manifest" "$undo_log" "$unit_text"
  exit "$status"
}
trap at_exit EXIT
trap 'exit 1' HUP INT TERM

# Lists $1 in the manifest, once. A line goes in before what it names is
# written, so that the manifest covers what is on disk; only the folders that
# hold the manifest are made before it exists, their lines waiting in
# $pending (a failure then removes them again).
pending=
record() {
  if [ ! -f "$manifest" ]; then
    pending="$pending$1
"
  elif ! grep -qxF -e "$1" "$manifest"; then
    printf '%s\n' "$1" >>"$manifest"
  fi
}

# Whether $1 is a folder of this user's, a link to one included: the script
# writes into no other folder, so that a link cannot lead it into another
# user's folder, nor a shared one such as /tmp.
own_folder() {
  [ -d "$1" ] || fail "$1 is not a folder"
  [ -O "$1" ] || fail "$1 is not your own folder"
}

# Makes folder $1 and each missing parent, listing those it made (with a
# trailing slash) so that uninstall.sh removes them when they are empty.
make_folder() {
  if [ -e "$1" ] || [ -L "$1" ]; then
    own_folder "$1"
    return 0
  fi
  make_folder "$(dirname "$1")"
  record "$1/"
  mkdir "$1"
  echo "folder $1" >>"$undo_log"
}

# Starts the manifest: the header, what an earlier install listed, and what
# this run made so far.
start_manifest() {
  make_folder "$state"
  listed=$pending
  pending=
  {
    echo "$manifest_header"
    [ -z "$had_manifest" ] || sed 1d "$old_manifest"
  } >"$manifest.mirel-new"
  echo "file $manifest.mirel-new" >>"$undo_log"
  chmod 0644 "$manifest.mirel-new"
  mv -f "$manifest.mirel-new" "$manifest"
  printf '%s' "$listed" | while IFS= read -r line; do record "$line"; done
  record "$manifest"
}

# Every file is written beside its place as NAME.mirel-new first, and all of
# them take their places only once every one is written, so that a failure
# leaves the files of an earlier install as they were.
placed=
# Lists $1 and writes its copy $1.mirel-new from file $3, with mode $2.
prepare() {
  if [ -d "$1" ] && [ ! -L "$1" ]; then fail "$1 is a folder"; fi
  record "$1"
  echo "file $1.mirel-new" >>"$undo_log"
  cp "$3" "$1.mirel-new"
  chmod "$2" "$1.mirel-new"
  placed="$placed$1
"
}

# Copies $1 (relative to this folder) into folder $2 with mode $3.
put() {
  make_folder "$2"
  prepare "$2/$(basename "$1")" "$3" "$here/$1"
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
  sed "s|@MIREL_EXECUTABLE@|$executable|" "$here/$unit_source" >"$unit_text"
  prepare "$1/mirel-apply@.service" 0644 "$unit_text"
}

start_manifest
put bin/mirel "$bin" 0755
put share/man/man1/mirel.1.gz "$man" 0644
put share/bash-completion/completions/mirel "$bash_completions" 0644
put share/zsh/vendor-completions/_mirel "$zsh" 0644
put share/fish/vendor_completions.d/mirel.fish "$fish" 0644
if [ -n "$hook" ]; then
  put_unit "$units"
  put "$rule_source" "$rules" 0644
fi
# Each file in its place, where it replaces an earlier install's; a file
# that was not there before is removed again if a later one fails.
printf '%s' "$placed" | while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || echo "file $path" >>"$undo_log"
  mv -f "$path.mirel-new" "$path"
  printf 'Installed %s\n' "$path"
done
finished=yes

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
