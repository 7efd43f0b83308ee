// The Yes/No message box and the pieces every dialog shares: the framed,
// shadowed rectangle, the button pair, the copy of the screen taken before a
// dialog opens and put back when it closes, and the keys: the one reader of
// the keyboard and the dialog keys made of it.
#include "screen/screen.h"

#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/text.h"

// Runs the modal Yes/No box and supplies the drawing, screen-saving and key-reading steps it is
// built from. messageBox saves the cells, draws the frame, then redraws buttons and hint after
// each key it acts on until Enter or Esc ends the loop. Keys pass from pollKey, which yields raw
// pairs, to readDialogKey, which turns them into DIALOG_KEY codes. The saved cells live in one
// shared slot, display.dialogScreenCopy, so a save must come before drawing and a restore after
// it, and a second save overwrites the first.
enum {
    SHADOW_ATTRIBUTE = 0x08,
    SHADE_CHARACTER = 0xB0,
    ARROW_RIGHT = 0x10,
    ARROW_LEFT = 0x11,
    HALF_BLOCK_UPPER = 0xDF,
    HALF_BLOCK_LOWER = 0xDC,
    HIDDEN_CURSOR = 100,
    BUTTONS_WIDTH = 11,
    HINT_WIDTH = 17,
    BUTTON_LABEL_SIZE = 16,
};

// shadeCell needs this test because a shadow may fall past the right or bottom edge, and putCellAt
// checks no bounds itself.
static int onScreen(int row, int column)
{
    return row >= 0 && row < SCREEN_ROWS && column >= 0 && column < SCREEN_COLUMNS;
}

// A cell read back as character 0 is rewritten as the blank it shows.
static void putCell(int row, int column, uint8_t character, uint8_t attribute)
{
    putCellAt(row, column, character == 0 ? ' ' : character, attribute);
}

// Returns 1 once the cells are copied, 0 when no screen is chosen or no block could be had. With
// replace the old block is released first; without it the block is reused, but its contents are
// overwritten either way.
int saveDialogScreen(int replace)
{
    if (display.videoSegment == 0) return 0;
    if (replace && display.dialogScreenCopy != 0) {
        releaseFar(display.dialogScreenCopy);
        display.dialogScreenCopy = 0;
    }
    if (display.dialogScreenCopy == 0) display.dialogScreenCopy = allocateFar(SCREEN_CELL_BYTES);
    if (display.dialogScreenCopy == 0) return 0;
    videoSaveCells(display.dialogScreenCopy);
    return 1;
}

// Does nothing without a copy, so it may follow a failed save or a second close. The block is
// released even when no screen is chosen.
void restoreDialogScreen(void)
{
    if (display.dialogScreenCopy == 0) return;
    if (display.videoSegment != 0) videoRestoreCells(display.dialogScreenCopy);
    releaseFar(display.dialogScreenCopy);
    display.dialogScreenCopy = 0;
}

// In colour the shadow darkens what lies under it; in monochrome it is a
// shade character.
static void shadeCell(int row, int column)
{
    if (!onScreen(row, column)) return;
    if (display.colourDisplay)
        putCell(row, column, (uint8_t)(readCell(row, column) & 0xFF), SHADOW_ATTRIBUTE);
    else
        putCell(row, column, SHADE_CHARACTER, display.normalAttribute);
}

void drawDialogFrame(const char *title, int top, int left, int bottom, int right)
{
    drawBox(top, left, bottom, right, display.dialogFrameAttribute, display.dialogAttribute);
    // In colour the side shadow is two columns wide, unless the box is too low; the bottom shadow
    // is lengthened to match, so the corner is filled.
    int wide = display.colourDisplay && bottom - top > 1;
    for (int row = top + 1; row <= bottom; row++) {
        shadeCell(row, right + 1);
        if (wide) shadeCell(row, right + 2);
    }
    for (int column = left + 1; column <= right + (wide ? 2 : 1); column++)
        shadeCell(bottom + 1, column);
    // An odd title is placed as if one longer, so it sits the same way in
    // boxes of either parity.
    int length = textLength(title);
    if (length % 2 != 0) length++;
    // With left 20 and right 60, titles of 5 and 6 characters both start at column 37.
    writeString(title, display.dialogTitleAttribute, top, left + (right - left - length) / 2);
}

