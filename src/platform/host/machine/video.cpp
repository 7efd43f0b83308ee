// The video BIOS over a cell array: the same for the terminal and for the
// headless backend, so tests see exactly what the terminal would show.
#include "platform/host/machine/video.h"

#include "platform/platform.h"

namespace hostvideo {

// Keeps a text screen in one shared state: cells with the attribute in the high byte and the
// character in the low one, the cursor, the mode word and a log of teletype output. The cell
// functions check or clip their coordinates, while setCursorPosition stores whatever it gets.
// biosTeletype therefore brings the cursor back on screen before it writes, and goes through
// newLine to biosScrollWindow when the bottom row is full.
VideoState video;

void reset(uint16_t startMode, uint16_t startShape)
{
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLUMNS; c++) video.cells[r][c] = 0x0720;
    video.cursorRow = video.cursorColumn = 0;
    video.cursorShape = startShape;
    video.modeWord = startMode;
    video.modeLocked = false;
    video.teletypeLog.clear();
}

bool cursorVisible()
{
    // A cursor parked outside the screen counts as hidden, as does a shape with bit 2000h set.
    return video.cursorRow >= 0 && video.cursorRow < ROWS && video.cursorColumn >= 0 &&
           video.cursorColumn < COLUMNS && (video.cursorShape & 0x2000) == 0;
}

}  // namespace hostvideo

using namespace hostvideo;

// The text modes keep 80 columns except 0 and 1; any other mode number is
// taken as given, with 80 columns.
void setVideoMode(int mode)
{
    if (video.modeLocked) return;
    int columns = (mode == 0 || mode == 1) ? 40 : 80;
    // Columns go in the high byte, the mode in the low one: mode 3 gives 5003h.
    video.modeWord = (uint16_t)(columns << 8 | (mode & 0xFF));
}

void videoSelectMemory(uint16_t segment)
{
    (void)segment;
}

void videoPutCell(int row, int column, uint8_t character, uint8_t attribute)
{
    if (row < 0 || row >= ROWS || column < 0 || column >= COLUMNS) return;
    video.cells[row][column] = (uint16_t)(attribute << 8 | character);
}

void videoPutText(int row, int column, const char *text, uint8_t attribute)
{
    // Text is cut at the right edge, not wrapped. From column -2 the first two characters are
    // dropped by videoPutCell and the third lands in column 0.
    for (; *text != 0 && column < COLUMNS; text++, column++)
        videoPutCell(row, column, (uint8_t)*text, attribute);
}

void videoSaveCells(FarBlock copy)
{
    uint8_t bytes[SCREEN_CELL_BYTES], *at = bytes;
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLUMNS; c++) {
            *at++ = (uint8_t)(video.cells[r][c] & 0xFF);
            *at++ = (uint8_t)(video.cells[r][c] >> 8);
        }
    // Character first, then attribute, whatever the host's byte order. farCopyIn aborts if the
    // block is smaller than SCREEN_CELL_BYTES.
    farCopyIn(copy, 0, bytes, SCREEN_CELL_BYTES);
}

void videoRestoreCells(FarBlock copy)
{
    uint8_t bytes[SCREEN_CELL_BYTES];
    farCopyOut(bytes, copy, 0, SCREEN_CELL_BYTES);
    const uint8_t *at = bytes;
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLUMNS; c++, at += 2) video.cells[r][c] = (uint16_t)(at[1] << 8 | at[0]);
}

uint16_t readCell(int row, int column)
{
    if (row < 0 || row >= ROWS || column < 0 || column >= COLUMNS) return 0;
    return video.cells[row][column];
}

// Function 6 scrolls up, 7 down; a line count of 0 (or one at least the
// window's height) blanks the window.
void biosScrollWindow(int left, int top, int right, int bottom, int function, int lineCount,
                      uint8_t attribute)
{
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right >= COLUMNS) right = COLUMNS - 1;
    if (bottom >= ROWS) bottom = ROWS - 1;
    // Nothing of the window is left after clipping, or it was given inside out.
    if (left > right || top > bottom) return;
    int height = bottom - top + 1;
    if (lineCount <= 0 || lineCount > height) lineCount = height;
    uint16_t blank = (uint16_t)(attribute << 8 | ' ');
    // Bottom row first, so each source row is read before it is overwritten: for rows 0 to 4 and
    // one line, row 4 takes row 3, and at last row 0 turns blank.
    if (function == 7) {
        for (int r = bottom; r >= top; r--)
            for (int c = left; c <= right; c++)
                video.cells[r][c] = r - lineCount >= top ? video.cells[r - lineCount][c] : blank;
    } else {
        // Any function but 7 scrolls up, top row first for the same reason.
        for (int r = top; r <= bottom; r++)
            for (int c = left; c <= right; c++)
                video.cells[r][c] = r + lineCount <= bottom ? video.cells[r + lineCount][c] : blank;
    }
}

uint16_t getCursorPosition(void)
{
    // Row 5, column 10 gives 050Ah; a stored -1 reads back as FFh.
    return (uint16_t)((video.cursorRow & 0xFF) << 8 | (video.cursorColumn & 0xFF));
}

void setCursorPosition(int row, int column)
{
    video.cursorRow = row;
    video.cursorColumn = column;
}

uint16_t getCursorShape(void)
{
    return video.cursorShape;
}

void setCursorShape(uint16_t shape)
{
    video.cursorShape = shape;
}

// The line scrolled in takes the attribute under the cursor, as the BIOS does.
static void newLine()
{
    if (video.cursorRow < ROWS - 1) {
        // The column stays, so a line feed alone moves straight down.
        video.cursorRow++;
        return;
    }
    video.cursorRow = ROWS - 1;
    int column = video.cursorColumn >= 0 && video.cursorColumn < COLUMNS ? video.cursorColumn : 0;
    // Read before the scroll, which replaces the bottom row.
    uint8_t attribute = (uint8_t)(video.cells[video.cursorRow][column] >> 8);
    biosScrollWindow(0, 0, COLUMNS - 1, ROWS - 1, 6, 1, attribute);
}

void biosTeletype(uint8_t character)
{
    // Control characters are logged too, before they are acted on.
    video.teletypeLog += (char)character;
    if (video.cursorRow < 0 || video.cursorRow >= ROWS) video.cursorRow = ROWS - 1;
    if (video.cursorColumn < 0 || video.cursorColumn >= COLUMNS) video.cursorColumn = 0;
    switch (character) {
    case 7:
        beep();
        return;
    case 8:
        // Backspace only moves the cursor: it erases nothing and stops at column 0.
        if (video.cursorColumn > 0) video.cursorColumn--;
        return;
    case 10:
        newLine();
        return;
    case 13:
        video.cursorColumn = 0;
        return;
    default:
        break;
    }
    uint16_t &cell = video.cells[video.cursorRow][video.cursorColumn];
    // The cell keeps its attribute: 'B' written over 1F41h gives 1F42h.
    cell = (uint16_t)((cell & 0xFF00) | character);
    if (++video.cursorColumn == COLUMNS) {
        // Set before newLine, so a scroll here takes its attribute from column 0 of the bottom
        // row.
        video.cursorColumn = 0;
        newLine();
    }
}
