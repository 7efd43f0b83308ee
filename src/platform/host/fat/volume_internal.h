// What the FAT volume's files share: the on-disk fields by their offsets,
// little-endian reads and writes.  Host-only.
#ifndef BOOTPAD_FATVOLUME_INTERNAL_H
#define BOOTPAD_FATVOLUME_INTERNAL_H

#include <stdint.h>

#include "platform/host/fat/volume.h"

namespace fat {

// The boot sector: its BIOS parameter block, FAT32's extension of it.
enum BootField {
    BOOT_JUMP = 0,
    BOOT_BYTES_PER_SECTOR = 11,   // 16 bits
    BOOT_SECTORS_PER_CLUSTER = 13,
    BOOT_RESERVED_SECTORS = 14,   // 16 bits
    BOOT_FAT_COUNT = 16,
    BOOT_ROOT_ENTRIES = 17,       // 16 bits; 0 on FAT32
    BOOT_TOTAL_SECTORS_16 = 19,   // 0: the 32-bit field holds it
    BOOT_MEDIA = 21,
    BOOT_FAT_SECTORS_16 = 22,     // 0: FAT32's 32-bit field holds it
    BOOT_TOTAL_SECTORS_32 = 32,
    BOOT_FAT_SECTORS_32 = 36,
    BOOT_ROOT_CLUSTER = 44,
    BOOT_FSINFO_SECTOR = 48,      // 16 bits
    BOOT_SIGNATURE = 510,         // 55h AAh
};

// FAT32's FSInfo sector: the free-cluster count and the next-free hint.
enum FsInfoField {
    FSINFO_LEAD_SIGNATURE = 0,     // 41615252h
    FSINFO_STRUCT_SIGNATURE = 484, // 61417272h
    FSINFO_FREE_COUNT = 488,
    FSINFO_NEXT_FREE = 492,
    FSINFO_TRAIL_SIGNATURE = 508,  // AA550000h
};

inline uint16_t le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

inline uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

inline void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

}  // namespace fat

#endif
