#!/bin/sh
# The README's Install block as a new user runs it, from a clean clone of
# this tree's last commit: make as an ordinary user, sudo make install (into
# a staging root here), make deb as the user again, sudo make uninstall with
# the same PREFIX and DESTDIR.  Run as root, it makes a user of its own for
# the user's steps (and removes it again); run as a user, it asks sudo.
# Usage: tests/package/clean_clone.sh   (make check-install)
set -eu
source=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-4}
work=$(mktemp -d /tmp/bootpad-clone-XXXXXX)
made_user=""
cleanup() {
    rm -rf "$work"
    if [ -n "$made_user" ]; then userdel -r "$made_user" 2>/dev/null || true; fi
}
trap cleanup EXIT
fail() {
    echo "check-install: $*" >&2
    exit 1
}
chmod 755 "$work"
git clone -q "$source" "$work/bootpad"
if [ "$(id -u)" = 0 ]; then
    user=bootpad-check-$$
    useradd -m "$user" || fail "cannot make the user $user"
    made_user=$user
    chown -R "$user:" "$work/bootpad"
    as_user() { runuser -u "$user" -- "$@"; }
    as_root() { "$@"; }
else
    as_user() { "$@"; }
    as_root() { sudo "$@"; }
fi
cd "$work/bootpad"
stage=$work/stage
echo "check-install: make"
as_user make JOBS="$jobs" >"$work/make.log" 2>&1 || { tail -20 "$work/make.log"; fail "make failed"; }
echo "check-install: sudo make install"
as_root make JOBS="$jobs" install PREFIX=/usr DESTDIR="$stage" >"$work/install.log" 2>&1 ||
    { tail -20 "$work/install.log"; fail "make install failed"; }
[ -x "$stage/usr/bin/bootpad" ] || fail "no $stage/usr/bin/bootpad"
left=$(find build ! -user "$(stat -c %U .)" | head -5)
[ -z "$left" ] || fail "make install left files of another owner in build/: $left"
echo "check-install: make deb"
as_user make JOBS="$jobs" deb >"$work/deb.log" 2>&1 || { tail -20 "$work/deb.log"; fail "make deb failed"; }
ls build/bootpad_*.deb >/dev/null || fail "no build/bootpad_*.deb"
echo "check-install: sudo make uninstall"
as_root make uninstall PREFIX=/usr DESTDIR="$stage" >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log"; fail "make uninstall failed"; }
left=$(find "$stage" -mindepth 1)
[ -z "$left" ] || fail "make uninstall left: $left"
echo "check-install: passed"
