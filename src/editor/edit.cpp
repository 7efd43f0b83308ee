// The editing keys.  Each operation changes the buffer in place, keeps
// usedBytes, freeBytes and the cursor row's entry of rowLengths in step,
// redraws as little as it can (a typed character redraws its row only) and
// marks the file modified.
#include "editor/editor.h"

#include "files/files.h"
#include "frame/frame.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

enum { WINDOW_COLUMNS = 78, COMMENT_LENGTH = 4, ENTER = 13 };

uint16_t currentLineOffset(void)
{
    uint16_t offset = 0;
    for (int16_t line = 0; line < currentLine; line++)
        offset = (uint16_t)(offset + textLength(textBase + offset) + 1);
    return offset;
}

static uint16_t cursorOffset(uint16_t lineOffset)
{
    return (uint16_t)(lineOffset + leftColumn + cursorColumn - 1);
}

// Room for count bytes at offset: the rest of the text moves right into the
// zero-filled free part.
static void openGap(uint16_t offset, uint16_t count)
{
    moveBytes(textBase + offset + count, textBase + offset, (uint16_t)(usedBytes - offset));
    usedBytes = (uint16_t)(usedBytes + count);
    freeBytes = (uint16_t)(freeBytes - count);
}

// Takes count bytes out at offset; the bytes freed at the end become 0.
static void closeGap(uint16_t offset, uint16_t count)
{
    moveBytes(textBase + offset, textBase + offset + count,
              (uint16_t)(usedBytes - offset - count));
    fillBytes(textBase + usedBytes - count, 0, count);
    usedBytes = (uint16_t)(usedBytes - count);
    freeBytes = (uint16_t)(freeBytes + count);
}

static void redrawCursorRow(uint16_t lineOffset)
{
    drawRow(lineOffset, (uint16_t)rowLengths[cursorRow], cursorRow);
}

static void typeEnter(uint16_t offset)
{
    if (insertMode) {
        openGap(offset, 1);
        textBase[offset] = 0;
        lineCount++;
    }
    int16_t oldLeft = leftColumn;
    cursorColumn = 1;
    leftColumn = 0;
    if (insertMode || oldLeft != 0) drawWindow(1);
    moveDown(1);
    drawKeyBar();
}

// Character 26 ends a text as it is loaded: typed (a suspend key out of
// habit) it would cut the file there at its next load.
enum { END_OF_TEXT_CHARACTER = 26 };

void typeChar(uint8_t character)
{
    if (character == END_OF_TEXT_CHARACTER || (insertMode && freeBytes == 0)) {
        beep();
        return;
    }
    uint16_t lineOffset = currentLineOffset();
    uint16_t offset = cursorOffset(lineOffset);
    if (character == ENTER) {
        typeEnter(offset);
    } else {
        // Overtyping past the end appends: the line's NUL is never overwritten.
        int inserting = insertMode || textBase[offset] == 0;
        if (inserting) {
            if (freeBytes == 0) {
                beep();
                return;
            }
            openGap(offset, 1);
        }
        textBase[offset] = (char)character;
        if (cursorColumn < WINDOW_COLUMNS) {
            if (inserting) rowLengths[cursorRow]++;
            redrawCursorRow(lineOffset);
            cursorColumn++;
        } else {
            leftColumn++;
            drawWindow(1);
        }
    }
    setCursorPosition(cursorRow, cursorColumn);
    drawModifiedMark(1);
}

void deleteChar(void)
{
    uint16_t lineOffset = currentLineOffset();
    uint16_t offset = cursorOffset(lineOffset);
    if (offset >= usedBytes) return;
    int atLineEnd = textBase[offset] == 0;
    closeGap(offset, 1);
    if (!atLineEnd) {
        rowLengths[cursorRow]--;
        redrawCursorRow(lineOffset);
    } else if (currentLine < lineCount - 1) {
        // The next line has joined this one.  On the last line the NUL was
        // only the text's terminator, and the text reads the same.
        lineCount--;
        drawWindow(1);
    }
    drawModifiedMark(1);
}

void deleteLeft(void)
{
    if (cursorColumn == 1) return;
    cursorColumn--;
    setCursorPosition(cursorRow, cursorColumn);
    deleteChar();
}

void insertTab(void)
{
    if (insertMode) {
        for (int i = 0; i < 4; i++) typeChar(' ');
        return;
    }
    for (int i = 0; i < 4 && rowLengths[cursorRow] > cursorColumn + leftColumn; i++) {
        if (cursorColumn < WINDOW_COLUMNS) {
            cursorColumn++;
        } else {
            leftColumn++;
            drawWindow(1);
        }
    }
    setCursorPosition(cursorRow, cursorColumn);
}

// After a change of the line's length: the cursor back inside the line,
// and the window redrawn if the view moved sideways.
static void settleCursor(int16_t oldLeft)
{
    if (rowLengths[cursorRow] < cursorColumn + leftColumn - 1) goLineEnd();
    if (leftColumn != oldLeft) drawWindow(1);
    setCursorPosition(cursorRow, cursorColumn);
}

void commentLine(const char *prefix, uint16_t startIndex)
{
    uint16_t lineOffset = currentLineOffset();
    uint16_t at = (uint16_t)(lineOffset + startIndex);
    while (textBase[at] == '@' || textBase[at] == ' ' || textBase[at] == '\t') at++;
    uint16_t count = textLength(prefix);
    openGap(at, count);
    for (uint16_t i = 0; i < count; i++) textBase[at + i] = prefix[i];
    rowLengths[cursorRow] = (int16_t)(rowLengths[cursorRow] + count);
    redrawCursorRow(lineOffset);

    int16_t oldLeft = leftColumn;
    if (leftColumn != 0) leftColumn = (int16_t)(leftColumn + COMMENT_LENGTH);
    if (cursorColumn < WINDOW_COLUMNS) {
        cursorColumn = (int16_t)(cursorColumn + COMMENT_LENGTH);
        if (cursorColumn > WINDOW_COLUMNS) {
            leftColumn = (int16_t)(leftColumn + cursorColumn - WINDOW_COLUMNS);
            cursorColumn = WINDOW_COLUMNS;
        }
    }
    settleCursor(oldLeft);
    drawModifiedMark(1);
}

void uncommentLine(const char *word)
{
    uint16_t lineOffset = currentLineOffset();
    if (lineOffset >= usedBytes || textBase[lineOffset] == 0) return;
    int found = findTextNoCase(textBase + lineOffset, word);
    if (found < 0) return;
    uint16_t at = (uint16_t)(lineOffset + found);
    uint16_t wordLength = textLength(word);
    char after = textBase[at + wordLength];
    if (after != ' ' && after != '\t') return;
    uint16_t count = (uint16_t)(wordLength + 1);
    closeGap(at, count);
    rowLengths[cursorRow] = (int16_t)(rowLengths[cursorRow] - count);
    redrawCursorRow(lineOffset);

    int16_t oldLeft = leftColumn;
    if (cursorColumn > 5) cursorColumn = (int16_t)(cursorColumn - COMMENT_LENGTH);
    if (leftColumn > 4) leftColumn = (int16_t)(leftColumn - COMMENT_LENGTH);
    settleCursor(oldLeft);
    drawModifiedMark(1);
}
