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

ListPane listPanes[3];

enum {
    CORNER_TOP_LEFT = 0xDA,
    CORNER_TOP_RIGHT = 0xBF,
    CORNER_BOTTOM_LEFT = 0xC0,
    CORNER_BOTTOM_RIGHT = 0xD9,
    LINE_HORIZONTAL = 0xC4,
    LINE_VERTICAL = 0xB3,
    ARROW_UP = 0x18,
    ARROW_DOWN = 0x19,
    TRACK = 0xB1,
    THUMB = 0xDB,
    THUMB_ATTRIBUTE = 0,
    SCROLL_UP = 6,
};

void resetPaneState(void)
{
    fillBytes(listPanes, 0, (uint16_t)sizeof listPanes);
    listingEntries = 0;
    listingCount = 0;
    listingBytes = 0;
}

static void startListing(void)
{
    listingEntries = 0;
    listingCount = 0;
    listingBytes = 0;
}

// The pane takes the block over; the listing forgets it.
static void takeListing(ListPane *p)
{
    p->entryCount = listingCount;
    p->entries = listingEntries;
    startListing();
}

void freePaneEntries(int pane)
{
    releaseFar(listPanes[pane].entries);
    listPanes[pane].entries = 0;
}

void setUpPane(int pane)
{
    ListPane *p = &listPanes[pane];
    int bottom = p->topRow + p->paneHeight - 1;
    int right = p->rightColumn;
    if (pane == OPEN_FILES_PANE) {
        writeString("Files Open:", dialogTextAttribute, p->topRow - 1, p->paneLeft);
        freePaneEntries(pane);
        p->entryCount = 0;
        uint16_t bytes = (uint16_t)(openFileCount * LIST_ENTRY_SIZE);
        FarBlock block = openFileCount > 0 ? allocateFar(bytes) : 0;
        if (block != 0) {
            walkOpenFiles(WALK_LIST_NAMES, (const char *)&block, 0);
            p->entries = block;
            p->entryCount = (int16_t)openFileCount;
        }
        drawPaneEntries(pane, 0);
    } else if (pane == DIRECTORY_PANE) {
        fillDirectoryPane(p->topRow - 1, p->paneLeft);
    } else {
        fillFilePane();
    }
    putCellAt(p->topRow, p->paneLeft, CORNER_TOP_LEFT, dialogTextAttribute);
    putCellAt(p->topRow, right, CORNER_TOP_RIGHT, dialogTextAttribute);
    putCellAt(bottom, p->paneLeft, CORNER_BOTTOM_LEFT, dialogTextAttribute);
    putCellAt(bottom, right, CORNER_BOTTOM_RIGHT, dialogTextAttribute);
    for (int c = p->paneLeft + 1; c < right; c++) {
        putCellAt(p->topRow, c, LINE_HORIZONTAL, dialogTextAttribute);
        putCellAt(bottom, c, LINE_HORIZONTAL, dialogTextAttribute);
    }
    for (int r = p->topRow + 1; r < bottom; r++) {
        putCellAt(r, p->paneLeft, LINE_VERTICAL, dialogTextAttribute);
        putCellAt(r, right, LINE_VERTICAL, dialogTextAttribute);
    }
}

