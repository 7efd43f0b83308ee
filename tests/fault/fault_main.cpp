// Linked into the fault-run copy of bootpad (bootpad-fault) only.  Before
// main, applies the rules in $BOOTPAD_FAULTS (see fault/faults.h); when the
// process ends (after the exit sequence), writes how often each file
// operation was called to $BOOTPAD_COUNT_FILE, so the runner knows which call
// numbers a fault can hit.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fault/faults.h"

namespace {

struct FaultRun {
    FaultRun()
    {
        const char *rules = getenv("BOOTPAD_FAULTS");
        if (rules == nullptr) return;
        std::string error;
        if (!hostfs::parseFaults(rules, error)) {
            fprintf(stderr, "bootpad: BOOTPAD_FAULTS: %s\n", error.c_str());
            exit(1);
        }
    }
    ~FaultRun()
    {
        const char *path = getenv("BOOTPAD_COUNT_FILE");
        if (path == nullptr) return;
        FILE *file = fopen(path, "w");
        if (file == nullptr) return;
        for (int op = 0; op < hostfs::OP_COUNT; op++)
            fprintf(file, "%s %d\n", hostfs::operationName((hostfs::Operation)op),
                    hostfs::callCount((hostfs::Operation)op));
        fclose(file);
    }
} faultRun;

}  // namespace
