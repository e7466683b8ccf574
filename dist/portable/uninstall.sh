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

if [ -n "$system" ]; then
  data=/usr/local/share
else
  : "${HOME:?HOME is not set}"
  data=${XDG_DATA_HOME:-$HOME/.local/share}
fi
manifest=$data/mirel/install-manifest
if [ ! -f "$manifest" ]; then
  printf 'uninstall.sh: nothing to remove: %s is missing\n' "$manifest" >&2
  exit 1
fi

# Files, the manifest last; then folders, deepest first.
grep -v '/$' "$manifest" | grep -vxF "$manifest" | while IFS= read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then
    rm -f "$path"
    printf 'Removed %s\n' "$path"
  fi
done
folders=$(grep '/$' "$manifest" | sort -r || true)
rm -f "$manifest"
printf '%s\n' "$folders" | while IFS= read -r folder; do
  if [ -n "$folder" ] && [ -d "$folder" ]; then
    rmdir "$folder" 2>/dev/null || true
  fi
done
echo "mirel is uninstalled. A udev rule that 'mirel udev install' wrote stays; 'sudo mirel udev uninstall' before uninstalling removes it."
# Put there by hand after a user install, and then not in the manifest.
hook_rule=/etc/udev/rules.d/70-mirel-apply.rules
if [ -e "$hook_rule" ]; then
  echo "So does the settings hook's rule; 'sudo rm $hook_rule' removes it."
fi
