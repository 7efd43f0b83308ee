#!/bin/sh
# Prints the screen build/bootpad draws on a copy of the sample drive, as
# text: the block at the top of the README comes from here.
# Usage: tools/screenshot.sh [KEY...]   (tmux key names sent first, e.g. F2)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$here/examples/drive-c" "$work/c"
tmux -S "$work/tmux" -f /dev/null new-session -d -x 80 -y 25 -c "$work/c" \
    "TERM=tmux-256color LANG=C.UTF-8 '$here/build/bootpad'; sleep 10"
sleep 1
for key in "$@"; do
    tmux -S "$work/tmux" send-keys "$key"
    sleep 0.3
done
tmux -S "$work/tmux" capture-pane -p
tmux -S "$work/tmux" send-keys M-q
sleep 0.3
