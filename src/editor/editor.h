// Text buffer and editing: the text of the current file in one block, its
// loading, the edit position with cursor movement, the editing operations
// and the drawing of the edit window, title and key bar.
#ifndef BOOTPAD_EDITOR_H
#define BOOTPAD_EDITOR_H

#include <stdint.h>

enum { LINE_PIECE_SIZE = 1000, TAB_STOP_REMAINDER = 3, PATH_SIZE = 81 };
// Lines a text may have: the count and every line index are 16-bit unsigned.
enum { MAX_LINES = 65534 };
// The longest line a file may bring: the cursor's columns are 16-bit.
enum { LONGEST_LINE = 32000 };

// The editor's program-wide state, with its start values.
struct EditorState {
    // ---- the text buffer (buffer.cpp)
    // The lines, each ended by a NUL, packed from offset 0; every byte after
    // the used part is 0.
    char *textBase = nullptr;
    uint16_t bufferSize = 0, usedBytes = 0, freeBytes = 0;
    uint16_t lineCount = 0;
    // Full lower-case path of the current file; empty for an untitled text.
    char currentPath[PATH_SIZE] = "";
    // Its name and extension in the letter case the caller used.
    char currentName[PATH_SIZE] = "";

    // ---- the edit position (cursor.cpp)
    uint16_t currentLine = 0;
    // Cursor on the screen, rows 1 to 22 and columns 1 to 78.
    int16_t cursorRow = 1, cursorColumn = 1;
    // Characters scrolled off the left of every row.
    int16_t leftColumn = 0;
    // Offset of the line on row 1.
    uint16_t topOffset = 0;

    // ---- typing (edit.cpp)
    // Characters typed go in before the cursor; off (Ins), they overtype.
    bool insertMode = true;

    // ---- the window as drawn (render.cpp)
    // Length of the line shown on each row (rows 1 to 22).
    int16_t rowLengths[25] = {};
    // Column of the modified mark beside the title; 0 before a title.
    uint8_t markerColumn = 0;
    // The columns the last title took, the marker included.
    int titleStart = 30, titleEnd = 49;
};
extern EditorState editor;

// ---- text buffer and loading (buffer.cpp)

// Takes the largest free block for the text: 0 when there is none worth
// having (the run cannot go on).
int allocateTextBuffer(void);
void loadFile(const char *path);
uint16_t expandTabs(char *line, uint16_t column = 0);
void trimRight(char *line);
// Builds the full lower-case path loadFile would open; 0 when it would not
// fit 80 characters.
int buildFullPath(const char *path, char *fullPath, char *name);

// ---- edit position and cursor movement (cursor.cpp)

void moveCursor(uint8_t scanCode);
int moveDown(int drawRows);
void goLineEnd(void);

// ---- editing operations (edit.cpp)

void typeChar(uint8_t character);
// Ins: between insert and overtype, the cursor's shape with it.
void toggleInsertMode(void);
void deleteChar(void);
void deleteLeft(void);
void insertTab(void);
void commentLine(const char *prefix, uint16_t startIndex);
void uncommentLine(const char *word);

// ---- edit window rendering (render.cpp)

// The diamond (character 4) shown beside the title of a modified file.
extern const char modifiedMark[2];

void drawWindow(int drawRows);
void drawRow(uint16_t lineOffset, uint16_t lineLength, int16_t row);
void drawModifiedMark(int setModified);
void drawTitle(void);
void drawKeyBar(void);

#endif
