#!/usr/bin/env bash
# The portable release's install.sh and uninstall.sh, run on the tree the
# tarball holds (made from this build as the release makes it): what a user
# install puts under a stand-in home and prints, that the unit it writes runs
# the executable it installed, that a home whose path systemd could misread
# gets no unit, that installing twice and uninstalling leaves nothing behind,
# and, as root in a private mount namespace with empty stand-ins for
# /usr/local and /etc/udev/rules.d, the same for --system.
#   portable_install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1
build=$2

# The release's own staging, from the source folder it expects.
# shellcheck source=../../scripts/dev.d/release.sh
source "$source_dir/scripts/dev.d/release.sh"
stage="$scratch/mirel-portable"
(cd "$source_dir" && release_stage "$build" "$stage")

# Files (with modes) and folders under $1, relative to it.
tree() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf 'd %p\n' \) -o -printf '%m %p\n' | LC_ALL=C sort -k2)
}

# A user install into a fresh home $1 (created here), without XDG_DATA_HOME;
# its output goes to $scratch/out.
user_install() {
  mkdir -p "$1"
  HOME=$1 PATH=/usr/bin:/bin env -u XDG_DATA_HOME "$stage/install.sh" >"$scratch/out" 2>&1
}

home="$scratch/home"
user_install "$home" || fail "install.sh failed: $(cat "$scratch/out")"
# Listings are in the order of the names, which the build sets (lib.sh).
expect_same "what a user install writes" "$(LC_ALL=C sort -k2 <<EXPECTED
d ./.local
d ./.local/bin
755 ./.local/bin/mirel
d ./.local/share
d ./.local/share/bash-completion
d ./.local/share/bash-completion/completions
644 ./.local/share/bash-completion/completions/mirel
d ./.local/share/fish
d ./.local/share/fish/vendor_completions.d
644 ./.local/share/fish/vendor_completions.d/mirel.fish
d ./.local/share/man
d ./.local/share/man/man1
644 ./.local/share/man/man1/mirel.1.gz
d ./.local/share/mirel
644 ./.local/share/mirel/$MIREL_APPLY_RULE
644 ./.local/share/mirel/install-manifest
d ./.local/share/systemd
d ./.local/share/systemd/user
644 ./.local/share/systemd/user/$MIREL_APPLY_UNIT
d ./.local/share/zsh
d ./.local/share/zsh/site-functions
644 ./.local/share/zsh/site-functions/_mirel
EXPECTED
)" "$(tree "$home")"
expect_same "what a user install says" "\
Installed $home/.local/bin/mirel
Installed $home/.local/share/man/man1/mirel.1.gz
Installed $home/.local/share/bash-completion/completions/mirel
Installed $home/.local/share/zsh/site-functions/_mirel
Installed $home/.local/share/fish/vendor_completions.d/mirel.fish
Installed $home/.local/share/systemd/user/$MIREL_APPLY_UNIT
Installed $home/.local/share/mirel/$MIREL_APPLY_RULE

Add $home/.local/bin to your PATH (for bash: echo 'export PATH=\"\$HOME/.local/bin:\$PATH\"' >> ~/.bashrc).
For zsh completions, add to ~/.zshrc before compinit: fpath=($home/.local/share/zsh/site-functions \$fpath)

mirel can list the mice already; to let you change their settings without
root, install its udev rule once (it goes to /etc/udev/rules.d, which stays
writable on SteamOS, Bazzite and Silverblue too):

  sudo $home/.local/bin/mirel udev install

Then unplug the mouse and plug it in again.

To have the settings you save set again whenever a mouse appears (see
KEEPING SETTINGS in man mirel), also put the hook's udev rule in place once:

  sudo cp $home/.local/share/mirel/$MIREL_APPLY_RULE /etc/udev/rules.d/

To remove mirel: $stage/uninstall.sh" "$(cat "$scratch/out")"

# The unit runs the installed executable, and the rule is the one the
# package installs.
unit="$home/.local/share/systemd/user/$MIREL_APPLY_UNIT"
expect_match "the unit runs the installed mirel" \
  "^ExecStart=/bin/sh -c '.*' $MIREL_APPLY_UNIT_PREFIX %i %E/mirel /sys/class/hidraw $home/.local/bin/mirel\$" "$(cat "$unit")"
