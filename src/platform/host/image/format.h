// The format of a disk image file, named from its own magic bytes: raw
// sectors (fixed VHDs among them, their footer left alone) or one of the
// formats that emulators make, which bootpad reads and writes through
// QEMU's block layer (qemu-nbd).  Nothing here parses those formats: the
// name is only passed on, so that QEMU never has to guess.  Host-only.
#ifndef BOOTPAD_FAT_FORMAT_H
#define BOOTPAD_FAT_FORMAT_H

#include <stddef.h>
#include <stdint.h>

namespace imageformat {

struct Format {
    const char *qemuName;   // QEMU's driver ("qcow2"); null for raw
    const char *shownName;  // as the user knows it ("qcow2", "VirtualBox VDI")
};

// The format of an image from its first bytes (head, at least 512 of them
// when the file has them) and its last 512 (foot; null when the file is
// shorter than 1024 bytes).  A fixed VHD is raw.
Format detect(const uint8_t *head, size_t headBytes, const uint8_t *foot);

// Whether the 512 bytes at the end of a file are a fixed VHD's footer.
bool fixedVhdFooter(const uint8_t *foot);

}  // namespace imageformat

#endif
