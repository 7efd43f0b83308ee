// Linked into a copy of bootpad for the fault runs only: when the process
// ends (after the exit sequence, which start-up registered later), writes
// how often each file operation was called to $BOOTPAD_COUNT_FILE, so the
// runner knows which call numbers a fault can hit.
#include <stdio.h>
#include <stdlib.h>

#include "platform/host/hostfs.h"

namespace {

struct CallReport {
    ~CallReport()
    {
        const char *path = getenv("BOOTPAD_COUNT_FILE");
        if (path == nullptr) return;
        FILE *file = fopen(path, "w");
        if (file == nullptr) return;
        static const char *const names[hostfs::OP_COUNT] = {
            "open", "read", "write", "close", "rename", "delete", "attributes", "time"};
        for (int op = 0; op < hostfs::OP_COUNT; op++)
            fprintf(file, "%s %d\n", names[op], hostfs::callCount((hostfs::Operation)op));
        fclose(file);
    }
} report;

}  // namespace
