// What the FAT volume's files share: little-endian fields.  Host-only.
#ifndef BOOTPAD_FATVOLUME_INTERNAL_H
#define BOOTPAD_FATVOLUME_INTERNAL_H

#include <stdint.h>

#include "platform/host/fat/volume.h"

namespace fat {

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
