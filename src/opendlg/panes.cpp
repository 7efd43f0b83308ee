// The three list panes of the Open File dialog: open files, subdirectories
// and matching files.  Each pane owns its block of entries while the dialog
// is open.  Moving the bar inside the shown rows only recolours two rows;
// the inside is redrawn (and sorted) only when the list scrolls.  The thumb
// is kept as a fraction of a row, counted back from the last track row, so
// that it moves by whole rows only when the fraction crosses one.
#include "opendlg/opendlg.h"

#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

static void drawPaneEntries(int pane, int first);

enum {
    ARROW_UP = 0x18,
    ARROW_DOWN = 0x19,
    TRACK = 0xB1,
    THUMB = 0xDB,
    THUMB_ATTRIBUTE = 0,
};

static void filePattern(char *pattern);

// A file listing read ahead and not taken is given back.
static void dropFilesAhead(void)
{
    releaseFar(openDialog.filesAhead.entries);
    openDialog.filesAhead = Listing();
}

static void startListing(void)
{
    openDialog.listing = Listing();
}

// The pane takes the block over, sorted once; the listing forgets it.
static void takeListing(ListPane *p)
{
    p->entryCount = openDialog.listing.count;
    p->entries = openDialog.listing.entries;
    sortEntries(p->entries, p->entryCount);
    startListing();
}

void freePaneEntries(int pane)
{
    releaseFar(openDialog.listPanes[pane].entries);
    openDialog.listPanes[pane].entries = 0;
}

void setUpPane(int pane)
{
    ListPane *p = &openDialog.listPanes[pane];
    int bottom = p->topRow + p->paneHeight - 1;
    int right = p->rightColumn;
    if (pane == OPEN_FILES_PANE) {
        writeString("Files Open:", display.dialogTextAttribute, p->topRow - 1, p->paneLeft);
        freePaneEntries(pane);
        p->entryCount = 0;
        uint16_t bytes = (uint16_t)(fileSet.openFileCount * LIST_ENTRY_SIZE);
        FarBlock block = fileSet.openFileCount > 0 ? allocateFar(bytes) : 0;
        if (block != 0) {
            walkOpenFiles(WALK_LIST_NAMES, (const char *)&block, 0);
            p->entries = block;
            p->entryCount = (int16_t)fileSet.openFileCount;
            sortEntries(p->entries, p->entryCount);
        }
        drawPaneEntries(pane, 0);
    } else if (pane == DIRECTORY_PANE) {
        fillDirectoryPane(p->topRow - 1, p->paneLeft);
    } else {
        fillFilePane();
    }
    drawBoxLines(p->topRow, p->paneLeft, bottom, right, display.dialogTextAttribute, &thinLines);
}

void fillDirectoryPane(int labelRow, int labelColumn)
{
    ListPane *p = &openDialog.listPanes[DIRECTORY_PANE];
    char path[82];
    if (getCurrentDir(path, 81) != 0) path[0] = 0;
    for (int i = 0; i < p->paneWidth; i++)
        putCellAt(labelRow, labelColumn + i, ' ', display.dialogTextAttribute);
    shortenToWidth(path, p->paneWidth);
    writeString(path, display.dialogTextAttribute, labelRow, labelColumn);
    startListing();
    freePaneEntries(DIRECTORY_PANE);
    dropFilesAhead();
    char pattern[82];
    filePattern(pattern);
    // The file pane, filled next, lists every file: one walk reads both.
    if (compareText(pattern, "*.*") == 0 && getCurrentDir(openDialog.filesAheadDirectory, 81) == 0)
        listDirectoriesAndFiles(&openDialog.filesAhead);
    else
        listDirectory("*.*", 0);
    takeListing(p);
    drawPaneEntries(DIRECTORY_PANE, 0);
}

// A field left holding a drive or directory (abandoned with Esc) lists by
// its name and extension only: the files shown are those of the current
// directory, which is where Enter on one of them looks.
static void filePattern(char *pattern)
{
    char drive[82], directory[82], name[82], extension[82];
    splitPath(openDialog.fileNameField, drive, directory, name, extension);
    if (drive[0] == 0 && directory[0] == 0) {
        copyText(pattern, openDialog.fileNameField);
        return;
    }
    copyText(pattern, name);
    appendText(pattern, extension);
    if (pattern[0] == 0) copyText(pattern, "*.*");
}

