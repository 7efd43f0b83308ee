#!/bin/sh
# Starts build/dos/BOOTPAD.EXE in DOSBox (in a window: it needs a display)
# on a fresh image of a drive folder.  Leaving bootpad leaves DOSBox; the
# image stays in the work folder for a look with mdir/mtype.
# Usage: tools/dos/demo.sh DRIVE-FOLDER WORK-FOLDER
set -eu
drive=$(cd "$1" && pwd)
work=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "demo-dos: DOSBox needs a display (DISPLAY is not set)" >&2
    exit 1
fi
rm -rf "$work"
mkdir -p "$work/d"
work=$(cd "$work" && pwd)
cp "$here/build/dos/BOOTPAD.EXE" "$work/d/"
"$here/tools/dos/mkimage.sh" "$drive" "$work/c.img"
cat >"$work/demo.conf" <<CONF
[dosbox]
machine=svga_s3
[cpu]
cycles=max
[autoexec]
mount d "$work/d"
imgmount c "$work/c.img" -t floppy
c:
d:\\bootpad.exe
exit
CONF
echo "Image of the drive: $work/c.img (mdir -i $work/c.img ::/)"
dosbox -conf "$work/demo.conf"
