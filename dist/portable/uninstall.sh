#!/bin/sh
# Removes what install.sh installed, as its manifest lists it, and nothing
# else: files first, then the folders it made, where they are empty.
set -eu

usage() {
  cat <<'USAGE'
Usage: ./uninstall.sh [--system]

Removes what ./install.sh (with the same option) installed.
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

fail() {
  printf 'uninstall.sh: %s\n' "$1" >&2
  exit 1
}

if [ -n "$system" ]; then
  data=/usr/local/share
  first_root=/usr/local
  second_root=/etc/udev/rules.d
else
  : "${HOME:?HOME is not set}"
  home=${HOME%/}
  data=${XDG_DATA_HOME:-$home/.local/share}
  data=${data%/}
  # install.sh writes under none but plain absolute paths.
  for root in HOME XDG_DATA_HOME; do
    case $root in
      HOME) path=$home ;;
      *) path=$data ;;
    esac
    case $path in
      *[[:cntrl:]]*) fail "$root holds a line break or another control character; nothing is removed" ;;
      *//* | */./* | */../* | */. | */.. | [!/]* | "") fail "$root is not a plain absolute path; nothing is removed" ;;
    esac
  done
  first_root=$home
  second_root=$data
fi
manifest=$data/mirel/install-manifest
if [ ! -f "$manifest" ]; then
  printf 'uninstall.sh: nothing to remove: %s is missing\n' "$manifest" >&2
  exit 1
fi
manifest_header='# Written by mirel install.sh: what uninstall.sh removes, one path a line.'

# Whether $1 is a line that install.sh can have written to the manifest: a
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

# The whole manifest is checked before anything is removed: a line that
# install.sh cannot have written means that the file is not what it seems.
listed=$(cat "$manifest")
files=
folders=
line_number=0
while IFS= read -r line; do
  line_number=$((line_number + 1))
  if [ "$line_number" -eq 1 ]; then
    [ "$line" = "$manifest_header" ] || fail "$manifest was not written by install.sh; nothing is removed"
    continue
  fi
  listable "$line" || fail "$manifest:$line_number: not a path install.sh writes; nothing is removed"
  # The manifest names itself; it is removed after the files it lists.
  [ "$line" != "$manifest" ] || continue
  case $line in
    */) folders="$folders$line
" ;;
    *) files="$files$line
" ;;
  esac
done <<LISTED
$listed
LISTED

# Files, the manifest last; then folders, deepest first. A file is removed
# only from a folder of this user's, so that a folder that has since become
# a link into someone else's is left alone.
printf '%s' "$files" | while IFS= read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then
    folder=$(dirname "$path")
    if [ -O "$folder" ]; then
      rm -f "$path"
      printf 'Removed %s\n' "$path"
    else
      printf 'Kept %s: %s is not your own folder\n' "$path" "$folder"
    fi
  fi
done
rm -f "$manifest"
printf '%s' "$folders" | sort -r | while IFS= read -r folder; do
  if [ -d "$folder" ] && [ ! -L "${folder%/}" ]; then
    rmdir "$folder" 2>/dev/null || true
  fi
done
echo "mirel is uninstalled. A udev rule that 'mirel udev install' wrote stays; 'sudo mirel udev uninstall' before uninstalling removes it."
# Put there by hand after a user install, and then not in the manifest.
hook_rule=/etc/udev/rules.d/70-mirel-apply.rules
if [ -e "$hook_rule" ]; then
  echo "So does the settings hook's rule; 'sudo rm $hook_rule' removes it."
fi
