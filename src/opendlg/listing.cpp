// Stub: replaced by the directory listing.
#include "opendlg/opendlg.h"
ListEntry *listingEntries;
int16_t listingCount;
uint16_t listingBytes;
void listDirectory(const char *, int) {}
void addListEntry(int, int, const char *) {}
void sortEntries(ListEntry *, int16_t) {}
void swapEntries(ListEntry *, int16_t, int16_t) {}
void shortenToWidth(char *, int) {}