// The index equal to first takes firstLabel, any other secondLabel; focus is compared with the
// same index. Labels need a blank at each end, since the focus arrows replace those characters.
void drawButtons(int focus, int first, int last, const char *firstLabel, const char *secondLabel,
                 int row, int firstColumn, int secondColumn)
{
    // Keeps the dialog's background with a black foreground, so 0x71 gives 0x70 and the half
    // blocks show as a black edge.
    uint8_t shadow = (uint8_t)(display.dialogAttribute & 0xF0);
    for (int index = first; index <= last; index++) {
        char label[BUTTON_LABEL_SIZE];
        copyTextLimited(label, index == first ? firstLabel : secondLabel, sizeof label);
        int column = index == first ? firstColumn : secondColumn;
        int length = textLength(label);
        uint8_t attribute = display.buttonAttribute;
        if (index == focus && length > 0) {
            label[0] = (char)ARROW_RIGHT;
            label[length - 1] = (char)ARROW_LEFT;
            attribute = display.focusedButtonAttribute;
        }
        for (int k = 1; k <= length; k++) putCell(row + 1, column + k, HALF_BLOCK_UPPER, shadow);
        putCell(row, column + length, HALF_BLOCK_LOWER, shadow);
        writeString(label, attribute, row, column);
    }
}

uint16_t pollKey(void)
{
    // Tested before keyReady, so loops waiting for a nonzero key end even when nothing is typed.
    if (hangupRequested()) return ESC_KEY_PAIR;
    if (!keyReady()) return 0;
    uint16_t key = readKey();
    if ((key & 0xFF) == KEY_CTRL_ENTER) key = (uint16_t)((key & 0xFF00) | KEY_ENTER);
    return key;
}

// Does not wait: no key and a key without a dialog meaning both give DIALOG_KEY_NONE, so callers
// loop.
int readDialogKey(void)
{
    uint16_t key = pollKey();
    uint8_t character = (uint8_t)(key & 0xFF);
    uint8_t scan = (uint8_t)(key >> 8);
    if (character == 0 || character == KEY_EXTENDED) {
        switch (scan) {
        case SCAN_HOME: return DIALOG_KEY_HOME;
        case SCAN_UP: return DIALOG_KEY_UP;
        case SCAN_LEFT: return DIALOG_KEY_LEFT;
        case SCAN_RIGHT: return DIALOG_KEY_RIGHT;
        case SCAN_END: return DIALOG_KEY_END;
        case SCAN_DOWN: return DIALOG_KEY_DOWN;
        case SCAN_DEL: return DIALOG_KEY_DELETE;
        default: return DIALOG_KEY_NONE;
        }
    }
    switch (character) {
    case KEY_TAB: return DIALOG_KEY_TAB;
    case KEY_ENTER: return DIALOG_KEY_ENTER;
    case KEY_ESC: return DIALOG_KEY_ESCAPE;
    default: return DIALOG_KEY_NONE;
    }
}

// Returns 1 only for Enter on Yes; Esc, and so a hangup, gives 0. A height of at least 5 keeps
// message, hint, buttons and their shadow on separate rows.
int messageBox(const char *title, const char *message, int left, int top, int width, int height)
{
    uint16_t shape = getCursorShape();
    uint16_t position = getCursorPosition();
    saveDialogScreen(1);
    int right = left + width, bottom = top + height;
    drawDialogFrame(title, top, left, bottom, right);

    // A message wider than the box shows its start inside the frame.
    char shown[SCREEN_COLUMNS + 1];
    copyTextLimited(shown, message, sizeof shown);
    int room = right - left - 1;
    if (room < 0) room = 0;
    if (textLength(shown) > room) shown[room] = 0;
    int column = left + (right - left - textLength(shown)) / 2;
    if (column < left + 1) column = left + 1;
    writeString(shown, display.dialogTextAttribute, top + 1, column);
    // Row 100 lies outside the 25 rows, which hides the cursor while the box is open.
    setCursorPosition(HIDDEN_CURSOR, HIDDEN_CURSOR);

    int yesColumn = left + (right - left - BUTTONS_WIDTH) / 2;
    int focus = 0, key;
    for (;;) {
        drawButtons(focus, 0, 1, " Yes ", "  No  ", bottom - 2, yesColumn, yesColumn + 7);
        // Both hints are 17 characters; the trailing blank wipes the last letter of the longer
        // one.
        writeString(focus == 0 ? "Esc=No, Enter=Yes" : "Esc=No, Enter=No ",
                    display.dialogTextAttribute, bottom - 3,
                    left + (right - left - HINT_WIDTH) / 2 + 1);
        do key = readDialogKey();
        while (key == DIALOG_KEY_NONE);
        if (key == DIALOG_KEY_ENTER || key == DIALOG_KEY_ESCAPE) break;
        if (key == DIALOG_KEY_TAB || key == DIALOG_KEY_RIGHT) focus++;
        else if (key == DIALOG_KEY_LEFT) focus--;
        // Right or Tab on No wraps to Yes, while Left on Yes stays there.
        if (focus > 1 || focus < 0) focus = 0;
    }
    int result = key == DIALOG_KEY_ENTER && focus == 0;

    restoreDialogScreen();
    setCursorShape(shape);
    // The row is in the high byte: 0x0510 means row 5, column 16.
    setCursorPosition(position >> 8, position & 0xFF);
    return result;
}
