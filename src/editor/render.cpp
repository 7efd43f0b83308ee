// Drawing the edit window, the title with its modified mark, and the key
// bar.  Everything goes straight into the screen cells; a change of view
// redraws the rows, the hardware never scrolls.
#include "editor/editor.h"

#include "files/files.h"
#include "platform/text.h"
#include "screen/screen.h"

int16_t rowLengths[25];
uint8_t markerColumn;
const char modifiedMark[2] = {4, 0};

enum { WINDOW_ROWS = 22, WINDOW_COLUMNS = 78, COMMENT_COLOUR = 12 };

void resetRenderState(void)
{
    fillBytes(rowLengths, 0, sizeof rowLengths);
    markerColumn = 0;
}

uint8_t commentAttribute(void)
{
    return (uint8_t)(colourScheme[0] * 16 + COMMENT_COLOUR);
}

static uint16_t lineLengthAt(uint16_t offset)
{
    if (offset >= usedBytes) return 0;
    return textLength(textBase + offset);
}

void drawWindow(int drawRows)
{
    fillBytes(rowLengths, 0, sizeof rowLengths);
    uint32_t offset = topOffset;
    for (int16_t row = 1; row <= WINDOW_ROWS; row++) {
        uint16_t length = offset < usedBytes ? lineLengthAt((uint16_t)offset) : 0;
        rowLengths[row] = (int16_t)length;
        if (drawRows) drawRow(offset < usedBytes ? (uint16_t)offset : usedBytes, length, row);
        if (offset < usedBytes) offset += (uint32_t)length + 1;
        else offset = (uint32_t)usedBytes + 1;
    }
}

void drawRow(uint16_t lineOffset, uint16_t lineLength, int16_t row)
{
    char image[WINDOW_COLUMNS + 1];
    fillBytes(image, ' ', WINDOW_COLUMNS);
    image[WINDOW_COLUMNS] = 0;
    uint16_t left = (uint16_t)leftColumn;
    if (left <= lineLength && (uint32_t)lineOffset + left < usedBytes) {
        uint16_t count = (uint16_t)(lineLength - left);
        if (count > WINDOW_COLUMNS) count = WINDOW_COLUMNS;
        moveBytes(image, textBase + lineOffset + left, count);
    }
    writeString(image, normalAttribute, row, 1);
    // The first "rem" of the visible part, if a blank or tab follows it.
    int at = findTextNoCase(image, "rem");
    if (at >= 0 && (image[at + 3] == ' ' || image[at + 3] == '\t')) {
        char word[4] = {image[at], image[at + 1], image[at + 2], 0};
        writeString(word, commentAttribute(), row, 1 + at);
    }
}

void drawModifiedMark(int setModified)
{
    if (currentRecord == NO_RECORD) return;
    OpenFileRecord held;
    OpenFileRecord *record = readOpenFile((uint16_t)currentRecord, &held);
    if (setModified && !record->modified) {
        record->modified = 1;
        writeOpenFile((uint16_t)currentRecord, record);
    }
    if (currentName[0] == 0 || markerColumn == 0) return;
    if (record->modified)
        writeString(modifiedMark, highlightAttribute, 0, markerColumn);
    else
        writeString(" ", normalAttribute, 0, markerColumn);
}

void drawTitle(void)
{
    for (int column = 30; column <= 49; column++) putCharAt(0, column, BOX_HORIZONTAL);
    char title[PATH_SIZE + 3];
    if (currentName[0] == 0) {
        copyText(title, " Untitled");
    } else {
        copyText(title, " ");
        appendText(title, currentName);
    }
    appendText(title, " ");
    int length = textLength(title);
    int start = 40 - length / 2;
    markerColumn = (uint8_t)(39 + length - length / 2);
    writeString(title, highlightAttribute, 0, start);
    drawModifiedMark(0);
}

struct KeyLabel {
    const char *name;
    uint8_t nameColumn;
    const char *description;
    uint8_t descriptionColumn;
};

static const KeyLabel keyLabels[] = {
    {"F1", 10, "AutoExec", 13}, {"F2", 22, "Config", 25}, {"F3", 32, "Open", 35},
    {"F4", 40, "Win", 43},      {"F5", 47, "Sys", 50},    {"F6", 54, "Next", 57},
    {"Esc", 62, "Exit", 66},    {"AltQ", 71, "Quit", 76},
};

void drawKeyBar(void)
{
    char counter[24];
    uint16_t n = formatUnsigned(counter, (uint32_t)(currentLine + 1));
    counter[n++] = '/';
    formatUnsigned(counter + n, (uint32_t)(lineCount < 0 ? 0 : lineCount));
    writeString("           ", normalAttribute, 24, 0);
    writeString(counter, normalAttribute, 24, 0);
    for (unsigned i = 0; i < sizeof keyLabels / sizeof keyLabels[0]; i++) {
        writeString(keyLabels[i].name, highlightAttribute, 24, keyLabels[i].nameColumn);
        writeString(keyLabels[i].description, normalAttribute, 24, keyLabels[i].descriptionColumn);
    }
}
