// The edit position and the eight cursor keys.  The window shows the lines
// from topOffset on, the cursor's line on cursorRow; all lines share one
// sideways offset, leftColumn.  Moves that cross many lines step with
// moveDown without drawing and draw the window once at the end.
#include "editor/editor.h"

#include "platform/geometry.h"
#include "platform/keys.h"
#include "screen/screen.h"

enum { PAGE_DOWN_STEPS = 43 };

int moveDown(int drawRows)
{
    if (editor.currentLine >= editor.lineCount - 1) return 0;
    editor.currentLine++;
    if (editor.cursorRow == WINDOW_ROWS) {
        uint32_t next = (uint32_t)editor.topOffset + (uint32_t)editor.rowLengths[1] + 1;
        editor.topOffset = next > editor.usedBytes ? editor.usedBytes : (uint16_t)next;
        drawWindow(drawRows);
    } else {
        editor.cursorRow++;
    }
    return 1;
}

// Steps the top line back by up to count lines; gives the lines stepped.
static int16_t scrollBack(int16_t count)
{
    int16_t stepped = 0;
    while (stepped < count && editor.topOffset > 0) {
        uint16_t offset = (uint16_t)(editor.topOffset - 1);
        while (offset > 0 && editor.textBase[offset - 1] != 0) offset--;
        editor.topOffset = offset;
        stepped++;
    }
    return stepped;
}

static int moveUp(int drawRows)
{
    if (editor.currentLine == 0) return 0;
    editor.currentLine--;
    if (editor.cursorRow > 1) {
        editor.cursorRow--;
    } else {
        scrollBack(1);
        drawWindow(drawRows);
    }
    return 1;
}

void goLineEnd(void)
{
    int16_t length = editor.rowLengths[editor.cursorRow];
    // From 78 characters on the view scrolls, so the cursor can stand after
    // the last one and text can be added there.
    editor.cursorColumn = (int16_t)(length + 1 > WINDOW_COLUMNS ? WINDOW_COLUMNS : length + 1);
    editor.leftColumn = (int16_t)(length >= WINDOW_COLUMNS ? length - (WINDOW_COLUMNS - 1) : 0);
}

static void toTopOfText(void)
{
    editor.currentLine = 0;
    editor.cursorRow = 1;
    editor.topOffset = 0;
}

static void pageUp(void)
{
    if (editor.currentLine == 0) return;
    if (editor.lineCount > WINDOW_ROWS && editor.currentLine >= WINDOW_ROWS) {
        uint16_t oldTop = (uint16_t)(editor.currentLine - (editor.cursorRow - 1));
        int16_t stepped = scrollBack(WINDOW_ROWS);
        editor.currentLine = (uint16_t)(oldTop - stepped + editor.cursorRow - 1);
    } else {
        toTopOfText();
        editor.cursorColumn = 1;
    }
    drawWindow(1);
}

static void pageDown(void)
{
    if (editor.currentLine >= editor.lineCount - 1) return;
    if (editor.lineCount - editor.currentLine <= WINDOW_ROWS) {
        while (moveDown(0)) {
        }
    } else {
        int16_t row = editor.cursorRow;
        for (int step = 0; step < PAGE_DOWN_STEPS && moveDown(0); step++) {
        }
        editor.currentLine = (uint16_t)(editor.currentLine + row - editor.cursorRow);
        editor.cursorRow = row;
    }
    drawWindow(1);
}

void moveCursor(uint8_t scanCode)
{
    int16_t length = editor.rowLengths[editor.cursorRow];
    switch (scanCode) {
    case SCAN_HOME:
        editor.leftColumn = 0;
        if (editor.cursorColumn > 1)
            editor.cursorColumn = 1;
        else
            toTopOfText();
        drawWindow(1);
        break;
    case SCAN_UP:
        moveUp(1);
        break;
    case SCAN_PGUP:
        pageUp();
        break;
    case SCAN_LEFT:
        if (editor.cursorColumn > 1) {
            editor.cursorColumn--;
        } else if (editor.leftColumn > 0) {
            editor.leftColumn--;
            drawWindow(1);
        }
        break;
    case SCAN_RIGHT:
        if (editor.cursorColumn < WINDOW_COLUMNS) {
            editor.cursorColumn++;
        } else if (length > WINDOW_COLUMNS + editor.leftColumn) {
            editor.leftColumn++;
            drawWindow(1);
        }
        break;
    case SCAN_END:
        if (editor.cursorColumn < length + 1) {
            goLineEnd();
        } else {
            while (moveDown(0)) {
            }
        }
        drawWindow(1);
        break;
    case SCAN_DOWN:
        moveDown(1);
        break;
    case SCAN_PGDN:
        pageDown();
        break;
    default:
        break;
    }
    length = editor.rowLengths[editor.cursorRow];
    if (length < editor.cursorColumn + editor.leftColumn) {
        int16_t oldLeft = editor.leftColumn;
        goLineEnd();
        if (editor.leftColumn != oldLeft) drawWindow(1);
    }
    setCursorPosition(editor.cursorRow, editor.cursorColumn);
    drawKeyBar();
}
