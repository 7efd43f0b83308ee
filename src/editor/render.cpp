// Drawing the edit window, the title with its modified mark, and the key
// bar.  Everything goes straight into the screen cells; a change of view
// redraws the rows, the hardware never scrolls.
#include "editor/editor.h"

#include "files/files.h"
#include "platform/geometry.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

const char modifiedMark[2] = {4, 0};

enum { COMMENT_COLOUR = 12 };

static uint8_t commentAttribute(void)
{
    return (uint8_t)(display.colourScheme[0] * 16 + COMMENT_COLOUR);
}

static uint16_t lineLengthAt(uint16_t offset)
{
    if (offset >= editor.usedBytes) return 0;
    return textLength(editor.textBase + offset);
}

void drawWindow(int drawRows)
{
    fillBytes(editor.rowLengths, 0, sizeof editor.rowLengths);
    uint32_t offset = editor.topOffset;
    for (int16_t row = 1; row <= WINDOW_ROWS; row++) {
        uint16_t length = offset < editor.usedBytes ? lineLengthAt((uint16_t)offset) : 0;
        editor.rowLengths[row] = (int16_t)length;
        if (drawRows)
            drawRow(offset < editor.usedBytes ? (uint16_t)offset : editor.usedBytes, length, row);
        if (offset < editor.usedBytes)
            offset += (uint32_t)length + 1;
        else
            offset = (uint32_t)editor.usedBytes + 1;
    }
}

void drawRow(uint16_t lineOffset, uint16_t lineLength, int16_t row)
{
    char image[WINDOW_COLUMNS + 1];
    fillBytes(image, ' ', WINDOW_COLUMNS);
    image[WINDOW_COLUMNS] = 0;
    uint16_t left = (uint16_t)editor.leftColumn;
    if (left <= lineLength && (uint32_t)lineOffset + left < editor.usedBytes) {
        uint16_t count = (uint16_t)(lineLength - left);
        if (count > WINDOW_COLUMNS) count = WINDOW_COLUMNS;
        moveBytes(image, editor.textBase + lineOffset + left, count);
    }
    writeString(image, display.normalAttribute, row, 1);
    // The first "rem" of the visible part, if a blank or tab follows it.
    int at = findTextNoCase(image, "rem");
    if (at >= 0 && (image[at + 3] == ' ' || image[at + 3] == '\t')) {
        char word[4] = {image[at], image[at + 1], image[at + 2], 0};
        writeString(word, commentAttribute(), row, 1 + at);
    }
}

void drawModifiedMark(int setModified)
{
    if (setModified) markCurrentFileModified();
    if (editor.currentName[0] == 0 || editor.markerColumn == 0) return;
    if (currentFileModified())
        writeString(modifiedMark, display.highlightAttribute, 0, editor.markerColumn);
    else
        writeString(" ", display.normalAttribute, 0, editor.markerColumn);
}

void drawTitle(void)
{
    // A longer title before (a new file with a long name) may reach past
    // the usual span: the frame comes back over all of it.
    for (int column = editor.titleStart; column <= editor.titleEnd; column++)
        putCharAt(0, column, BOX_HORIZONTAL);
    char title[PATH_SIZE + 3];
    if (editor.currentName[0] == 0) {
        copyText(title, " Untitled");
    } else {
        copyText(title, " ");
        appendText(title, editor.currentName);
    }
    appendText(title, " ");
    int length = textLength(title);
    int start = 40 - length / 2;
    editor.markerColumn = (uint8_t)(39 + length - length / 2);
    writeString(title, display.highlightAttribute, 0, start);
    editor.titleStart = 30;
    editor.titleEnd = 49;
    if (start < editor.titleStart) editor.titleStart = start;
    if (start + length > editor.titleEnd) editor.titleEnd = start + length;
    if (editor.titleEnd > WINDOW_COLUMNS) editor.titleEnd = WINDOW_COLUMNS;
    if (editor.titleStart < 1) editor.titleStart = 1;
    drawModifiedMark(0);
}

// The labels kept out of the data (PROGRAM_TEXT, read through copyProgramText).
struct KeyLabel {
    char name[5];
    uint8_t nameColumn;
    char description[9];
    uint8_t descriptionColumn;
};

static const KeyLabel keyLabels[] PROGRAM_TEXT = {
    {"F1", 10, "AutoExec", 13}, {"F2", 22, "Config", 25}, {"F3", 32, "Open", 35},
    {"F4", 40, "Win", 43},      {"F5", 47, "Sys", 50},    {"F6", 54, "Next", 57},
    {"Esc", 62, "Exit", 66},    {"AltQ", 71, "Quit", 76},
};

void drawKeyBar(void)
{
    char counter[24];
    uint16_t n = formatUnsigned(counter, (uint32_t)(editor.currentLine + 1));
    counter[n++] = '/';
    formatUnsigned(counter + n, (uint32_t)editor.lineCount);
    // The whole row afresh: a message or prompt shown over it ("Unable to
    // save file") must leave no letter in the gaps between the labels.
    blankArea(KEY_BAR_ROW, 0, KEY_BAR_ROW, SCREEN_COLUMNS - 1, display.normalAttribute);
    writeString(counter, display.normalAttribute, KEY_BAR_ROW, 0);
    KeyLabel labels[sizeof keyLabels / sizeof keyLabels[0]];
    copyProgramText(labels, keyLabels, (uint16_t)sizeof labels);
    for (unsigned i = 0; i < sizeof labels / sizeof labels[0]; i++) {
        writeString(labels[i].name, display.highlightAttribute, KEY_BAR_ROW, labels[i].nameColumn);
        writeString(labels[i].description, display.normalAttribute, KEY_BAR_ROW,
                    labels[i].descriptionColumn);
    }
}
