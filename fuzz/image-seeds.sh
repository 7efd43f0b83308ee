#!/bin/sh
# Writes the seeds of fuzz_image into fuzz/corpus/image from images mkfs.fat
# makes (FAT12 floppies, a FAT16 and a FAT32 disk, each holding CONFIG.SYS
# and AUTOEXEC.BAT) and from two damaged ones of tests/images/damaged.sh.
# Usage: fuzz/image-seeds.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null MTOOLS_LOWER_CASE=0
cd "$work"
printf 'DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n' > config.sys
printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' > autoexec.bat
make() {  # NAME MKFS-OPTIONS KB
    mkfs.fat -C $2 "$1.img" "$3" >/dev/null
    mcopy -i "$1.img" config.sys ::CONFIG.SYS
    mcopy -i "$1.img" autoexec.bat ::AUTOEXEC.BAT
}
make fat12-floppy "-F 12" 1440
make fat12-360k "-F 12" 360
make fat16-16m "-F 16" 16384
make fat32-40m "-F 32 -s 1" 40000
"$root/tests/images/damaged.sh" damaged >/dev/null
cp damaged/cross-linked-files.img cross-linked.img
cp damaged/looping-chain-elsewhere.img looping.img
mkdir -p "$root/fuzz/corpus/image"
# SIZE-INDEX OPERATIONS: the seed is the boot sector, 1 KB of FAT, and the
# root with 2 KB after it, read from where the boot sector says they lie.
for seed in fat12-floppy:0:31 fat12-360k:1:7 fat16-16m:5:63 fat32-40m:6:95 cross-linked:0:1 looping:0:3; do
    name=${seed%%:*}
    rest=${seed#*:}
    python3 - "$name.img" "${rest%%:*}" "${rest#*:}" "$root/fuzz/corpus/image/$name" <<'PY'
import struct, sys
path, size, ops, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
d = open(path, 'rb').read()
bps, spc, res, fats, roots = struct.unpack_from('<HBHBH', d, 11)
fs = struct.unpack_from('<H', d, 22)[0] or struct.unpack_from('<I', d, 36)[0]
root = (res + fats * fs) * bps
length = roots * 32 + 2048
if roots == 0:
    root += (struct.unpack_from('<I', d, 44)[0] - 2) * spc * bps
    length = 4096
fat = d[res * bps:res * bps + 1024]
open(out, 'wb').write(bytes([size, ops]) + d[:512] + struct.pack('<H', len(fat)) + fat + d[root:root + length])
PY
done
