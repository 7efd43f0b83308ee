#!/bin/sh
# Makes the damaged disk images bootpad is tried on, each named after what
# is wrong with it, from a freshly formatted floppy (or a small FAT32 or
# partitioned disk) holding CONFIG.SYS and a three-cluster AUTOEXEC.BAT.
# tests/unit/test_fat_damaged.cpp says what bootpad must do with each.
# Usage: tests/images/damaged.sh FOLDER
set -eu
out=$1
mkdir -p "$out"
cd "$out"
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null MTOOLS_LOWER_CASE=0

# patch FILE OFFSET FORMAT VALUE: a little-endian field written in place
# (FORMAT as Python's struct: B, H, I).
patch() {
    python3 - "$@" <<'PY'
import struct, sys
path, at, form, value = sys.argv[1], int(sys.argv[2], 0), sys.argv[3], int(sys.argv[4], 0)
with open(path, 'r+b') as f:
    f.seek(at)
    f.write(struct.pack('<' + form, value))
PY
}

# entry FILE NAME11 [FROM]: the offset of the directory entry of that name.
entry() {
    python3 - "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
at = data.find(sys.argv[2].encode(), int(sys.argv[3]) if len(sys.argv) > 3 else 0)
while at >= 0 and at % 32:
    at = data.find(sys.argv[2].encode(), at + 1)
assert at >= 0, sys.argv[2]
print(at)
PY
}

cluster_of() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
print(struct.unpack_from('<H', data, int(sys.argv[2]) + 26)[0])
PY
}

printf 'files=30\r\n' > config.sys
python3 -c "import sys; sys.stdout.write('rem ' + 'x' * 1092 + '\r\n')" > autoexec.bat

floppy() {
    rm -f "$1"
    mkfs.fat -C -F 12 -n DAMAGED "$1" 1440 >/dev/null
    mcopy -i "$1" config.sys ::CONFIG.SYS
    mcopy -i "$1" autoexec.bat ::AUTOEXEC.BAT
}

floppy base.img

# ---- boot sector fields: NAME, then OFFSET:FORMAT:VALUE for each field
# written (two for the sizes whose 16-bit field sends to a 32-bit one).
while read -r name fields; do
    cp base.img "$name.img"
    for field in $fields; do
        patch "$name.img" "${field%%:*}" "$(echo "$field" | cut -d: -f2)" "${field##*:}"
    done
done <<'TABLE'
bytes-per-sector-0 11:H:0
bytes-per-sector-3 11:H:3
bytes-per-sector-65535 11:H:65535
sectors-per-cluster-0 13:B:0
sectors-per-cluster-3 13:B:3
reserved-sectors-0 14:H:0
fat-count-0 16:B:0
fat-count-255 16:B:255
media-byte-0 21:B:0
total-sectors-0 19:H:0 32:I:0
fat-size-0 22:H:0
fat12-fat-size-wraps 22:H:0 36:I:0x80000000
root-entries-fill-disk 17:H:65535
TABLE
# fat12-fat-size-wraps: two FATs of 2^31 sectors are 2^32, 0 in 32 bits.

# ---- cut short
for cut in mid-fat:2048 mid-root:12000 mid-data:40000; do
    cp base.img "cut-${cut%%:*}.img"
    truncate -s "${cut#*:}" "cut-${cut%%:*}.img"
done
# Longer than its file system: bytes past it are not the volume's.
cp base.img longer-than-fs.img
truncate -s 2000000 longer-than-fs.img

# ---- FAT32 claiming 2^32-1 sectors and a 2 GiB FAT in a 40 MB file
rm -f fat32-claims-4g-sectors.img fat32-fsinfo-free-count-wrong.img
mkfs.fat -C -F 32 -s 1 fat32-fsinfo-free-count-wrong.img 40000 >/dev/null
mcopy -i fat32-fsinfo-free-count-wrong.img config.sys ::CONFIG.SYS
cp fat32-fsinfo-free-count-wrong.img fat32-claims-4g-sectors.img
patch fat32-claims-4g-sectors.img 32 I 0xFFFFFFFF
patch fat32-claims-4g-sectors.img 36 I 0x400000
patch fat32-fsinfo-free-count-wrong.img $((512 + 488)) I 12345

# ---- partitions: a floppy's file system 1 MiB into a disk
partitioned() {  # NAME START-SECTOR SIZE-SECTORS FILE-SIZE
    rm -f "$1"
    truncate -s "$4" "$1"
    dd if=base.img of="$1" bs=512 seek="$2" conv=notrunc status=none
    truncate -s "$4" "$1"
    patch "$1" 510 H 0xAA55
    patch "$1" $((446 + 4)) B 1
    patch "$1" $((446 + 8)) I "$2"
    patch "$1" $((446 + 12)) I "$3"
}
partitioned partition-smaller-than-fs.img 2048 2000 4194304
partitioned partition-size-0.img 2048 0 4194304
partitioned partition-past-end.img 2048 2880 1100000
partitioned partition-larger-than-fs.img 2048 4000 4194304

# ---- chains
root=$((19 * 512))
cp base.img cross-linked-files.img
config=$(entry cross-linked-files.img "CONFIG  SYS" $root)
autoexec=$(entry cross-linked-files.img "AUTOEXECBAT" $root)
patch cross-linked-files.img $((config + 26)) H "$(cluster_of cross-linked-files.img "$autoexec")"

floppy subdir-points-to-parent.img
mmd -i subdir-points-to-parent.img ::DOS ::DOS/SUB
dos=$(entry subdir-points-to-parent.img "DOS        " $root)
dos_cluster=$(cluster_of subdir-points-to-parent.img "$dos")
sub=$(entry subdir-points-to-parent.img "SUB        " $((33 * 512)))
patch subdir-points-to-parent.img $((sub + 26)) H "$dos_cluster"

# LOOP.TXT's last cluster leads back to its first: a chain without end.
floppy looping-chain-elsewhere.img
mcopy -i looping-chain-elsewhere.img autoexec.bat ::LOOP.TXT
loop=$(entry looping-chain-elsewhere.img "LOOP    TXT" $root)
first=$(cluster_of looping-chain-elsewhere.img "$loop")
last=$((first + 2))
python3 - looping-chain-elsewhere.img "$last" "$first" <<'PY'
import sys
path, c, value = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, 'r+b') as f:
    for fat in (512, 512 + 9 * 512):
        at = fat + c + c // 2
        f.seek(at)
        v = int.from_bytes(f.read(2), 'little')
        v = (v & 0x000F) | (value << 4) if c & 1 else (v & 0xF000) | value
        f.seek(at)
        f.write(v.to_bytes(2, 'little'))
PY

# CONFIG.SYS's entry claims 4 GB: more than its one cluster, more than the disk.
cp base.img size-past-its-chain.img
patch size-past-its-chain.img $(( $(entry size-past-its-chain.img "CONFIG  SYS" $root) + 28 )) I 0xFFFFFFFF

# A cluster marked in use that no file holds, in both FATs.
cp base.img lost-cluster.img
patch lost-cluster.img $((512 + 300)) H 0xFFFF
patch lost-cluster.img $((512 + 9 * 512 + 300)) H 0xFFFF
# The second FAT says otherwise about a cluster.
cp base.img fats-differ.img
patch fats-differ.img $((512 + 9 * 512 + 300)) H 0xFFFF

rm -f base.img config.sys autoexec.bat