grep -q '@MIREL' "$unit" && fail "a placeholder left in the unit"
cmp -s "$home/.local/share/mirel/$MIREL_APPLY_RULE" "$build/dist/$MIREL_APPLY_RULE" ||
  fail "the hook's rule differs from the package's"
version=$("$home/.local/bin/mirel" --version 2>&1) || fail "the installed mirel --version: $version"

# Installing again changes nothing; uninstalling then leaves the empty home.
user_install "$home" || fail "install.sh a second time failed: $(cat "$scratch/out")"
HOME=$home PATH=/usr/bin:/bin "$stage/uninstall.sh" >"$scratch/out" 2>&1 || fail "uninstall.sh failed: $(cat "$scratch/out")"
expect_same "what uninstall.sh leaves" "" "$(tree "$home")"
expect_match "uninstall.sh names what it removed" "^Removed $home/.local/share/systemd/user/$MIREL_APPLY_UNIT\$" \
  "$(cat "$scratch/out")"

# systemd would split this path at the blank: no unit, no rule, and a word why.
odd_home="$scratch/odd home"
user_install "$odd_home" || fail "install.sh into '$odd_home' failed: $(cat "$scratch/out")"
[ -e "$odd_home/.local/share/systemd/user/$MIREL_APPLY_UNIT" ] && fail "a unit was written for '$odd_home'"
[ -e "$odd_home/.local/share/mirel/$MIREL_APPLY_RULE" ] && fail "a hook rule was written for '$odd_home'"
expect_match "why the hook is missing" "^The settings hook is not installed: its systemd unit cannot name $odd_home/.local/bin/mirel,\$" \
  "$(cat "$scratch/out")"
HOME=$odd_home PATH=/usr/bin:/bin "$stage/uninstall.sh" >/dev/null 2>&1 || fail "uninstall.sh from '$odd_home' failed"
expect_same "what uninstall.sh leaves in '$odd_home'" "" "$(tree "$odd_home")"

# A line break in HOME would split each path in the manifest in two, and
# uninstall.sh would take the pieces for paths of its own: install.sh writes
# nothing, and uninstall.sh removes nothing, not even the file that the piece
# before the line break names.
touch "$scratch/victim"
before=$(tree "$scratch")
split_home="$scratch/victim
$scratch/split"
status=0
HOME=$split_home PATH=/usr/bin:/bin env -u XDG_DATA_HOME "$stage/install.sh" >"$scratch/out" 2>&1 || status=$?
expect_same "install.sh with a line break in HOME" "install.sh: HOME holds a line break or another control character; nothing is installed
status 1" "$(cat "$scratch/out"; echo "status $status")"
status=0
HOME=$split_home PATH=/usr/bin:/bin env -u XDG_DATA_HOME "$stage/uninstall.sh" >"$scratch/out" 2>&1 || status=$?
expect_same "uninstall.sh with a line break in HOME" "uninstall.sh: HOME holds a line break or another control character; nothing is removed
status 1" "$(cat "$scratch/out"; echo "status $status")"
expect_same "what a line break in HOME leaves" "$before" "$(tree "$scratch")"

# uninstall.sh removes nothing when a line of the manifest is not a path that
# install.sh writes: each case is a manifest in place of the one a fresh
# install wrote, with @ for the home folder.
# shellcheck disable=SC2016
while IFS='|' read -r what manifest_text message; do
  forged="$scratch/forged"
  rm -rf "$forged"
  user_install "$forged" || fail "install.sh into $forged failed: $(cat "$scratch/out")"
  printf '%s\n' "${manifest_text//@/$forged}" | tr '^' '\n' >"$forged/.local/share/mirel/install-manifest"
  before=$(tree "$scratch")
  status=0
  HOME=$forged PATH=/usr/bin:/bin "$stage/uninstall.sh" >"$scratch/out" 2>&1 || status=$?
  expect_same "uninstall.sh, $what" "uninstall.sh: ${message//@/$forged}
status 1" "$(cat "$scratch/out"; echo "status $status")"
  expect_same "what uninstall.sh leaves, $what" "$before" "$(tree "$scratch")"
