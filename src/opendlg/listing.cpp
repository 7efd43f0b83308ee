// Directory listing and sorting.  One listing at a time is read into a
// far block of 14-byte records; the caller resets the listing state first
// and takes the block over after.  The block grows in steps that double it
// and is cut to what the listing holds once at the end: each resize is a
// DOS call that may copy the whole block.
// The records sort as plain byte strings, marker included, so "-TMP" comes
// before "..", capitals before small letters and modified open files (mark
// 4) before the rest.
#include "opendlg/opendlg.h"

#include "platform/platform.h"
#include "platform/text.h"

void listDirectory(const char *pattern, int wantFiles)
{
    FindRecord record;
    int mask = wantFiles == 1 ? FILE_SEARCH_MASK : DIRECTORY_SEARCH_MASK;
    if (findFirst(pattern, mask, &record) != 0) return;
    do {
        addListEntry(wantFiles, record.attribute & ATTR_DIRECTORY, record.name);
    } while (findNext(&record) == 0);
    fitListing();
}

enum { FIRST_LISTING_ROOM = 64 * LIST_ENTRY_SIZE, MAX_LISTING_ROOM = MAX_LIST_ENTRIES * LIST_ENTRY_SIZE };

// Room for one more record: the block doubled (up to the largest listing),
// or, where memory is short, one record more.
static int makeListingRoom(void)
{
    // A listing begun afresh has no block, whatever room the last one had.
    if (openDialog.listingEntries == 0) openDialog.listingRoom = 0;
    if (openDialog.listingBytes + LIST_ENTRY_SIZE <= openDialog.listingRoom) return 1;
    uint32_t want = openDialog.listingRoom < FIRST_LISTING_ROOM / 2 ? (uint32_t)FIRST_LISTING_ROOM
                                                                   : (uint32_t)openDialog.listingRoom * 2;
    if (want > MAX_LISTING_ROOM) want = MAX_LISTING_ROOM;
    uint16_t least = (uint16_t)(openDialog.listingBytes + LIST_ENTRY_SIZE);
    for (uint32_t size = want;; size = least) {
        FarBlock grown = resizeFar(openDialog.listingEntries, (uint16_t)size);
        if (grown != 0) {
            openDialog.listingEntries = grown;
            openDialog.listingRoom = (uint16_t)size;
            return 1;
        }
        if (size == least) return 0;
    }
}

void fitListing(void)
{
    if (openDialog.listingEntries == 0 || openDialog.listingRoom == openDialog.listingBytes) return;
    if (openDialog.listingBytes == 0) {
        releaseFar(openDialog.listingEntries);
        openDialog.listingEntries = 0;
    } else {
        FarBlock cut = resizeFar(openDialog.listingEntries, openDialog.listingBytes);
        if (cut != 0) openDialog.listingEntries = cut;
    }
    openDialog.listingRoom = openDialog.listingBytes;
}

// An entry that cannot be stored is left out; the listing goes on.
void addListEntry(int wantFiles, int isDirectory, const char *name)
{
    if (wantFiles == 0 && isDirectory == 0) return;
    if (name[0] == '.' && name[1] == 0) return;
    if (openDialog.listingCount >= MAX_LIST_ENTRIES) return;
    if (!makeListingRoom()) return;
    FarBlock grown = openDialog.listingEntries;
    openDialog.listingCount++;
    ListEntry entry;
    fillBytes(&entry, 0, LIST_ENTRY_SIZE);
    entry.marker = ' ';
    copyTextLimited(entry.name, name, (uint16_t)sizeof entry.name);
    if (isDirectory == 0) toLowerCase(entry.name);
    farCopyIn(grown, openDialog.listingBytes, &entry, LIST_ENTRY_SIZE);
    openDialog.listingBytes += LIST_ENTRY_SIZE;
}

void swapEntries(FarBlock entries, int16_t i, int16_t j)
{
    if (i == j) return;
    farSwap(entries, listEntryOffset(i), listEntryOffset(j), LIST_ENTRY_SIZE);
}

// Records are zero past their text, so whole records compared as bytes
// sort as their texts do.
void sortEntries(FarBlock entries, int16_t count)
{
    if (entries == 0 || count < 2) return;
    farSortRecords(entries, (uint16_t)count, LIST_ENTRY_SIZE);
}

// Keeps the start of the text and puts "..." in its last three places.
void shortenToWidth(char *text, int width)
{
    if (width < 0 || textLength(text) <= width) return;
    for (int i = width - 3; i < width; i++)
        if (i >= 0) text[i] = '.';
    text[width] = 0;
}