void fillFilePane(void)
{
    char pattern[82];
    filePattern(pattern);
    startListing();
    freePaneEntries(FILE_PANE);
    char here[82];
    if (openDialog.filesAhead.entries != 0 && compareText(pattern, "*.*") == 0 &&
        getCurrentDir(here, 81) == 0 && compareText(here, openDialog.filesAheadDirectory) == 0) {
        openDialog.listing = openDialog.filesAhead;
        openDialog.filesAhead = Listing();
    } else {
        dropFilesAhead();
        listDirectory(pattern, 1);
    }
    takeListing(&openDialog.listPanes[FILE_PANE]);
    drawPaneEntries(FILE_PANE, 0);
}

static void drawPaneEntries(int pane, int first)
{
    ListPane *p = &openDialog.listPanes[pane];
    blankArea(p->topRow + 1, p->paneLeft + 1, p->topRow + p->paneHeight - 2,
              p->paneLeft + p->paneWidth - 2, display.dialogAttribute);
    if (p->entryCount <= 0 || p->entries == 0) return;
    if (first < 0) first = 0;
    int width = p->paneWidth - 2;
    int row = 0;
    for (int j = 0; j < p->entryCount && row < p->visibleRows; j++) {
        if (j < first) continue;
        char text[LIST_ENTRY_SIZE + 1];
        farCopyOut(text, p->entries, listEntryOffset(j), LIST_ENTRY_SIZE);
        text[LIST_ENTRY_SIZE] = 0;
        if (width >= 0 && textLength(text) > width) text[width] = 0;
        writeString(text, display.dialogTextAttribute, p->topRow + row + 1, p->paneLeft + 1);
        row++;
    }
}

// ---- scroll bar

static void drawScrollArrow(int up, int pane)
{
    ListPane *p = &openDialog.listPanes[pane];
    if (up)
        putCellAt(p->trackTop - 1, p->rightColumn, ARROW_UP, display.focusAttribute);
    else
        putCellAt(p->trackBottom + 1, p->rightColumn, ARROW_DOWN, display.focusAttribute);
}

static void drawScrollBar(int pane)
{
    ListPane *p = &openDialog.listPanes[pane];
    drawScrollArrow(1, pane);
    drawScrollArrow(0, pane);
    for (int r = p->trackTop; r <= p->trackBottom; r++)
        putCellAt(r, p->rightColumn, TRACK, display.focusAttribute);
}

static void drawThumb(int pane)
{
    ListPane *p = &openDialog.listPanes[pane];
    if (p->thumbRow < p->trackTop) p->thumbRow = p->trackTop;
    if (p->thumbRow > p->trackBottom) p->thumbRow = p->trackBottom;
    drawScrollBar(pane);
    putCellAt(p->thumbRow, p->rightColumn, THUMB, THUMB_ATTRIBUTE);
}

static void thumbToTop(int pane)
{
    ListPane *p = &openDialog.listPanes[pane];
    p->thumbOffset = (double)(p->trackTop - p->trackBottom);
    p->thumbRow = p->trackTop;
    drawThumb(pane);
}

static void thumbToBottom(int pane)
{
    ListPane *p = &openDialog.listPanes[pane];
    p->thumbRow = p->trackBottom;
    p->thumbOffset = 0;
    drawThumb(pane);
}

// The offset is set by thumbToTop.
static void computeThumbStep(int pane)
{
    ListPane *p = &openDialog.listPanes[pane];
    p->thumbStep = 0;
    if (p->entryCount > 1)
        p->thumbStep = (double)(p->trackBottom - p->trackTop) / (double)(p->entryCount - 1);
    thumbToTop(pane);
}

static void stepThumb(int up, int pane)
{
    ListPane *p = &openDialog.listPanes[pane];
    double step = p->thumbStep;
    if (step == 0) return;
    // Taking away is adding the negated step, to the last bit: one call.
    p->thumbOffset += up ? -step : step;
    int n = (int)p->thumbOffset;
    if (n == 0) return;
    int row = p->trackBottom + n;
    if (row < 0) row = 0;
    p->thumbRow = (uint8_t)row;
    drawThumb(pane);
}

// ---- selection

