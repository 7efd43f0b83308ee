// Where a test build makes file operations fail.  The shipped program links
// nofaults.cpp (nothing ever fails); the test binaries and the fault-run
// copy link tests/fault/faults.cpp instead.  Host-only.
#ifndef BOOTPAD_FAULTHOOK_H
#define BOOTPAD_FAULTHOOK_H

namespace hostfs {

enum Operation {
    OP_OPEN,        // openHandle, createNewHandle
    OP_READ,
    OP_WRITE,
    OP_CLOSE,
    OP_RENAME,      // renameFile, replaceFile
    OP_DELETE,
    OP_ATTRIBUTES,  // setFileAttributes
    OP_TIME,        // setFileTime
    OP_COUNT
};

// Counts a call of the operation; true (errno set) when it is to fail.
bool faultHit(Operation operation);
// Free space diskFree is to report, in bytes; negative = the real figure.
long long faultFreeSpace();
// Forgets the rules and the counts.
void resetFaults();

}  // namespace hostfs

#endif
