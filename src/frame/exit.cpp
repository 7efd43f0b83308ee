// The exit sequence, run once at every way out: settle every file of the
// run (asking where the run was left with Esc), give back the start-up
// drive, directory and video mode, then leave a readable last screen: the
// banner in its box and one line per kept file.
#include "frame/frame.h"

#include "editor/editor.h"
#include "files/files.h"
#include "platform/geometry.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

enum { BANNER_LINES = 10, BANNER_WIDTH = 58, PLAIN_ATTRIBUTE = 0x07, REPORT_ROW = 15 };

// Stored with bit 7 set in every character, so the words are not plain in
// the program file; cleared only as they are written.
struct BannerLine {
    uint8_t row, column;
    char text[BANNER_WIDTH];
};

static constexpr BannerLine storedLine(uint8_t row, uint8_t column, const char *text)
{
    BannerLine line = {row, column, {}};
    for (int i = 0; text[i] != 0 && i < BANNER_WIDTH - 1; i++)
        line.text[i] = (char)(text[i] | 0x80);
    return line;
}

// Lengths 22, 22, 7, 32, 0, 57, 56, 44, 0, 37: each centred on column 40.
static const BannerLine bannerLines[BANNER_LINES] = {
    storedLine(3, 29, "BOOTPAD start-up files"),
    storedLine(4, 29, "editor for DOS and Win"),
    storedLine(5, 36, "Goodbye"),
    storedLine(6, 24, "Your start-up files are settled."),
    storedLine(7, 8, ""),
    storedLine(8, 12, "Every file you kept has its original beside it, as *.baz."),
    storedLine(9, 12, "Every other file opened was given back as it was before."),
    storedLine(10, 18, "To change them again, run BOOTPAD once more."),
    storedLine(11, 8, ""),
    storedLine(12, 21, "Files whose changes you kept, if any:"),
};

// In place of the seventh line when a file was not given back: the banner
// promises nothing that did not happen.
static const BannerLine notGivenBackLine =
    storedLine(9, 15, "Files that could not be given back are named below.");

static void drawBanner(void)
{
    drawBox(2, 7, 13, 70, display.normalAttribute, display.normalAttribute);
    for (int k = 0; k < BANNER_LINES; k++) {
        const BannerLine *line = k == 6 && fileSet.fileNotGivenBack ? &notGivenBackLine : &bannerLines[k];
        char plain[BANNER_WIDTH];
        int i = 0;
        for (; line->text[i] != 0; i++) plain[i] = (char)(line->text[i] & 0x7F);
        plain[i] = 0;
        writeString(plain, display.normalAttribute, line->row, line->column);
    }
}

static void releaseBuffers(void)
{
    if (editor.textBase != 0) {
        releaseBlock(editor.textBase);
        editor.textBase = 0;
        editor.bufferSize = 0;
    }
    if (fileSet.openFileTable != 0) {
        releaseFar(fileSet.openFileTable);
        fileSet.openFileTable = 0;
    }
}

void exitSequence(int reason)
{
    if (frame.exitHandlerRan) return;
    frame.exitHandlerRan = true;
    frame.outOfMemory = reason == EXIT_OUT_OF_MEMORY;
    askWhichToKeep(frame.keepChanges);
    walkOpenFiles(WALK_COMMIT, 0, 0);
    setDrive(frame.initialDrive);
    changeDir(frame.initialDirectory);

    // No screen was ever chosen (no memory for the text, no usable mode):
    // no cell may be touched, only the teletype speaks.
    if (display.videoSegment == 0) {
        if (frame.outOfMemory) teletypeString("Insufficient memory\r\n");
        walkOpenFiles(WALK_DELETE_SNAPSHOTS, 0, 0);
        releaseBuffers();
        return;
    }
    if (getVideoMode() != frame.initialVideoMode) setVideoMode(frame.initialVideoMode & 0xFF);
    // The banner's places assume 80 columns; a narrower start-up mode gets
    // the messages and the report alone.
    int wide = (getVideoMode() >> 8) >= 80;
    blankArea(0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1, PLAIN_ATTRIBUTE);
    // Above the box, which starts on row 2, so both stay readable.
    setCursorPosition(0, 0);
    if (frame.outOfMemory) teletypeString("Insufficient memory");
    if (wide) drawBanner();
    setCursorShape(frame.initialCursorShape);
    setCursorPosition(wide ? REPORT_ROW : 1, 0);
    walkOpenFiles(WALK_REPORT_SAVED, 0, 0);
    walkOpenFiles(WALK_DELETE_SNAPSHOTS, 0, 0);
    releaseBuffers();
}
