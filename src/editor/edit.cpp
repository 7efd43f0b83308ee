// The editing keys.  Each operation changes the buffer in place, keeps
// usedBytes, freeBytes and the cursor row's entry of rowLengths in step,
// redraws as little as it can (a typed character redraws its row only) and
// marks the file modified.
#include "editor/editor.h"

#include "files/files.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

enum { COMMENT_LENGTH = 4 };

static uint16_t currentLineOffset(void)
{
    uint16_t offset = 0;
    for (uint16_t line = 0; line < editor.currentLine; line++)
        offset = (uint16_t)(offset + textLength(editor.textBase + offset) + 1);
    return offset;
}

static uint16_t cursorOffset(uint16_t lineOffset)
{
    return (uint16_t)(lineOffset + editor.leftColumn + editor.cursorColumn - 1);
}

// Room for count bytes at offset: the rest of the text moves right into the
// zero-filled free part.
static void openGap(uint16_t offset, uint16_t count)
{
    moveBytes(editor.textBase + offset + count, editor.textBase + offset,
              (uint16_t)(editor.usedBytes - offset));
    editor.usedBytes += count;
    editor.freeBytes -= count;
}

// Takes count bytes out at offset; the bytes freed at the end become 0.
static void closeGap(uint16_t offset, uint16_t count)
{
    moveBytes(editor.textBase + offset, editor.textBase + offset + count,
              (uint16_t)(editor.usedBytes - offset - count));
    fillBytes(editor.textBase + editor.usedBytes - count, 0, count);
    editor.usedBytes -= count;
    editor.freeBytes += count;
}

static void redrawCursorRow(uint16_t lineOffset)
{
    drawRow(lineOffset, (uint16_t)editor.rowLengths[editor.cursorRow], editor.cursorRow);
}

static void typeEnter(uint16_t offset)
{
    if (editor.insertMode) {
        openGap(offset, 1);
        editor.textBase[offset] = 0;
        editor.lineCount++;
    }
    int16_t oldLeft = editor.leftColumn;
    editor.cursorColumn = 1;
    editor.leftColumn = 0;
    if (editor.insertMode || oldLeft != 0) drawWindow(1);
    moveDown(1);
    drawKeyBar();
}

// Character 26 ends a text as it is loaded: typed (a suspend key out of
// habit) it would cut the file there at its next load.
enum { END_OF_TEXT_CHARACTER = 26 };

void typeChar(uint8_t character)
{
    if (character == END_OF_TEXT_CHARACTER || (editor.insertMode && editor.freeBytes == 0)) {
        beep();
        return;
    }
    uint16_t lineOffset = currentLineOffset();
    uint16_t offset = cursorOffset(lineOffset);
    if (character == KEY_ENTER) {
        typeEnter(offset);
    } else {
        // Overtyping past the end appends: the line's NUL is never overwritten.
        int inserting = editor.insertMode || editor.textBase[offset] == 0;
        if (inserting) {
            if (editor.freeBytes == 0) {
                beep();
                return;
            }
            openGap(offset, 1);
        }
        editor.textBase[offset] = (char)character;
        if (editor.cursorColumn < WINDOW_COLUMNS) {
            if (inserting) editor.rowLengths[editor.cursorRow]++;
            redrawCursorRow(lineOffset);
            editor.cursorColumn++;
        } else {
            editor.leftColumn++;
            drawWindow(1);
        }
    }
    setCursorPosition(editor.cursorRow, editor.cursorColumn);
    drawModifiedMark(1);
}

void toggleInsertMode(void)
{
    editor.insertMode = !editor.insertMode;
    showEditCursor(editor.insertMode);
    drawKeyBar();
}

