// What the image drive's files share: the mounted volume, the handle
// table, the cached listing and the lookups on it.  Host-only.
#ifndef BOOTPAD_FATDRIVE_INTERNAL_H
#define BOOTPAD_FATDRIVE_INTERNAL_H

#include <errno.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/image/disk.h"
#include "platform/host/fat/drive.h"
#include "platform/host/fat/volume.h"

// A file another program changed since bootpad last saw it.  mingw-w64's
// errno.h has no ESTALE: the Windows build takes Linux's number.
#ifndef ESTALE
#define ESTALE 116
#endif

namespace fatdrive {

struct Handle {
    bool used = false;
    fat::Entry entry;
    int mode = HANDLE_READ;
    std::vector<uint32_t> clusters;
    uint64_t position = 0;
    bool loaded = false;   // data holds the contents
    std::string data;
    bool changed = false;  // data is to replace the file at close
    bool full = false;     // a write ran out of room
    bool stamped = false;  // setFileTime gave the date and time
    uint16_t date = 0, time = 0;
};

// The image drive's state, with its start values: the image's bytes (a
// raw file or a served format), its path, the volume on it and the handle
// table.
struct DriveState {
    fat::Disk disk;
    std::string image;
    fat::Volume volume;
    Handle handles[HANDLE_LIMIT];
};
extern DriveState drive;

// Bytes grown (zero-filled) to size; false (ENOMEM) when memory runs out,
// told like any failed write, never thrown.
bool reserve(std::string &data, uint64_t size);

// What bootpad last read or wrote of a file: false when its entry has
// moved since (another program wrote it), true when it has not or bootpad
// never looked.  forgetSeen drops the record of a name that changes hands.
void noteSeen(const fat::Entry &e);
bool seenAsNow(const fat::Entry &e);
void forgetSeen(uint32_t dir, const uint8_t name[11]);

// Drops the cached listing: called before any change to the image.
void changed();
const std::vector<fat::Entry> *listing(uint32_t dir);
// 0, ENOENT or EIO.
fat::Result lookup(uint32_t dir, const std::string &name, fat::Entry &out);
uint32_t dirOf(const fat::Entry &e);
// The directory holding the path's last component; ENOTDIR (path not
// found) when a folder on the way is missing.
fat::Result parentDir(const Parts &path, uint32_t &dir);
// The entry a path names: 0, ENOENT (the file), ENOTDIR (a folder on the
// way), EIO.  The root has no entry: isRoot.
fat::Result find(const Parts &path, fat::Entry &out, bool &isRoot);
int dosError(int e);
// Whether the handle's entry still stands where it was opened.
bool stillThere(const Handle &h);
Handle *handleNumber(int handle);
// The volume as the image holds it now; EIO when it is no longer usable.
fat::Result current();
// The platform's edge, where a failure is -1 and errno: true when r is one,
// errno then set to it.
inline bool failed(fat::Result r)
{
    if (r) errno = r;
    return r != 0;
}

}  // namespace fatdrive

#endif