done <<'CASES'
a path outside the home|# Written by mirel install.sh: what uninstall.sh removes, one path a line.^@/.local/bin/mirel^@/../victim|@/.local/share/mirel/install-manifest:3: not a path install.sh writes; nothing is removed
a relative path|# Written by mirel install.sh: what uninstall.sh removes, one path a line.^victim|@/.local/share/mirel/install-manifest:2: not a path install.sh writes; nothing is removed
the home folder itself|# Written by mirel install.sh: what uninstall.sh removes, one path a line.^@/|@/.local/share/mirel/install-manifest:2: not a path install.sh writes; nothing is removed
no header|@/.local/bin/mirel|@/.local/share/mirel/install-manifest was not written by install.sh; nothing is removed
CASES
rm -rf "$scratch/forged"

# A failure half-way undoes what the run wrote: with a file where install.sh
# needs a folder, a fresh install leaves the home as it was (and uninstall.sh
# then rightly finds nothing to remove), and a second install leaves the
# first one whole, for uninstall.sh to remove.
blocked="$scratch/blocked"
mkdir -p "$blocked/.local"
touch "$blocked/.local/share"
before=$(tree "$blocked")
status=0
user_install "$blocked" || status=$?
expect_same "install.sh with a file for ~/.local/share" "install.sh: $blocked/.local/share is not a folder
install.sh: what this run wrote is removed again
status 1" "$(cat "$scratch/out"; echo "status $status")"
expect_same "what a failed install leaves" "$before" "$(tree "$blocked")"
rm -rf "$blocked"
user_install "$blocked" || fail "install.sh into $blocked failed: $(cat "$scratch/out")"
zsh_file="$blocked/.local/share/zsh/site-functions/_mirel"
rm "$zsh_file"
mkdir "$zsh_file"
echo "# mine" >"$blocked/.local/bin/mirel"
before=$(tree "$blocked")
status=0
user_install "$blocked" || status=$?
expect_same "install.sh again with a folder for a file" "install.sh: $zsh_file is a folder
install.sh: what this run wrote is removed again
status 1" "$(cat "$scratch/out"; echo "status $status")"
expect_same "what a failed second install leaves" "$before" "$(tree "$blocked")"
expect_same "a failed second install keeps the first one's files" "# mine" "$(cat "$blocked/.local/bin/mirel")"
HOME=$blocked PATH=/usr/bin:/bin "$stage/uninstall.sh" >/dev/null 2>&1 || fail "uninstall.sh after a failed second install failed"
expect_same "what uninstall.sh leaves after a failed second install" "\
d ./.local
d ./.local/share
d ./.local/share/zsh
d ./.local/share/zsh/site-functions
d ./.local/share/zsh/site-functions/_mirel" "$(tree "$blocked")"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: installs by another user, and --system, are not run"
  finish
fi

# install.sh follows a link only to a folder of the user's own: with
# ~/.local/bin a link to another user's folder, writable by all or sticky as
# /tmp is, it writes nothing there, and leaves the home as it was. The user
# and the other are throwaway ids; the stage must be theirs to read.
chmod 0755 "$scratch"
user=54322 other=54321
while read -r mode; do
  home_with_link="$scratch/linked-$mode"
  theirs="$scratch/theirs-$mode"
  mkdir -p "$home_with_link/.local" "$theirs"
  echo "# theirs" >"$theirs/mirel"
  chown -R "$other:$other" "$theirs"
  chmod "$mode" "$theirs"
  ln -s "$theirs" "$home_with_link/.local/bin"
  chown -R -h "$user:$user" "$home_with_link"
  before=$(tree "$home_with_link"; tree "$theirs"; cat "$theirs/mirel")
  status=0
  HOME=$home_with_link PATH=/usr/bin:/bin setpriv --reuid="$user" --regid="$user" --clear-groups \
    env -u XDG_DATA_HOME "$stage/install.sh" >"$scratch/out" 2>&1 || status=$?
  expect_same "install.sh into another user's folder ($mode)" "install.sh: $home_with_link/.local/bin is not your own folder
install.sh: what this run wrote is removed again
status 1" "$(cat "$scratch/out"; echo "status $status")"
  expect_same "what install.sh leaves in another user's folder ($mode)" "$before" \
    "$(tree "$home_with_link"; tree "$theirs"; cat "$theirs/mirel")"
