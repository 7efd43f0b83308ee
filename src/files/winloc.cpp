// Stub: replaced by the Windows locator.
#include "files/files.h"
char windowsDir[81];
void locateWindowsDir(void) {}
