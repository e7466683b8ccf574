#!/bin/sh
# Runs the bash script in file $2 as user and group ids $3 (UID:GID) and user
# name $5 in the Debian root $1, with the environment words after $5, as
# lib.sh's dev_run_in_root says; /usr is read-only when $4 is not empty. Run
# as root, in a private mount namespace of its own (unshare --mount), so that
# what it mounts goes with it.
set -e
target=$1 script=$2 ids=$3 read_only=$4 user=$5
shift 5
mount -t proc proc "$target/proc"
mount -t sysfs -o ro sysfs "$target/sys"
mount --rbind /dev "$target/dev"
mount -t tmpfs tmpfs "$target/tmp"
# The script goes where nothing of it outlives the namespace, under a name
# that check-portable's lists of files leave out.
cp "$script" "$target/tmp/mirel-check-script.sh"
chmod 0644 "$target/tmp/mirel-check-script.sh"
if [ -n "$read_only" ]; then
  mount --bind "$target/usr" "$target/usr"
  mount -o remount,bind,ro "$target/usr"
fi
exec chroot --userspec="$ids" --groups="${ids#*:}" "$target" env -i HOME="/home/$user" USER="$user" \
  LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 TERM=dumb "$@" \
  bash /tmp/mirel-check-script.sh