void deleteChar(void)
{
    uint16_t lineOffset = currentLineOffset();
    uint16_t offset = cursorOffset(lineOffset);
    if (offset >= editor.usedBytes) return;
    int atLineEnd = editor.textBase[offset] == 0;
    closeGap(offset, 1);
    if (!atLineEnd) {
        editor.rowLengths[editor.cursorRow]--;
        redrawCursorRow(lineOffset);
    } else if (editor.currentLine < editor.lineCount - 1) {
        // The next line has joined this one.  On the last line the NUL was
        // only the text's terminator, and the text reads the same.
        editor.lineCount--;
        drawWindow(1);
    }
    drawModifiedMark(1);
}

void deleteLeft(void)
{
    if (editor.cursorColumn == 1) return;
    editor.cursorColumn--;
    setCursorPosition(editor.cursorRow, editor.cursorColumn);
    deleteChar();
}

void insertTab(void)
{
    if (editor.insertMode) {
        for (int i = 0; i < 4; i++) typeChar(' ');
        return;
    }
    for (int i = 0;
         i < 4 && editor.rowLengths[editor.cursorRow] > editor.cursorColumn + editor.leftColumn;
         i++) {
        if (editor.cursorColumn < WINDOW_COLUMNS) {
            editor.cursorColumn++;
        } else {
            editor.leftColumn++;
            drawWindow(1);
        }
    }
    setCursorPosition(editor.cursorRow, editor.cursorColumn);
}

// After a change of the line's length: the cursor back inside the line,
// and the window redrawn if the view moved sideways.
static void settleCursor(int16_t oldLeft)
{
    if (editor.rowLengths[editor.cursorRow] < editor.cursorColumn + editor.leftColumn - 1)
        goLineEnd();
    if (editor.leftColumn != oldLeft) drawWindow(1);
    setCursorPosition(editor.cursorRow, editor.cursorColumn);
}

void commentLine(const char *prefix, uint16_t startIndex)
{
    uint16_t lineOffset = currentLineOffset();
    uint16_t at = (uint16_t)(lineOffset + startIndex);
    while (editor.textBase[at] == '@' || editor.textBase[at] == ' ' || editor.textBase[at] == '\t')
        at++;
    uint16_t count = textLength(prefix);
    openGap(at, count);
    for (uint16_t i = 0; i < count; i++) editor.textBase[at + i] = prefix[i];
    editor.rowLengths[editor.cursorRow] = (int16_t)(editor.rowLengths[editor.cursorRow] + count);
    redrawCursorRow(lineOffset);

    int16_t oldLeft = editor.leftColumn;
    if (editor.leftColumn != 0) editor.leftColumn += COMMENT_LENGTH;
    if (editor.cursorColumn < WINDOW_COLUMNS) {
        editor.cursorColumn += COMMENT_LENGTH;
        if (editor.cursorColumn > WINDOW_COLUMNS) {
            editor.leftColumn = (int16_t)(editor.leftColumn + editor.cursorColumn - WINDOW_COLUMNS);
            editor.cursorColumn = WINDOW_COLUMNS;
        }
    }
    settleCursor(oldLeft);
    drawModifiedMark(1);
}

void uncommentLine(const char *word)
{
    uint16_t lineOffset = currentLineOffset();
    if (lineOffset >= editor.usedBytes || editor.textBase[lineOffset] == 0) return;
    int found = findTextNoCase(editor.textBase + lineOffset, word);
    if (found < 0) return;
    uint16_t at = (uint16_t)(lineOffset + found);
    uint16_t wordLength = textLength(word);
    char after = editor.textBase[at + wordLength];
    if (after != ' ' && after != '\t') return;
    uint16_t count = (uint16_t)(wordLength + 1);
    closeGap(at, count);
    editor.rowLengths[editor.cursorRow] = (int16_t)(editor.rowLengths[editor.cursorRow] - count);
    redrawCursorRow(lineOffset);

    int16_t oldLeft = editor.leftColumn;
    if (editor.cursorColumn > 5)
        editor.cursorColumn -= COMMENT_LENGTH;
    if (editor.leftColumn > 4) editor.leftColumn -= COMMENT_LENGTH;
    settleCursor(oldLeft);
    drawModifiedMark(1);
}
