// Open File dialog: the F3 dialog, its three list panes and the reading and
// sorting of directory lists.
#ifndef BOOTPAD_OPENDLG_H
#define BOOTPAD_OPENDLG_H

#include <stdint.h>

#include "files/files.h"
#include "platform/platform.h"

// ---- the dialog (dialog.cpp)

enum {
    FOCUS_FIELD = 0,
    FOCUS_OPEN_FILES = 1,
    FOCUS_DIRECTORIES = 2,
    FOCUS_FILES = 3,
    FOCUS_OPEN_BUTTON = 4,
    FOCUS_CANCEL_BUTTON = 5,
};

extern char fileNameField[81];
extern int16_t fieldHoldsName;

int openFileDialog(char *path);
int editFileField(char *path, int row, int column);
void resetDialogFieldState(void);

// ---- directory listing and sorting (listing.cpp)

enum {
    LIST_ENTRY_SIZE = 14,
    MAX_LIST_ENTRIES = 4681,
    DIRECTORY_SEARCH_MASK = 0x10,
    FILE_SEARCH_MASK = 0x25,
};

extern FarBlock listingEntries;
extern int16_t listingCount;
extern uint16_t listingBytes;

void listDirectory(const char *pattern, int wantFiles);
void addListEntry(int wantFiles, int isDirectory, const char *name);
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
    FarBlock entries;
};

extern ListPane listPanes[3];

void setUpPane(int pane);
void fillDirectoryPane(int labelRow, int labelColumn);
void fillFilePane(void);
void drawPaneEntries(int pane, int first);
void resetPane(int pane, int drawBars);
void handlePaneKey(int pane, int key);
void drawSelectionBars(int focusPane);
// The selected entry's name (after its marker), or null.
const char *selectedEntryName(int pane);
void freePaneEntries(int pane);
void recolourCells(int row, int firstColumn, int endColumn, uint8_t attribute);
void computeThumbStep(int pane);
void thumbToTop(int pane);
void thumbToBottom(int pane);
void stepThumb(int up, int pane);
void drawThumb(int pane);
void drawScrollArrow(int up, int pane);
void drawScrollBar(int pane);
void resetPaneState(void);

#endif
