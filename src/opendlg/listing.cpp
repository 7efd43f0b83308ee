// Directory listing and sorting.  One listing at a time is read into a
// far block of 14-byte records that grows by one record per kept entry; the
// caller resets the listing state first and takes the block over after.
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
}

// An entry that cannot be stored is left out; the listing goes on.
void addListEntry(int wantFiles, int isDirectory, const char *name)
{
    if (wantFiles == 0 && isDirectory == 0) return;
    if (name[0] == '.' && name[1] == 0) return;
    if (openDialog.listingCount >= MAX_LIST_ENTRIES) return;
    FarBlock grown = resizeFar(openDialog.listingEntries,
                               (uint16_t)(openDialog.listingBytes + LIST_ENTRY_SIZE));
    if (grown == 0) return;
    openDialog.listingEntries = grown;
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
    ListEntry held;
    farCopyOut(&held, entries, listEntryOffset(i), LIST_ENTRY_SIZE);
    farMove(entries, listEntryOffset(i), listEntryOffset(j), LIST_ENTRY_SIZE);
    farCopyIn(entries, listEntryOffset(j), &held, LIST_ENTRY_SIZE);
}

// Quicksort around the middle record, which waits at the left end while two
// indexes close in from both sides and swap only the records on the wrong
// side (a third of the swaps a single-index partition makes: each swap is
// three far copies).  Records equal to the pivot stop both scans, so a block
// of equal names still halves.  The smaller side recurses and the larger one
// loops, which keeps the stack to a few frames on DOS whatever the order.
static void sortRange(FarBlock entries, int left, int right)
{
    while (left < right) {
        swapEntries(entries, (int16_t)left, (int16_t)((left + right) / 2));
        uint16_t pivot = listEntryOffset(left);
        int i = left, j = right + 1;
        for (;;) {
            do i++;
            while (i <= right && farCompareText(entries, listEntryOffset(i), pivot) < 0);
            do j--;
            while (farCompareText(entries, listEntryOffset(j), pivot) > 0);
            if (i >= j) break;
            swapEntries(entries, (int16_t)i, (int16_t)j);
        }
        swapEntries(entries, (int16_t)left, (int16_t)j);
        if (j - left < right - j) {
            sortRange(entries, left, j - 1);
            left = j + 1;
        } else {
            sortRange(entries, j + 1, right);
            right = j - 1;
        }
    }
}

void sortEntries(FarBlock entries, int16_t count)
{
    if (entries == 0 || count < 2) return;
    sortRange(entries, 0, count - 1);
}

// Keeps the start of the text and puts "..." in its last three places.
void shortenToWidth(char *text, int width)
{
    if (width < 0 || textLength(text) <= width) return;
    for (int i = width - 3; i < width; i++)
        if (i >= 0) text[i] = '.';
    text[width] = 0;
}
