// Disk image files: opening one for bootpad alone, and finding the FAT
// volume in it (an MBR partition, primary or logical, or the whole file for
// floppies and superfloppies; raw images and fixed VHDs).  Host-only.
#ifndef BOOTPAD_FATIMAGE_H
#define BOOTPAD_FATIMAGE_H

#include <stdint.h>

#include <string>

#include "platform/host/fat/volume.h"

namespace fatimage {

// Opens the image for reading and writing under an exclusive OFD lock (the
// kind QEMU takes on its images); -1 with a message when it is read-only,
// held by another program or no file.
int openLocked(const std::string &path, std::string &error);
// The volume's boot sector offset and the bytes it may use (0: to the end):
// partition 0 picks the whole file when it starts with a FAT boot sector,
// else the first FAT partition; N > 0 picks partition N (1-4 primary, 5 on
// logical).  EIO with a message, naming the converter for formats that
// are not raw (qcow2, dynamic VHD, VMDK, VDI).
fat::Result locate(int fd, const std::string &path, int partition, uint64_t &offset, uint64_t &limit,
                   std::string &error);

}  // namespace fatimage

#endif