void fillDirectoryPane(int labelRow, int labelColumn)
{
    ListPane *p = &listPanes[DIRECTORY_PANE];
    char path[82];
    if (getCurrentDir(path, 81) != 0) path[0] = 0;
    for (int i = 0; i < p->paneWidth; i++) putCellAt(labelRow, labelColumn + i, ' ', dialogTextAttribute);
    shortenToWidth(path, p->paneWidth);
    writeString(path, dialogTextAttribute, labelRow, labelColumn);
    startListing();
    freePaneEntries(DIRECTORY_PANE);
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
    splitPath(fileNameField, drive, directory, name, extension);
    if (drive[0] == 0 && directory[0] == 0) {
        copyText(pattern, fileNameField);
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
    listDirectory(pattern, 1);
    takeListing(&listPanes[FILE_PANE]);
    drawPaneEntries(FILE_PANE, 0);
}

void drawPaneEntries(int pane, int first)
{
    ListPane *p = &listPanes[pane];
    scrollWindow(p->paneLeft + 1, p->topRow + 1, p->paneLeft + p->paneWidth - 2,
                 p->topRow + p->paneHeight - 2, SCROLL_UP, 0, dialogAttribute);
    if (p->entryCount <= 0 || p->entries == 0) return;
    sortEntries(p->entries, p->entryCount);
    if (first < 0) first = 0;
    int width = p->paneWidth - 2;
    int row = 0;
    for (int j = 0; j < p->entryCount && row < p->visibleRows; j++) {
        if (j < first) continue;
        char text[LIST_ENTRY_SIZE + 1];
        farCopyOut(text, p->entries, (uint16_t)(j * LIST_ENTRY_SIZE), LIST_ENTRY_SIZE);
        text[LIST_ENTRY_SIZE] = 0;
        if (width >= 0 && textLength(text) > width) text[width] = 0;
        writeString(text, dialogTextAttribute, p->topRow + row + 1, p->paneLeft + 1);
        row++;
    }
}

// ---- scroll bar

void drawScrollArrow(int up, int pane)
{
    ListPane *p = &listPanes[pane];
    if (up)
        putCellAt(p->trackTop - 1, p->rightColumn, ARROW_UP, focusAttribute);
    else
        putCellAt(p->trackBottom + 1, p->rightColumn, ARROW_DOWN, focusAttribute);
}

void drawScrollBar(int pane)
{
    ListPane *p = &listPanes[pane];
    drawScrollArrow(1, pane);
    drawScrollArrow(0, pane);
    for (int r = p->trackTop; r <= p->trackBottom; r++)
        putCellAt(r, p->rightColumn, TRACK, focusAttribute);
}

void drawThumb(int pane)
{
    ListPane *p = &listPanes[pane];
    if (p->thumbRow < p->trackTop) p->thumbRow = p->trackTop;
    if (p->thumbRow > p->trackBottom) p->thumbRow = p->trackBottom;
    drawScrollBar(pane);
    putCellAt(p->thumbRow, p->rightColumn, THUMB, THUMB_ATTRIBUTE);
}

void thumbToTop(int pane)
{
    ListPane *p = &listPanes[pane];
    p->thumbOffset = (double)(p->trackTop - p->trackBottom);
    p->thumbRow = p->trackTop;
    drawThumb(pane);
}

void thumbToBottom(int pane)
{
    ListPane *p = &listPanes[pane];
    p->thumbRow = p->trackBottom;
    p->thumbOffset = 0;
    drawThumb(pane);
}

void computeThumbStep(int pane)
{
    ListPane *p = &listPanes[pane];
    p->thumbStep = 0;
    p->thumbOffset = 0;
    if (p->entryCount > 1)
        p->thumbStep = (double)(p->trackBottom - p->trackTop) / (double)(p->entryCount - 1);
    thumbToTop(pane);
}

void stepThumb(int up, int pane)
{
    ListPane *p = &listPanes[pane];
    if (p->thumbStep == 0) return;
    if (up)
        p->thumbOffset -= p->thumbStep;
    else
        p->thumbOffset += p->thumbStep;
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
    ListPane *p = &listPanes[pane];
    p->thumbStep = 0;
    p->thumbOffset = 0;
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

void recolourCells(int row, int firstColumn, int endColumn, uint8_t attribute)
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
    ListPane *p = &listPanes[pane];
    recolourCells(p->barRow, p->paneLeft + 1, p->rightColumn - 1, attribute);
}

void drawSelectionBars(int focusPane)
{
    for (int pane = 0; pane < 3; pane++)
        if (listPanes[pane].entryCount != 0)
            drawBar(pane, pane == focusPane ? focusAttribute : dialogTextAttribute);
}

void handlePaneKey(int pane, int key)
{
    ListPane *p = &listPanes[pane];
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
        recolourCells(previousBar, p->paneLeft + 1, p->rightColumn - 1, dialogTextAttribute);
    drawBar(pane, focusAttribute);
    if (selected >= count - 1)
        thumbToBottom(pane);
    else if (selected == 0)
        thumbToTop(pane);
}

const char *selectedEntryName(int pane)
{
    ListPane *p = &listPanes[pane];
    if (p->entries == 0 || p->entryCount <= 0 || p->selectedIndex >= p->entryCount) return 0;
    static ListEntry selected;
    farCopyOut(&selected, p->entries, (uint16_t)(p->selectedIndex * LIST_ENTRY_SIZE), LIST_ENTRY_SIZE);
    selected.name[sizeof selected.name - 1] = 0;
    return selected.name;
}
