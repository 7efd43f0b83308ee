// The bytes of a disk image, whatever its format: a raw file (fixed VHDs
// among them) read and written in place, or an image of an emulator's
// format (qcow2, VDI, VMDK, dynamic VHD, VHDX) that QEMU's block layer
// serves through qemu-nbd.  The FAT layer above reads, writes and syncs
// through this alone and never knows which.  Host-only.
#ifndef BOOTPAD_FAT_DISK_H
#define BOOTPAD_FAT_DISK_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <string>

#include "platform/host/image/nbd.h"
#include "platform/host/fat/volume.h"

namespace fat {

struct Disk {
    int fd = -1;                     // a raw image file, under bootpad's lock
    nbdimage::Connection served;     // any other format
    uint64_t bytes = 0;              // the disk's size

    // Opens the image for bootpad alone: a raw file under an exclusive OFD
    // lock (the kind QEMU takes on its images), another format through
    // qemu-nbd, which takes QEMU's own lock.  false with a one-line message
    // when it is read-only, held by another program, no image or a format
    // that cannot be opened here.
    // readOnly: for reading alone, under a shared lock (a served image is
    // opened as for an edit: qemu-nbd takes QEMU's own lock).
    bool open(const std::string &path, std::string &error, bool readOnly = false);
    bool isOpen() const { return fd >= 0 || served.nbd; }
    // Whole reads (a raw file reads as zeros past its end) and writes.
    Result read(uint64_t at, void *buffer, size_t count) const;
    Result write(uint64_t at, const void *buffer, size_t count);
    // What was written made durable: fdatasync, or an NBD flush.
    Result sync();
    // The image file's modification and change times, to tell a write by
    // another program (mtools takes no lock); stand still on a served
    // image, which QEMU's lock keeps to bootpad.
    void times(struct timespec &modified, struct timespec &changed) const;
    // Lets the image go: a served one is flushed and its qemu-nbd ended.
    void close();
};

}  // namespace fat

#endif
