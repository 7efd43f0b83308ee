// The video layer: text goes straight into the screen cells; the video BIOS
// is used only for the mode, the cursor, blanking rectangles and the
// teletype report at exit.  setupScreen picks a usable 80-column text mode,
// derives the colour roles once and draws the frame of the edit screen.
#include "screen/screen.h"

#include "frame/frame.h"
#include "platform/platform.h"

uint8_t colourScheme[4] = {1, 7, 7, 14};
int16_t colourDisplay;
uint16_t videoSegment;
uint8_t normalAttribute, highlightAttribute, dialogAttribute, dialogTextAttribute,
    dialogFrameAttribute, dialogTitleAttribute, buttonAttribute, focusedButtonAttribute,
    focusAttribute;

enum { SCREEN_ROWS = 25, SCREEN_COLUMNS = 80, MODE_SWITCH_TRIES = 2 };

void resetScreenState(void)
{
    colourScheme[0] = 1;
    colourScheme[1] = 7;
    colourScheme[2] = 7;
    colourScheme[3] = 14;
    colourDisplay = 0;
    videoSegment = 0;
    normalAttribute = highlightAttribute = dialogAttribute = dialogTextAttribute = 0;
    dialogFrameAttribute = dialogTitleAttribute = buttonAttribute = 0;
    focusedButtonAttribute = focusAttribute = 0;
}

void writeString(const char *text, uint8_t attribute, int row, int column)
{
    if (videoSegment == 0 || row < 0 || row >= SCREEN_ROWS) return;
    for (; *text != 0 && column < 0; text++) column++;
    if (*text != 0 && column < SCREEN_COLUMNS) videoPutText(row, column, text, attribute);
}

void putCellAt(int row, int column, uint8_t character, uint8_t attribute)
{
    char one[2] = {(char)character, 0};
    writeString(one, attribute, row, column);
}

void putCharAt(int row, int column, uint8_t character)
{
    putCellAt(row, column, character, normalAttribute);
}

uint16_t readCell(int row, int column)
{
    return videoGetCell(row, column);
}

void scrollWindow(int left, int top, int right, int bottom, int function, int lineCount,
                  uint8_t attribute)
{
    // Before a screen is chosen no cell may be touched.
    if (videoSegment == 0) return;
    biosScrollWindow(left, top, right, bottom, function, lineCount, attribute);
}

void teletypeString(const char *text)
{
    for (; *text != 0; text++) biosTeletype((uint8_t)*text);
}

uint16_t getCursorPosition(void) { return biosGetCursorPosition(); }
void setCursorPosition(int row, int column) { biosSetCursorPosition(row, column); }
uint16_t getCursorShape(void) { return biosGetCursorShape(); }
void setCursorShape(uint16_t shape) { biosSetCursorShape(shape); }
uint16_t getVideoMode(void) { return biosGetVideoMode(); }
void setVideoMode(int mode) { biosSetVideoMode(mode); }

// The BIOS keeps flag bits above the mode number in the low byte (bit 7:
// the screen was not cleared); the number is the low seven bits.
static int modeNumber(uint16_t modeWord)
{
    return modeWord & 0x7F;
}

static int usableMode(int mode)
{
    return mode == 2 || mode == 3 || mode == 7;
}

static void computeColourRoles(void)
{
    uint8_t background = colourScheme[0], foreground = colourScheme[1];
    uint8_t second = colourScheme[2], accent = colourScheme[3];
    normalAttribute = (uint8_t)(background * 16 + foreground);
    highlightAttribute = (uint8_t)(background * 16 + accent);
    dialogAttribute = (uint8_t)((second & 7) * 16 + background);
    dialogTextAttribute = 0x70;
    dialogFrameAttribute = second == accent ? dialogAttribute : (uint8_t)((second & 7) * 16 + accent);
    dialogTitleAttribute = dialogFrameAttribute;
    buttonAttribute = 0x2F;
    focusedButtonAttribute = 0x2E;
    focusAttribute = normalAttribute;
}

static void monochromeRoles(void)
{
    colourScheme[0] = 0;
    colourScheme[1] = 7;
    colourScheme[2] = 7;
    colourScheme[3] = 7;
    normalAttribute = highlightAttribute = 0x07;
    dialogAttribute = dialogTextAttribute = dialogFrameAttribute = dialogTitleAttribute = 0x70;
    buttonAttribute = focusedButtonAttribute = 0x07;
    focusAttribute = 0x07;
}

void setupScreen(void)
{
    uint16_t modeWord = getVideoMode();
    for (int tries = 0; !usableMode(modeNumber(modeWord)) && tries < MODE_SWITCH_TRIES; tries++) {
        setVideoMode(2);
        modeWord = getVideoMode();
    }
    if ((modeWord >> 8) < SCREEN_COLUMNS) exitProgram();
    int mode = modeNumber(modeWord);
    if (mode == 2 || mode == 3) {
        videoSegment = 0xB800;
    } else if (mode == 7) {
        videoSegment = 0xB000;
    } else {
        exitProgram();
    }
    videoSelectMemory(videoSegment);
    if (mode == 7) {
        colourDisplay = 0;
        monochromeRoles();
    } else {
        colourDisplay = 1;
        computeColourRoles();
    }
    scrollWindow(0, 0, SCREEN_COLUMNS - 1, SCREEN_ROWS - 1, 6, 0, normalAttribute);
    for (int column = 1; column <= 78; column++) {
        putCharAt(0, column, BOX_HORIZONTAL);
        putCharAt(23, column, BOX_HORIZONTAL);
    }
    for (int row = 1; row <= 22; row++) {
        putCharAt(row, 0, BOX_VERTICAL);
        putCharAt(row, 79, BOX_VERTICAL);
    }
    putCharAt(0, 0, BOX_TOP_LEFT);
    putCharAt(0, 79, BOX_TOP_RIGHT);
    putCharAt(23, 0, BOX_BOTTOM_LEFT);
    putCharAt(23, 79, BOX_BOTTOM_RIGHT);
    setCursorPosition(1, 1);
    setCursorShape(insertMode ? insertCursorShape : overtypeCursorShape);
}

void drawBox(int top, int left, int bottom, int right, uint8_t attribute)
{
    putCellAt(top, left, BOX_TOP_LEFT, attribute);
    putCellAt(top, right, BOX_TOP_RIGHT, attribute);
    putCellAt(bottom, left, BOX_BOTTOM_LEFT, attribute);
    putCellAt(bottom, right, BOX_BOTTOM_RIGHT, attribute);
    for (int column = left + 1; column <= right - 1; column++) {
        putCellAt(top, column, BOX_HORIZONTAL, attribute);
        putCellAt(bottom, column, BOX_HORIZONTAL, attribute);
    }
    for (int row = top + 1; row <= bottom - 1; row++) {
        putCellAt(row, left, BOX_VERTICAL, attribute);
        putCellAt(row, right, BOX_VERTICAL, attribute);
    }
    if (bottom - top > 1 && right - left > 1)
        scrollWindow(left + 1, top + 1, right - 1, bottom - 1, 6, 0, attribute);
}
