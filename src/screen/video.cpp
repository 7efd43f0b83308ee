// The video layer: text goes straight into the screen cells; the video BIOS
// is used only for the mode, the cursor, blanking rectangles and the
// teletype report at exit.  setupScreen picks a usable 80-column text mode,
// derives the colour roles once and draws the frame of the edit screen.
#include "screen/screen.h"

#include "platform/geometry.h"
#include "platform/platform.h"

DisplayState display;

enum { MODE_SWITCH_TRIES = 2 };

void writeString(const char *text, uint8_t attribute, int row, int column)
{
    if (display.videoSegment == 0 || row < 0 || row >= SCREEN_ROWS) return;
    for (; *text != 0 && column < 0; text++) column++;
    if (*text != 0 && column < SCREEN_COLUMNS) videoPutText(row, column, text, attribute);
}

// A NUL draws nothing, as in a text.
void putCellAt(int row, int column, uint8_t character, uint8_t attribute)
{
    if (display.videoSegment == 0 || character == 0) return;
    videoPutCell(row, column, character, attribute);
}

void putCharAt(int row, int column, uint8_t character)
{
    putCellAt(row, column, character, display.normalAttribute);
}

// The BIOS scroll service with no lines to move blanks the rectangle.
enum { BIOS_SCROLL_UP = 6 };

void blankArea(int top, int left, int bottom, int right, uint8_t attribute)
{
    // Before a screen is chosen no cell may be touched.
    if (display.videoSegment == 0) return;
    biosScrollWindow(left, top, right, bottom, BIOS_SCROLL_UP, 0, attribute);
}

void clearEditWindow(void)
{
    blankArea(1, 1, WINDOW_ROWS, WINDOW_COLUMNS, display.normalAttribute);
}

void teletypeString(const char *text)
{
    for (; *text != 0; text++) biosTeletype((uint8_t)*text);
}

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
    uint8_t background = display.colourScheme[0], foreground = display.colourScheme[1];
    uint8_t second = display.colourScheme[2], accent = display.colourScheme[3];
    display.normalAttribute = (uint8_t)(background * 16 + foreground);
    display.highlightAttribute = (uint8_t)(background * 16 + accent);
    display.dialogAttribute = (uint8_t)((second & 7) * 16 + background);
    display.dialogTextAttribute = 0x70;
    display.dialogFrameAttribute =
        second == accent ? display.dialogAttribute : (uint8_t)((second & 7) * 16 + accent);
    display.dialogTitleAttribute = display.dialogFrameAttribute;
    display.buttonAttribute = 0x2F;
    display.focusedButtonAttribute = 0x2E;
    display.focusAttribute = display.normalAttribute;
}

static void monochromeRoles(void)
{
    display.colourScheme[0] = 0;
    display.colourScheme[1] = 7;
    display.colourScheme[2] = 7;
    display.colourScheme[3] = 7;
    display.normalAttribute = display.highlightAttribute = 0x07;
    display.dialogAttribute = display.dialogTextAttribute = display.dialogFrameAttribute =
        display.dialogTitleAttribute = 0x70;
    display.buttonAttribute = display.focusedButtonAttribute = 0x07;
    display.focusAttribute = 0x07;
}

int setupScreen(void)
{
    uint16_t modeWord = getVideoMode();
    for (int tries = 0; !usableMode(modeNumber(modeWord)) && tries < MODE_SWITCH_TRIES; tries++) {
        setVideoMode(2);
        modeWord = getVideoMode();
    }
    if ((modeWord >> 8) < SCREEN_COLUMNS) return 0;
    int mode = modeNumber(modeWord);
    if (mode == 2 || mode == 3) {
        display.videoSegment = 0xB800;
    } else if (mode == 7) {
        display.videoSegment = 0xB000;
    } else {
        return 0;
    }
    videoSelectMemory(display.videoSegment);
    if (mode == 7) {
        display.colourDisplay = false;
        monochromeRoles();
    } else {
        display.colourDisplay = true;
        computeColourRoles();
    }
    blankArea(0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1, display.normalAttribute);
    drawBoxLines(0, 0, FRAME_BOTTOM_ROW, SCREEN_COLUMNS - 1, display.normalAttribute, &frameLines);
    setCursorPosition(1, 1);
    return 1;
}

void chooseCursorShapes(uint16_t startShape)
{
    uint16_t endLine = (uint16_t)(startShape & 0xFF);
    display.overtypeCursorShape = endLine;
    display.insertCursorShape = (uint16_t)(((endLine - 1) & 0xFF) << 8 | endLine);
}

void showEditCursor(bool insertMode)
{
    setCursorShape(insertMode ? display.insertCursorShape : display.overtypeCursorShape);
}

const BoxLines frameLines = {BOX_TOP_LEFT,     BOX_TOP_RIGHT,  BOX_BOTTOM_LEFT,
                             BOX_BOTTOM_RIGHT, BOX_HORIZONTAL, BOX_VERTICAL};
const BoxLines thinLines = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};

void drawBoxLines(int top, int left, int bottom, int right, uint8_t attribute,
                  const BoxLines *lines)
{
    // A box one row high is a bar: no corners.
    if (top < bottom) {
        putCellAt(top, left, lines->topLeft, attribute);
        putCellAt(top, right, lines->topRight, attribute);
        putCellAt(bottom, left, lines->bottomLeft, attribute);
        putCellAt(bottom, right, lines->bottomRight, attribute);
    }
    for (int column = left + 1; column <= right - 1; column++) {
        putCellAt(top, column, lines->horizontal, attribute);
        putCellAt(bottom, column, lines->horizontal, attribute);
    }
    for (int row = top + 1; row <= bottom - 1; row++) {
        putCellAt(row, left, lines->vertical, attribute);
        putCellAt(row, right, lines->vertical, attribute);
    }
}

void drawBox(int top, int left, int bottom, int right, uint8_t lineAttribute, uint8_t fillAttribute)
{
    blankArea(top, left, bottom, right, fillAttribute);
    drawBoxLines(top, left, bottom, right, lineAttribute, &frameLines);
}
