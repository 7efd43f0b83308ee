// The exit sequence, run once at every way out: settle every file of the
// run (asking where the run was left with Esc), give back the start-up
// drive, directory and video mode, then leave a readable last screen: the
// banner in its box and one line per kept file.
#include "frame/frame.h"

#include "check/check.h"
#include "editor/editor.h"
#include "files/files.h"
#include "platform/geometry.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

enum { BANNER_LINES = 10, BANNER_WIDTH = 58, PLAIN_ATTRIBUTE = 0x07, REPORT_ROW = 15 };

// Stored with bit 7 set in every character, so the words are not plain in
// the program file; cleared only as they are written.  Each text takes its
// own length: on DOS they share the data segment with the text buffer.
template <int N> struct StoredText {
    char text[N];
};

template <int N> static constexpr StoredText<N> stored(const char (&plain)[N])
{
    static_assert(N <= BANNER_WIDTH, "a banner line is at most 57 characters");
    StoredText<N> line = {};
    for (int i = 0; i < N - 1; i++) line.text[i] = (char)(plain[i] | 0x80);
    return line;
}

struct BannerLine {
    uint8_t row, column;
    const char *text;
};

static constexpr auto title = stored("BOOTPAD start-up files");
static constexpr auto subtitle = stored("editor for DOS and Win");
static constexpr auto goodbye = stored("Goodbye");
static constexpr auto settled = stored("Your start-up files are settled.");
static constexpr auto empty = stored("");
static constexpr auto keptLine = stored("Every file you kept has its original beside it, as *.baz.");
static constexpr auto givenBackLine = stored("Every other file opened was given back as it was before.");
static constexpr auto againLine = stored("To change them again, run BOOTPAD once more.");
static constexpr auto listLine = stored("Files whose changes you kept, if any:");
// In place of the sixth line when a kept file has no .baz backup, and of
// the seventh when a file was not given back, or given back without its
// date: the banner promises nothing that did not happen.
static constexpr auto noBackup = stored("Kept files that have no *.baz are named below.");
static constexpr auto notGivenBack = stored("Files that could not be given back are named below.");
static constexpr auto undated = stored("Files given back without their date are named below.");

// Lengths 22, 22, 7, 32, 0, 57, 56, 44, 0, 37: each centred on column 40.
static const BannerLine bannerLines[BANNER_LINES] = {
    {3, 29, title.text},   {4, 29, subtitle.text}, {5, 36, goodbye.text},
    {6, 24, settled.text}, {7, 8, empty.text},     {8, 12, keptLine.text},
    {9, 12, givenBackLine.text}, {10, 18, againLine.text}, {11, 8, empty.text},
    {12, 21, listLine.text},
};

static const BannerLine noBackupLine = {8, 17, noBackup.text};
static const BannerLine notGivenBackLine = {9, 15, notGivenBack.text};
static const BannerLine undatedLine = {9, 14, undated.text};

static void drawBanner(void)
{
    drawBox(2, 7, 13, 70, display.normalAttribute, display.normalAttribute);
    for (int k = 0; k < BANNER_LINES; k++) {
        const BannerLine *line = &bannerLines[k];
        if (k == 5 && fileSet.keptWithoutBackup) line = &noBackupLine;
        if (k == 6 && fileSet.givenBackUndated) line = &undatedLine;
        if (k == 6 && fileSet.fileNotGivenBack) line = &notGivenBackLine;
        char plain[BANNER_WIDTH];
        int i = 0;
        for (; line->text[i] != 0; i++) plain[i] = (char)(line->text[i] & 0x7F);
        plain[i] = 0;
        writeString(plain, display.normalAttribute, line->row, line->column);
    }
}

// Each kept start-up file checked, its findings and a summary printed after
// the final screen when there are any (the text buffer is given back first:
// the checker needs memory).
static void checkKeptFiles(void)
{
    if (editor.textBase != 0) {
        releaseBlock(editor.textBase);
        editor.textBase = 0;
        editor.bufferSize = 0;
    }
    // Where the lines go on the screen, they fill the rows below the report
    // and no more, the summary on the last: the banner and report stay.
    int rows = outputRowsLeft();
    check.rowsLeft = (int16_t)(rows > 0 ? rows - 1 : rows);
    check.bootLetter = frame.configSysPath[0];
    if (!beginCheck()) return;
    for (uint16_t i = 0; i < fileSet.openFileCount; i++) {
        OpenFileRecord held;
        OpenFileRecord *record = readOpenFile(i, &held);
        if (!record->modified || record->commitState != COMMIT_DONE) continue;
        checkKeptFile(record->filePath);
    }
    // A clean file gets no line: the final screen stays as it was.
    if (check.errors + check.warnings != 0) printCheckSummary();
    endCheck();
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
    checkKeptFiles();
    releaseBuffers();
}
