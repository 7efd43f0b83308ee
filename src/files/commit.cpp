// Stub: replaced by the exit-time commit.
#include "files/files.h"
void commitRecord(int, OpenFileRecord *) {}
