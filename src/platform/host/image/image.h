// Disk image files: opening one for bootpad alone, naming its format, and
// finding the FAT volume in it (an MBR partition, primary or logical, or
// the whole disk for floppies and superfloppies).  Host-only.
#ifndef BOOTPAD_FATIMAGE_H
#define BOOTPAD_FATIMAGE_H

#include <stdint.h>

#include <string>

#include "platform/host/image/disk.h"
#include "platform/host/image/format.h"
#include "platform/host/fat/volume.h"

namespace fatimage {

// Opens the image file for reading and writing (readOnly: for reading
// alone); -1 with a message when it is read-only or no image file.
int openFile(const std::string &path, std::string &error, bool readOnly = false);
// Takes an exclusive OFD lock on the whole file (the kind QEMU takes on its
// images; readOnly: a shared one); false with a message when another
// program holds it.
bool lockFile(int fd, const std::string &path, std::string &error, bool readOnly = false);
// openFile, then lockFile.
int openLocked(const std::string &path, std::string &error, bool readOnly = false);
// The line for an image another program holds.
std::string inUse(const std::string &path);
// The size of an image file or block device.
uint64_t fileSize(int fd);
// The image's format from its magic bytes.
imageformat::Format formatOf(int fd);
// The volume's boot sector offset and the bytes it may use (0: to the end):
// partition 0 picks the whole disk when it starts with a FAT boot sector,
// else the first FAT partition; N > 0 picks partition N (1-4 primary, 5 on
// logical).  EIO with a message.
fat::Result locate(const fat::Disk &disk, const std::string &path, int partition, uint64_t &offset,
                   uint64_t &limit, std::string &error);

}  // namespace fatimage

#endif
