// Screen and dialogs: the video layer over the 25 x 80 cell screen, the
// Yes/No message box with the pieces every dialog shares, and the one-line
// input field.
#ifndef BOOTPAD_SCREEN_H
#define BOOTPAD_SCREEN_H

#include <stdint.h>

// The cursor, the video mode and readCell come straight from the platform.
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

// The screen's program-wide state, with its start values.
struct DisplayState {
    // Background, foreground, second, accent.
    uint8_t colourScheme[4] = {1, 7, 7, 14};
    bool colourDisplay = false;
    // The cell memory chosen (0xB800 or 0xB000); 0 until a screen is chosen,
    // and then no cell may be touched.
    uint16_t videoSegment = 0;
    // The colour roles, derived once from colourScheme.
    uint8_t normalAttribute = 0, highlightAttribute = 0, dialogAttribute = 0,
            dialogTextAttribute = 0, dialogFrameAttribute = 0, dialogTitleAttribute = 0,
            buttonAttribute = 0, focusedButtonAttribute = 0, focusAttribute = 0;
    // 4,000 bytes (character, attribute per cell) in a far block while a
    // dialog is open, else 0 (msgbox.cpp).
    FarBlock dialogScreenCopy = 0;
    // The cursor while typing: a block for overtype, a thin one for insert.
    uint16_t overtypeCursorShape = 0, insertCursorShape = 0;
};
extern DisplayState display;

void writeString(const char *text, uint8_t attribute, int row, int column);
void putCharAt(int row, int column, uint8_t character);
// One character in an attribute, through the same string writer.
void putCellAt(int row, int column, uint8_t character, uint8_t attribute);
// Blanks the rectangle from (top, left) to (bottom, right), corners
// included, to spaces in the attribute.
void blankArea(int top, int left, int bottom, int right, uint8_t attribute);
// Blanks the edit window inside the frame.
void clearEditWindow(void);
void teletypeString(const char *text);
// Picks a usable 80-column text mode and draws the frame; 0 when the
// machine has none (nothing is drawn then).
int setupScreen(void);
// Derives the two typing cursors from the shape the program started with:
// overtype a block down to its last line, insert the last two lines.
void chooseCursorShapes(uint16_t startShape);
// The typing cursor for the mode: thin while characters are inserted.
void showEditCursor(bool insertMode);
// The characters of a box: the frame's double horizontal and single
// vertical lines, or thin single lines all round (the dialog's panes).
struct BoxLines {
    uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
extern const BoxLines frameLines, thinLines;
// The lines of a box from (top, left) to (bottom, right); inside, nothing
// changes.
void drawBoxLines(int top, int left, int bottom, int right, uint8_t attribute,
                  const BoxLines *lines);
// A frame box with its inside blanked.
void drawBox(int top, int left, int bottom, int right, uint8_t lineAttribute,
             uint8_t fillAttribute);

// ---- keys and the message box and dialog pieces (msgbox.cpp)

// One key: character in the low byte, scan code in the high byte; 0 when
// none waits.  Character 10 comes as 13.  Once the process has been told to
// end from outside (the terminal hung up) every key is Esc, so each dialog
// and field ends as if cancelled; the key loop of the program then leaves.
uint16_t pollKey(void);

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

int messageBox(const char *title, const char *message, int left, int top, int width, int height);
void drawDialogFrame(const char *title, int top, int left, int bottom, int right);
void drawButtons(int focus, int first, int last, const char *firstLabel, const char *secondLabel,
                 int row, int firstColumn, int secondColumn);
int saveDialogScreen(int replace);
void restoreDialogScreen(void);
int readDialogKey(void);

// ---- line input field (input.cpp)

// Edits text (a buffer of maxLength bytes, NUL included) at (row, column),
// showing at most width columns of it and scrolling sideways inside them.
// How a field was left.
enum FieldResult { FIELD_CANCELLED = 0, FIELD_ENTERED = 1, FIELD_NEXT = 2 };
// Ends with FIELD_ENTERED for Enter, FIELD_NEXT for Tab or Down,
// FIELD_CANCELLED for Esc.
FieldResult editLine(char *text, int maxLength, int row, int column, int width);
// Clears the edit window, shows the label at (24, 0) and edits the text after
// it to the end of row 24.
FieldResult promptLine(const char *label, char *text, int maxLength);

#endif
