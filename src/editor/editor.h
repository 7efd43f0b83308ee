// Text buffer and editing: the text of the current file in one block, its
// loading, the edit position with cursor movement, the editing operations
// and the drawing of the edit window, title and key bar.
#ifndef BOOTPAD_EDITOR_H
#define BOOTPAD_EDITOR_H

#include <stdint.h>

enum { LINE_PIECE_SIZE = 1000, TAB_STOP_REMAINDER = 3, PATH_SIZE = 81 };
// Lines a text may have: the count and every line index are 16-bit unsigned.
enum { MAX_LINES = 65534 };

// ---- text buffer and loading (buffer.cpp)

// The lines, each ended by a NUL, packed from offset 0; every byte after the
// used part is 0.
extern char *textBase;
extern uint16_t bufferSize, usedBytes, freeBytes;
extern uint16_t lineCount;
// Full lower-case path of the current file; empty for an untitled text.
extern char currentPath[PATH_SIZE];
// Its name and extension in the letter case the caller used.
extern char currentName[PATH_SIZE];

void allocateTextBuffer(void);
void loadFile(const char *path);
uint16_t expandTabs(char *line);
void trimRight(char *line);
// Builds the full lower-case path loadFile would open; 0 when it would not
// fit 80 characters.
int buildFullPath(const char *path, char *fullPath, char *name);
void resetBufferState(void);

// ---- edit position and cursor movement (cursor.cpp)

extern uint16_t currentLine;
extern int16_t cursorRow, cursorColumn, leftColumn;
extern uint16_t topOffset;

void moveCursor(uint8_t scanCode);
int moveDown(int drawRows);
void goLineEnd(void);
void resetCursorState(void);

// ---- editing operations (edit.cpp)

void typeChar(uint8_t character);
void deleteChar(void);
void deleteLeft(void);
void insertTab(void);
void commentLine(const char *prefix, uint16_t startIndex);
void uncommentLine(const char *word);

// ---- edit window rendering (render.cpp)

extern int16_t rowLengths[25];
extern uint8_t markerColumn;
// The diamond (character 4) shown beside the title of a modified file.
extern const char modifiedMark[2];

void drawWindow(int drawRows);
void drawRow(uint16_t lineOffset, uint16_t lineLength, int16_t row);
void drawModifiedMark(int setModified);
void drawTitle(void);
void drawKeyBar(void);
void resetRenderState(void);

#endif
