// Directory listing and sorting.  A listing is read into a far block of
// 14-byte records; the caller resets the listing state first and takes the
// block over after.  The block grows in steps that double it
// and is cut to what the listing holds once at the end: each resize is a
// DOS call that may copy the whole block.
// The records sort as plain byte strings, marker included, so "-TMP" comes
// before "..", capitals before small letters and modified open files (mark
// 4) before the rest.
#include "opendlg/opendlg.h"

#include "platform/platform.h"
#include "platform/text.h"

enum { FIRST_LISTING_ROOM = 64 * LIST_ENTRY_SIZE, MAX_LISTING_ROOM = MAX_LIST_ENTRIES * LIST_ENTRY_SIZE };

// Room for one more record: the block doubled (up to the largest listing),
// or, where memory is short, one record more.
static int makeListingRoom(Listing *l)
{
    // A listing begun afresh has no block, whatever room the last one had.
    if (l->entries == 0) l->room = 0;
    if (l->bytes + LIST_ENTRY_SIZE <= l->room) return 1;
    uint32_t want = l->room < FIRST_LISTING_ROOM / 2 ? (uint32_t)FIRST_LISTING_ROOM : (uint32_t)l->room * 2;
    if (want > MAX_LISTING_ROOM) want = MAX_LISTING_ROOM;
    uint16_t least = (uint16_t)(l->bytes + LIST_ENTRY_SIZE);
    for (uint32_t size = want;; size = least) {
        FarBlock grown = resizeFar(l->entries, (uint16_t)size);
        if (grown != 0) {
            l->entries = grown;
            l->room = (uint16_t)size;
            return 1;
        }
        if (size == least) return 0;
    }
}

static void fit(Listing *l)
{
    if (l->entries == 0 || l->room == l->bytes) return;
    if (l->bytes == 0) {
        releaseFar(l->entries);
        l->entries = 0;
    } else {
        FarBlock cut = resizeFar(l->entries, l->bytes);
        if (cut != 0) l->entries = cut;
    }
    l->room = l->bytes;
}

void fitListing(void)
{
    fit(&openDialog.listing);
}

// An entry that cannot be stored is left out; the listing goes on.
static void append(Listing *l, int isDirectory, const char *name)
{
    if (name[0] == '.' && name[1] == 0) return;
    if (l->count >= MAX_LIST_ENTRIES) return;
    if (!makeListingRoom(l)) return;
    l->count++;
    // The name cut to 12 characters, small letters for a file, and zeros to
    // the end of the record: the loop is per character of a thousand names
    // on a 386, so it tests little.
    ListEntry entry = {};
    entry.marker = ' ';
    char small = isDirectory ? 0 : 'a' - 'A';
    uint16_t i = 0;
    for (; i < sizeof entry.name - 1 && name[i] != 0; i++) {
        char c = name[i];
        if ((uint8_t)(c - 'A') <= 'Z' - 'A') c = (char)(c + small);
        entry.name[i] = c;
    }
    // DOSBox finds a name without an extension with a dot after it ("0.");
    // DOS never ends a name so, and the dot would show and sort it apart.
    if (i > 1 && entry.name[i - 1] == '.' && entry.name[i - 2] != '.') entry.name[i - 1] = 0;
    farCopyIn(l->entries, l->bytes, &entry, LIST_ENTRY_SIZE);
    l->bytes += LIST_ENTRY_SIZE;
}

void addListEntry(int wantFiles, int isDirectory, const char *name)
{
    if (wantFiles == 0 && isDirectory == 0) return;
    append(&openDialog.listing, isDirectory, name);
}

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

// The directories into the listing and every file of "*.*" into files, in
// one walk: each find is a DOS call, and a folder of many files is walked
// once.  The walk finds what the two walks by their own masks find: system
// files but no system directories, nothing hidden.
void listDirectoriesAndFiles(Listing *files)
{
    FindRecord record;
    if (findFirst("*.*", FILE_SEARCH_MASK | DIRECTORY_SEARCH_MASK, &record) == 0) {
        do {
            int isDirectory = record.attribute & ATTR_DIRECTORY;
            if (!isDirectory)
                append(files, 0, record.name);
            else if (!(record.attribute & ATTR_SYSTEM))
                append(&openDialog.listing, isDirectory, record.name);
        } while (findNext(&record) == 0);
    }
    fitListing();
    fit(files);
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
