// Image formats by their magic bytes: see format.h.
#include "platform/host/image/format.h"

#include <string.h>

namespace imageformat {

namespace {

uint32_t be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

bool starts(const uint8_t *head, size_t headBytes, size_t at, const char *magic)
{
    size_t n = strlen(magic);
    return headBytes >= at + n && memcmp(head + at, magic, n) == 0;
}

// The VHD disk types: 2 fixed, 3 dynamic, 4 differencing.
enum { VHD_FIXED = 2 };

}  // namespace

bool fixedVhdFooter(const uint8_t *foot)
{
    return foot && memcmp(foot, "conectix", 8) == 0 && be32(foot + 60) == VHD_FIXED;
}

Format detect(const uint8_t *head, size_t headBytes, const uint8_t *foot)
{
    if (starts(head, headBytes, 0, "QFI\xfb")) return {"qcow2", "qcow2"};
    // Monolithic sparse, ESX sparse, and the text descriptor that names
    // its extents.
    if (starts(head, headBytes, 0, "KDMV") || starts(head, headBytes, 0, "COWD") ||
        starts(head, headBytes, 0, "# Disk DescriptorFile"))
        return {"vmdk", "VMDK"};
    if (starts(head, headBytes, 64, "\x7f\x10\xda\xbe")) return {"vdi", "VirtualBox VDI"};
    if (starts(head, headBytes, 0, "vhdxfile")) return {"vhdx", "VHDX"};
    // A dynamic or differencing VHD starts with a copy of its footer; a
    // fixed one is raw sectors with the footer after them.
    if (starts(head, headBytes, 0, "conectix")) return {"vpc", "dynamic VHD"};
    if (foot && memcmp(foot, "conectix", 8) == 0 && !fixedVhdFooter(foot)) return {"vpc", "dynamic VHD"};
    return {nullptr, "raw"};
}

}  // namespace imageformat
