// Stub: replaced by the open-file table.
#include "files/files.h"
OpenFileRecord *openFileTable;
uint16_t openFileCount;
int16_t currentRecord = NO_RECORD;
uint8_t currentFileIndex;
uint16_t snapshotCounter;
int registerCurrentFile(void) { return 1; }
int walkOpenFiles(int, const char *, char *) { return 0; }
void setHiddenAttribute(const char *, int) {}
int currentFileModified(void) { return 0; }
void resetOpenFileState(void) { openFileTable = 0; openFileCount = 0; currentRecord = NO_RECORD; currentFileIndex = 0; snapshotCounter = 0; }
