// Screen and dialogs: the video layer over the 25 x 80 cell screen, the
// Yes/No message box with the pieces every dialog shares, and the one-line
// input field.
#ifndef BOOTPAD_SCREEN_H
#define BOOTPAD_SCREEN_H

#include <stdint.h>

#include "platform/platform.h"

// ---- video layer and frame (video.cpp)

// Box characters: double horizontal, single vertical lines.
enum {
    BOX_TOP_LEFT = 0xD5,
    BOX_TOP_RIGHT = 0xB8,
    BOX_BOTTOM_LEFT = 0xD4,
    BOX_BOTTOM_RIGHT = 0xBE,
    BOX_HORIZONTAL = 0xCD,
    BOX_VERTICAL = 0xB3,
};

// Background, foreground, second, accent.
extern uint8_t colourScheme[4];
extern int16_t colourDisplay;
extern uint16_t videoSegment;
extern uint8_t normalAttribute, highlightAttribute, dialogAttribute, dialogTextAttribute,
    dialogFrameAttribute, dialogTitleAttribute, buttonAttribute, focusedButtonAttribute,
    focusAttribute;

void writeString(const char *text, uint8_t attribute, int row, int column);
void putCharAt(int row, int column, uint8_t character);
// One character in an attribute, through the same string writer.
void putCellAt(int row, int column, uint8_t character, uint8_t attribute);
// Attribute in the high byte, character in the low byte.
uint16_t readCell(int row, int column);
void scrollWindow(int left, int top, int right, int bottom, int function, int lineCount,
                  uint8_t attribute);
void teletypeString(const char *text);
uint16_t getCursorPosition(void);
void setCursorPosition(int row, int column);
uint16_t getCursorShape(void);
void setCursorShape(uint16_t shape);
uint16_t getVideoMode(void);
void setVideoMode(int mode);
void setupScreen(void);
void drawBox(int top, int left, int bottom, int right, uint8_t attribute);
void resetScreenState(void);

// ---- message box and dialog pieces (msgbox.cpp)

enum {
    DIALOG_KEY_NONE = 0,
    DIALOG_KEY_UP = -1,
    DIALOG_KEY_DOWN = -2,
    DIALOG_KEY_LEFT = -11,
    DIALOG_KEY_RIGHT = -12,
    DIALOG_KEY_END = -13,
    DIALOG_KEY_HOME = -14,
    DIALOG_KEY_DELETE = -15,
    DIALOG_KEY_TAB = 9,
    DIALOG_KEY_ENTER = 13,
    DIALOG_KEY_ESCAPE = 27,
};

// 4,000 bytes (character, attribute per cell) while a dialog is open, else null.
extern FarBlock dialogScreenCopy;

int messageBox(const char *title, const char *message, int left, int top, int width, int height);
void drawDialogFrame(const char *title, int top, int bottom, int left, int right);
void drawButtons(int focus, int first, int last, const char *firstLabel, const char *secondLabel,
                 int row, int firstColumn, int secondColumn);
int saveDialogScreen(int replace);
void restoreDialogScreen(void);
int readDialogKey(void);
void resetDialogState(void);

// ---- line input field (input.cpp)

int isTypeable(int character);
// Edits text (a buffer of maxLength bytes, NUL included) at (row, column),
// showing at most width columns of it and scrolling sideways inside them.
// Gives 1 for Enter, 2 for Tab or Down, 0 for Esc.
int editLine(char *text, int maxLength, int row, int column, int width);
// Clears the edit window, shows the label at (24, 0) and edits the text after
// it to the end of row 24.
int promptLine(const char *label, char *text, int maxLength);

#endif
