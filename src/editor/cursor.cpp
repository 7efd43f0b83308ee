// The edit position and the eight cursor keys.  The window shows the lines
// from topOffset on, the cursor's line on cursorRow; all lines share one
// sideways offset, leftColumn.  Moves that cross many lines step with
// moveDown without drawing and draw the window once at the end.
#include "editor/editor.h"

#include "platform/geometry.h"
#include "platform/keys.h"
#include "screen/screen.h"

uint16_t currentLine;
int16_t cursorRow, cursorColumn, leftColumn;
uint16_t topOffset;

enum { PAGE_DOWN_STEPS = 43 };

void resetCursorState(void)
{
    currentLine = 0;
    cursorRow = 1;
    cursorColumn = 1;
    leftColumn = 0;
    topOffset = 0;
}

int moveDown(int drawRows)
{
    if (currentLine >= lineCount - 1) return 0;
    currentLine++;
    if (cursorRow == WINDOW_ROWS) {
        uint32_t next = (uint32_t)topOffset + (uint32_t)rowLengths[1] + 1;
        topOffset = next > usedBytes ? usedBytes : (uint16_t)next;
        drawWindow(drawRows);
    } else {
        cursorRow++;
    }
    return 1;
}

// Steps the top line back by up to count lines; gives the lines stepped.
static int16_t scrollBack(int16_t count)
{
    int16_t stepped = 0;
    while (stepped < count && topOffset > 0) {
        uint16_t offset = (uint16_t)(topOffset - 1);
        while (offset > 0 && textBase[offset - 1] != 0) offset--;
        topOffset = offset;
        stepped++;
    }
    return stepped;
}

static int moveUp(int drawRows)
{
    if (currentLine == 0) return 0;
    currentLine--;
    if (cursorRow > 1) {
        cursorRow--;
    } else {
        scrollBack(1);
        drawWindow(drawRows);
    }
    return 1;
}

void goLineEnd(void)
{
    int16_t length = rowLengths[cursorRow];
    // From 78 characters on the view scrolls, so the cursor can stand after
    // the last one and text can be added there.
    cursorColumn = (int16_t)(length + 1 > WINDOW_COLUMNS ? WINDOW_COLUMNS : length + 1);
    leftColumn = (int16_t)(length >= WINDOW_COLUMNS ? length - (WINDOW_COLUMNS - 1) : 0);
}

static void toTopOfText(void)
{
    currentLine = 0;
    cursorRow = 1;
    topOffset = 0;
}

static void pageUp(void)
{
    if (currentLine == 0) return;
    if (lineCount > WINDOW_ROWS && currentLine >= WINDOW_ROWS) {
        uint16_t oldTop = (uint16_t)(currentLine - (cursorRow - 1));
        int16_t stepped = scrollBack(WINDOW_ROWS);
        currentLine = (uint16_t)(oldTop - stepped + cursorRow - 1);
    } else {
        toTopOfText();
        cursorColumn = 1;
    }
    drawWindow(1);
}

static void pageDown(void)
{
    if (currentLine >= lineCount - 1) return;
    if (lineCount - currentLine <= WINDOW_ROWS) {
        while (moveDown(0)) {
        }
    } else {
        int16_t row = cursorRow;
        for (int step = 0; step < PAGE_DOWN_STEPS && moveDown(0); step++) {
        }
        currentLine = (uint16_t)(currentLine + row - cursorRow);
        cursorRow = row;
    }
    drawWindow(1);
}

void moveCursor(uint8_t scanCode)
{
    int16_t length = rowLengths[cursorRow];
    switch (scanCode) {
    case SCAN_HOME:
        leftColumn = 0;
        if (cursorColumn > 1)
            cursorColumn = 1;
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
        if (cursorColumn > 1) {
            cursorColumn--;
        } else if (leftColumn > 0) {
            leftColumn--;
            drawWindow(1);
        }
        break;
    case SCAN_RIGHT:
        if (cursorColumn < WINDOW_COLUMNS) {
            cursorColumn++;
        } else if (length > WINDOW_COLUMNS + leftColumn) {
            leftColumn++;
            drawWindow(1);
        }
        break;
    case SCAN_END:
        if (cursorColumn < length + 1) {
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
    length = rowLengths[cursorRow];
    if (length < cursorColumn + leftColumn) {
        int16_t oldLeft = leftColumn;
        goLineEnd();
        if (leftColumn != oldLeft) drawWindow(1);
    }
    setCursorPosition(cursorRow, cursorColumn);
    drawKeyBar();
}
