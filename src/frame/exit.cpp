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
// own length.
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

// The texts are kept out of the data (PROGRAM_TEXT): on DOS out of the
// segment the text buffer lives in.  Each is copied out as it is written.
struct BannerLine {
    uint8_t row, column, length;
    const char *text;
};

template <int N> static constexpr BannerLine bannerLine(uint8_t row, uint8_t column, const StoredText<N> &stored)
{
    return {row, column, (uint8_t)N, stored.text};
}

static constexpr auto title PROGRAM_TEXT = stored("BOOTPAD start-up files");
static constexpr auto subtitle PROGRAM_TEXT = stored("editor for DOS and Win");
static constexpr auto goodbye PROGRAM_TEXT = stored("Goodbye");
static constexpr auto settled PROGRAM_TEXT = stored("Your start-up files are settled.");
static constexpr auto empty PROGRAM_TEXT = stored("");
static constexpr auto keptLine PROGRAM_TEXT = stored("Every file you kept has its original beside it, as *.baz.");
static constexpr auto givenBackLine PROGRAM_TEXT = stored("Every other file opened was given back as it was before.");
static constexpr auto againLine PROGRAM_TEXT = stored("To change them again, run BOOTPAD once more.");
static constexpr auto listLine PROGRAM_TEXT = stored("Files whose changes you kept, if any:");
// In place of the sixth line when a kept file has no .baz backup, and of
// the seventh when a file was not given back, or given back without its
// date: the banner promises nothing that did not happen.
static constexpr auto noBackup PROGRAM_TEXT = stored("Kept files that have no *.baz are named below.");
static constexpr auto notGivenBack PROGRAM_TEXT = stored("Files that could not be given back are named below.");
static constexpr auto undated PROGRAM_TEXT = stored("Files given back without their date are named below.");

// Lengths 22, 22, 7, 32, 0, 57, 56, 44, 0, 37: each centred on column 40.
static const BannerLine bannerLines[BANNER_LINES] PROGRAM_TEXT = {
    bannerLine(3, 29, title),      bannerLine(4, 29, subtitle),     bannerLine(5, 36, goodbye),
    bannerLine(6, 24, settled),    bannerLine(7, 8, empty),         bannerLine(8, 12, keptLine),
    bannerLine(9, 12, givenBackLine), bannerLine(10, 18, againLine), bannerLine(11, 8, empty),
    bannerLine(12, 21, listLine),
};

static const BannerLine noBackupLine PROGRAM_TEXT = bannerLine(8, 17, noBackup);
static const BannerLine notGivenBackLine PROGRAM_TEXT = bannerLine(9, 15, notGivenBack);
static const BannerLine undatedLine PROGRAM_TEXT = bannerLine(9, 14, undated);

// The last screen of a dead run, finished at start-up, in place of the
// farewell.
static constexpr auto deadRun PROGRAM_TEXT = stored("The last run did not end: it is finished now.");
static constexpr auto anyKey PROGRAM_TEXT = stored("Press a key.");
static const BannerLine deadRunLine PROGRAM_TEXT = bannerLine(6, 17, deadRun);
static const BannerLine anyKeyLine PROGRAM_TEXT = bannerLine(10, 34, anyKey);

static void writeBannerLine(const BannerLine *stored)
{
    BannerLine line;
    copyProgramText(&line, stored, (uint16_t)sizeof line);
    char plain[BANNER_WIDTH];
    copyProgramText(plain, line.text, line.length);
    for (int i = 0; plain[i] != 0; i++) plain[i] = (char)(plain[i] & 0x7F);
    writeString(plain, display.normalAttribute, line.row, line.column);
}

static void drawBannerLine(int k)
{
    const BannerLine *line = &bannerLines[k];
    if (k == 5 && fileSet.keptWithoutBackup) line = &noBackupLine;
    if (k == 6 && fileSet.givenBackUndated) line = &undatedLine;
    if (k == 6 && fileSet.fileNotGivenBack) line = &notGivenBackLine;
    writeBannerLine(line);
}

static void drawBanner(void)
{
    drawBox(2, 7, 13, 70, display.normalAttribute, display.normalAttribute);
    for (int k = 0; k < BANNER_LINES; k++) drawBannerLine(k);
}

// The last screen of a dead run, finished at start-up: its box, and the
// report below it as the exit writes one.

void finishDeadRun(void)
{
    if (!beginDeadRun()) return;
    int tell = deadRunToReport();
    walkOpenFiles(WALK_ASK_KEEP, 0, 0);
    // Hung up before every question was answered: nothing of the dead run
    // is settled on a guess; its record stays for the next start.
    if (hangupRequested()) exitProcess(1);
    settleUnasked();
    walkOpenFiles(WALK_COMMIT, 0, 0);
    walkOpenFiles(WALK_DELETE_SNAPSHOTS, 0, 0);
    settleDeadRecord();
    if (!tell) {
        closeDeadRun();
        return;
    }
    blankArea(0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1, display.normalAttribute);
    drawBox(2, 7, 13, 70, display.normalAttribute, display.normalAttribute);
    // The exit's banner less its farewell: the title, what became of the
    // files, the heading of the report.
    for (int k = 0; k < BANNER_LINES; k++)
        if (k < 2 || k == 5 || k == 6 || k == 9) drawBannerLine(k);
    writeBannerLine(&deadRunLine);
    writeBannerLine(&anyKeyLine);
    setCursorPosition(REPORT_ROW, 0);
    walkOpenFiles(WALK_REPORT_SAVED, 0, 0);
    reportDeadRun();
    closeDeadRun();
    while (pollKey() == 0) {
    }
    setupScreen();
    drawKeyBar();
}

static void releaseTextBuffer(void)
{
    if (editor.textBase != 0) {
        releaseBlock(editor.textBase);
        editor.textBase = 0;
        editor.bufferSize = 0;
    }
}

// Each kept start-up file checked, its findings and a summary printed after
// the final screen when there are any (the text buffer is given back first:
// the checker needs memory).
static void checkKeptFiles(void)
{
    releaseTextBuffer();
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
    releaseTextBuffer();
    if (fileSet.openFileTable != 0) {
        releaseFar(fileSet.openFileTable);
        fileSet.openFileTable = 0;
    }
    releaseRunRecord();
}

// Every file is settled: the run's record goes.  An exit while a dead run
// was being finished leaves that run's record for the next start.
static void endRunRecord(bool keep)
{
    if (!keep) removeRunRecord();
}

void exitSequence(int reason)
{
    if (frame.exitHandlerRan) return;
    frame.exitHandlerRan = true;
    frame.outOfMemory = reason == EXIT_OUT_OF_MEMORY;
    // Ended while a dead run was being finished (no memory, a hang-up):
    // nothing of it is settled without its questions; the next start
    // finishes it.
    bool deadRunLeft = fileSet.recovering;
    if (deadRunLeft) closeDeadRun();
    askWhichToKeep(frame.keepChanges);
    walkOpenFiles(WALK_COMMIT, 0, 0);
    setDrive(frame.initialDrive);
    changeDir(frame.initialDirectory);

    // No screen was ever chosen (no memory for the text, no usable mode):
    // no cell may be touched, only the teletype speaks.
    if (display.videoSegment == 0) {
        if (frame.outOfMemory) teletypeString("Insufficient memory\r\n");
        walkOpenFiles(WALK_DELETE_SNAPSHOTS, 0, 0);
        endRunRecord(deadRunLeft);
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
    endRunRecord(deadRunLeft);
    checkKeptFiles();
    releaseBuffers();
}
