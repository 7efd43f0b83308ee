// Open File dialog: the F3 dialog, its three list panes and the reading and
// sorting of directory lists.
#ifndef BOOTPAD_OPENDLG_H
#define BOOTPAD_OPENDLG_H

#include <stdint.h>

#include "files/files.h"
#include "screen/screen.h"

// ---- the dialog (dialog.cpp)

enum {
    FOCUS_FIELD = 0,
    FOCUS_OPEN_FILES = 1,
    FOCUS_DIRECTORIES = 2,
    FOCUS_FILES = 3,
    FOCUS_OPEN_BUTTON = 4,
    FOCUS_CANCEL_BUTTON = 5,
};

int openFileDialog(char *path);

// ---- directory listing and sorting (listing.cpp)

enum {
    LIST_ENTRY_SIZE = 14,
    MAX_LIST_ENTRIES = 4681,
    DIRECTORY_SEARCH_MASK = 0x10,
    FILE_SEARCH_MASK = 0x25,
};

// Where entry index lies in a block of entries.
static inline uint16_t listEntryOffset(int index)
{
    return (uint16_t)(index * LIST_ENTRY_SIZE);
}

// Records read into a far block of room bytes, bytes of them in use.
struct Listing {
    FarBlock entries = 0;
    int16_t count = 0;
    uint16_t bytes = 0;
    uint16_t room = 0;
};

void listDirectory(const char *pattern, int wantFiles);
void addListEntry(int wantFiles, int isDirectory, const char *name);
// Cuts the listing's block to the records it holds (listDirectory does).
void fitListing(void);
// The directories of the current one into the listing and its files of
// "*.*" into files, in one walk.
void listDirectoriesAndFiles(Listing *files);
void sortEntries(FarBlock entries, int16_t count);
void swapEntries(FarBlock entries, int16_t i, int16_t j);
void shortenToWidth(char *text, int width);

// ---- list panes (panes.cpp)

enum { OPEN_FILES_PANE = 0, DIRECTORY_PANE = 1, FILE_PANE = 2 };

struct ListPane {
    double thumbStep;
    double thumbOffset;
    uint8_t thumbRow;
    uint8_t trackBottom;
    uint8_t trackTop;
    uint8_t rightColumn;
    uint8_t topRow;
    uint8_t paneLeft;
    uint8_t paneWidth;
    uint8_t paneHeight;
    int16_t entryCount;
    uint8_t visibleRows;
    uint16_t selectedIndex;
    uint8_t barRow;
    // A far block of entries.
    FarBlock entries;
};

// The Open File dialog's program-wide state, with its start values.
struct OpenDialogState {
    // The field's text outlives the dialog: the next opening shows it.
    char fileNameField[81] = "*.*";
    // The field, as last applied, names one file to open.
    bool fieldHoldsName = false;
    // The listing being read into a far block (listing.cpp); a pane takes
    // the block over.
    Listing listing;
    // The file pane's listing of "*.*", read in the same walk as the
    // directory pane's, for the directory named (taken by fillFilePane).
    Listing filesAhead;
    char filesAheadDirectory[82] = "";
    // Open files, directories, files (panes.cpp).
    ListPane listPanes[3] = {};
};
extern OpenDialogState openDialog;

void setUpPane(int pane);
void fillDirectoryPane(int labelRow, int labelColumn);
void fillFilePane(void);
void resetPane(int pane, int drawBars);
void handlePaneKey(int pane, int key);
void drawSelectionBars(int focusPane);
// The selected entry's name (after its marker), or null.
const char *selectedEntryName(int pane);
// The entry chosen in a pane (null when the pane is empty), and how many
// entries above it read the same: two open files of one name are told
// apart by their order.
const ListEntry *selectedEntry(int pane, int16_t *occurrence);
void freePaneEntries(int pane);

#endif
