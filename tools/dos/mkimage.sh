#!/bin/sh
# Makes a 1.44 MB FAT12 floppy image holding a copy of a folder, for DOSBox
# to mount as drive C: (imgmount c IMAGE -t floppy).
# Usage: tools/dos/mkimage.sh FOLDER IMAGE
set -eu
folder=$1
image=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
rm -f "$image"
mkfs.fat -C -F 12 -n BOOTPAD "$image" 1440 >/dev/null
cd "$folder"
MTOOLS_NO_VFAT=1 mcopy -s -m -Q -i "$image" ./* ::/