done <<'MODES'
777
1777
MODES

# uninstall.sh removes no file from a folder that has become a link into
# another user's folder since the install.
moved="$scratch/moved"
user_install "$moved" || fail "install.sh into $moved failed: $(cat "$scratch/out")"
rm -r "$moved/.local/bin"
ln -s "$theirs" "$moved/.local/bin"
HOME=$moved PATH=/usr/bin:/bin "$stage/uninstall.sh" >"$scratch/out" 2>&1 || fail "uninstall.sh from $moved failed: $(cat "$scratch/out")"
expect_match "uninstall.sh keeps another user's file" \
  "^Kept $moved/.local/bin/mirel: $moved/.local/bin is not your own folder\$" "$(cat "$scratch/out")"
expect_same "another user's file after uninstall.sh" "# theirs" "$(cat "$theirs/mirel")"

# A link to a folder of the user's own is followed.
own_link="$scratch/own-link"
mkdir -p "$own_link/.local" "$own_link/programs"
ln -s "$own_link/programs" "$own_link/.local/bin"
user_install "$own_link" || fail "install.sh through a link to the user's folder failed: $(cat "$scratch/out")"
[ -x "$own_link/programs/mirel" ] || fail "install.sh did not follow a link to the user's folder"

# --system, as root, with stand-ins for the folders it writes.
if [ ! -d /etc/udev/rules.d ]; then
  echo "no /etc/udev/rules.d to mount over: install.sh --system is not run"
  finish
fi
# shellcheck disable=SC2016
if ! unshare --mount --propagation private -- sh -c '
    set -e
    mount -t tmpfs tmpfs /usr/local
    mount -t tmpfs tmpfs /etc/udev/rules.d
    "$1/install.sh" --system >"$2/system-install" 2>&1
    (cd /usr/local && find . -mindepth 1 \( -type d -printf "d %p\n" \) -o -printf "%m %p\n" | LC_ALL=C sort -k2) >"$2/system-tree"
    (cd /etc/udev/rules.d && find . -mindepth 1 -printf "%m %p\n") >"$2/system-rules"
    sed -n "s/^ExecStart=.* //p" "/usr/local/$MIREL_USER_UNIT_DIR/$MIREL_APPLY_UNIT" >"$2/system-exec"
    "$1/uninstall.sh" --system >"$2/system-uninstall" 2>&1
    find /usr/local /etc/udev/rules.d -mindepth 1 >"$2/system-left"
  ' sh "$stage" "$scratch" 2>"$scratch/unshare"; then
  fail "install.sh --system in a mount namespace: $(cat "$scratch/unshare" "$scratch"/system-install 2>/dev/null)"
  finish
fi
expect_same "what a system install writes under /usr/local" "$(LC_ALL=C sort -k2 <<EXPECTED
d ./bin
755 ./bin/mirel
d ./lib
d ./lib/systemd
d ./$MIREL_USER_UNIT_DIR
644 ./$MIREL_USER_UNIT_DIR/$MIREL_APPLY_UNIT
d ./share
d ./share/bash-completion
d ./share/bash-completion/completions
644 ./share/bash-completion/completions/mirel
d ./share/fish
d ./share/fish/vendor_completions.d
644 ./share/fish/vendor_completions.d/mirel.fish
d ./share/man
d ./share/man/man1
644 ./share/man/man1/mirel.1.gz
d ./share/mirel
644 ./share/mirel/install-manifest
d ./share/zsh
d ./share/zsh/site-functions
644 ./share/zsh/site-functions/_mirel
EXPECTED
)" "$(cat "$scratch/system-tree")"
expect_same "the hook's rule in /etc/udev/rules.d" "644 ./$MIREL_APPLY_RULE" "$(cat "$scratch/system-rules")"
expect_same "what the system unit runs" "/usr/local/bin/mirel" "$(cat "$scratch/system-exec")"
expect_match "a system install names the hook" \
  "^Saved settings are set again whenever a mouse appears: see KEEPING SETTINGS in man mirel.\$" \
  "$(cat "$scratch/system-install")"
expect_same "what uninstall.sh --system leaves" "" "$(cat "$scratch/system-left")"
finish