void resetPane(int pane, int drawBars)
{
    ListPane *p = &openDialog.listPanes[pane];
    // The thumb's step and offset are computeThumbStep's.
    p->selectedIndex = 0;
    p->barRow = (uint8_t)(p->topRow + 1);
    p->trackTop = (uint8_t)(p->topRow + 2);
    p->trackBottom = (uint8_t)(p->topRow + p->paneHeight - 3);
    p->thumbRow = p->trackTop;
    computeThumbStep(pane);
    drawScrollBar(pane);
    thumbToTop(pane);
    if (drawBars) drawSelectionBars(pane);
}

static void recolourCells(int row, int firstColumn, int endColumn, uint8_t attribute)
{
    char text[81];
    int n = 0;
    for (int c = firstColumn; c < endColumn && n < 80; c++) {
        char character = (char)(readCell(row, c) & 0xFF);
        text[n++] = character != 0 ? character : ' ';
    }
    text[n] = 0;
    writeString(text, attribute, row, firstColumn);
}

static void drawBar(int pane, uint8_t attribute)
{
    ListPane *p = &openDialog.listPanes[pane];
    recolourCells(p->barRow, p->paneLeft + 1, p->rightColumn - 1, attribute);
}

void drawSelectionBars(int focusPane)
{
    for (int pane = 0; pane < 3; pane++)
        if (openDialog.listPanes[pane].entryCount != 0)
            drawBar(pane, pane == focusPane ? display.focusAttribute : display.dialogTextAttribute);
}

void handlePaneKey(int pane, int key)
{
    ListPane *p = &openDialog.listPanes[pane];
    int count = p->entryCount;
    if (count <= 0) return;
    int top = p->topRow;
    int visible = p->visibleRows;
    int selected = p->selectedIndex;
    int bar = p->barRow;
    int previousBar = -1;
    if (key == DIALOG_KEY_HOME) {
        selected = 0;
        bar = top + 1;
        drawPaneEntries(pane, 0);
    } else if (key == DIALOG_KEY_END) {
        selected = count - 1;
        if (visible < count) {
            bar = top + visible;
            drawPaneEntries(pane, count - visible);
        } else {
            bar = top + count;
            drawPaneEntries(pane, 0);
        }
    } else if (key == DIALOG_KEY_DOWN) {
        if (selected < count - 1) {
            selected++;
            if (bar == top + visible) {
                drawPaneEntries(pane, selected - visible + 1);
            } else {
                previousBar = bar;
                bar++;
            }
            p->selectedIndex = (uint16_t)selected;
            stepThumb(0, pane);
        }
    } else if (key == DIALOG_KEY_UP) {
        if (selected > 0) {
            selected--;
            if (bar == top + 1) {
                drawPaneEntries(pane, selected);
            } else {
                previousBar = bar;
                bar--;
            }
            p->selectedIndex = (uint16_t)selected;
            stepThumb(1, pane);
        }
    }
    p->selectedIndex = (uint16_t)selected;
    p->barRow = (uint8_t)bar;
    if (previousBar >= 0)
        recolourCells(previousBar, p->paneLeft + 1, p->rightColumn - 1,
                      display.dialogTextAttribute);
    drawBar(pane, display.focusAttribute);
    if (selected >= count - 1)
        thumbToBottom(pane);
    else if (selected == 0)
        thumbToTop(pane);
}

// A copy of the pane's selected entry out of its far block, kept until the
// next call; null when the pane is empty.
static const ListEntry *copySelected(const ListPane *p)
{
    if (p->entries == 0 || p->entryCount <= 0 || p->selectedIndex >= p->entryCount) return 0;
    static ListEntry chosen;
    farCopyOut(&chosen, p->entries, listEntryOffset(p->selectedIndex), LIST_ENTRY_SIZE);
    chosen.name[sizeof chosen.name - 1] = 0;
    return &chosen;
}

const ListEntry *selectedEntry(int pane, int16_t *occurrence)
{
    ListPane *p = &openDialog.listPanes[pane];
    const ListEntry *chosen = copySelected(p);
    if (chosen == 0) return 0;
    // Marker and name read as one text: the same text is the same entry.
    *occurrence = 0;
    for (uint16_t i = 0; i < p->selectedIndex; i++)
        if (farCompareText(p->entries, listEntryOffset(i), listEntryOffset(p->selectedIndex)) == 0)
            (*occurrence)++;
    return chosen;
}

const char *selectedEntryName(int pane)
{
    const ListEntry *chosen = copySelected(&openDialog.listPanes[pane]);
    return chosen != 0 ? chosen->name : 0;
}
