// Fault injection, for tests of what bootpad does when the disk fails.
// Linked into the test binaries and the fault-run copy of bootpad, never
// into the shipped program.
#ifndef BOOTPAD_TEST_FAULTS_H
#define BOOTPAD_TEST_FAULTS_H

#include <string>

#include "platform/host/fs/faulthook.h"

namespace hostfs {

// The n-th call (from 1, counted since reset) of the operation fails with the
// errno value (ENOSPC, EIO, EACCES, EROFS, ...); a write failing midway
// writes half its bytes first.  Calls after it succeed again unless
// failFrom is used.
void failCall(Operation operation, int n, int errnoValue);
// Every call from the n-th on fails.
void failFrom(Operation operation, int n, int errnoValue);
int callCount(Operation operation);
// Free space reported by diskFree, in bytes; negative = the real figure.
void setFreeSpace(long long bytes);
// Reads rules like "write:3:28,close:1:EIO,write:5+:ENOSPC" (operation:n:errno,
// n+ for failFrom; operations open read write close rename delete attributes
// time) and applies them; false with a message in error when one is wrong.
bool parseFaults(const std::string &rules, std::string &error);
// The name of an operation in those rules.
const char *operationName(Operation operation);

}  // namespace hostfs

#endif
