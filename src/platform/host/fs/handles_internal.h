// The table of handles on host files, shared by opening them
// (handles_open.cpp) and the rest (handles.cpp).  Host-only.
#ifndef BOOTPAD_HANDLES_INTERNAL_H
#define BOOTPAD_HANDLES_INTERNAL_H

namespace hostfs {

enum { HANDLE_BASE = 5, HANDLE_COUNT = 32 };

struct Handle {
    int fd = -1;
    int held = -1;      // the held file it was opened on, or -1
    bool wrote = false;
    // A snapshot is made durable later, by commitFile, before the file it
    // copies is first written over: no wait for the disk on every open.
    bool syncOnClose = true;
};

extern Handle handles[HANDLE_COUNT];

}  // namespace hostfs

#endif
