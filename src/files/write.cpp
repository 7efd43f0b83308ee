// Stub: replaced by the writer.
#include "files/files.h"
int writeTextBuffer(const char *, int) { return 0; }
int writeBackCurrentFile(void) { return 1; }
