// The text buffer and loading.  The current file lives in one block taken
// at start-up, as NUL-terminated lines packed from offset 0; every byte after
// the used part is 0.  The block's last byte is a guard that stays 0, so the
// last line always ends inside the block even when its own NUL is not
// counted in usedBytes (a text typed into an empty buffer).
#include "editor/editor.h"

#include "files/files.h"
#include "frame/frame.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "screen/screen.h"

char *textBase;
uint16_t bufferSize, usedBytes, freeBytes;
int16_t lineCount;
char currentPath[PATH_SIZE];
char currentName[PATH_SIZE];

// One piece as read, with room for its tabs expanded (at most four blanks
// each).
static char workLine[4 * LINE_PIECE_SIZE];

void resetBufferState(void)
{
    textBase = 0;
    bufferSize = usedBytes = freeBytes = 0;
    lineCount = 0;
    currentPath[0] = 0;
    currentName[0] = 0;
}

void allocateTextBuffer(void)
{
    textBase = (char *)largestFreeBlock();
    if (textBase == 0 || blockSize(textBase) < 2) {
        textBase = 0;
        exitOutOfMemory();
    }
    bufferSize = (uint16_t)(blockSize(textBase) - 1);
    fillBytes(textBase, 0, blockSize(textBase));
    freeBytes = bufferSize;
    usedBytes = 0;
    lineCount = 1;
}

void trimRight(char *line)
{
    uint16_t n = textLength(line);
    while (n > 0 && (unsigned char)line[n - 1] <= 32) n--;
    line[n] = 0;
}

uint16_t expandTabs(char *line)
{
    uint16_t i = 0;
    while (line[i] != 0) {
        if (line[i] != '\t') {
            i++;
            continue;
        }
        line[i] = ' ';
        i++;
        while (i % 4 != TAB_STOP_REMAINDER) {
            moveBytes(line + i + 1, line + i, (uint16_t)(textLength(line + i) + 1));
            line[i] = ' ';
            i++;
        }
    }
    return i;
}

// "c:" for drive 3.
static void driveLetterPart(char *drive, int number)
{
    drive[0] = (char)('a' + number - 1);
    drive[1] = ':';
    drive[2] = 0;
}

int buildFullPath(const char *path, char *fullPath, char *name)
{
    char drive[256], dir[256], base[256], ext[256];
    splitPath(path, drive, dir, base, ext);
    if (textLength(base) + textLength(ext) >= PATH_SIZE) return 0;
    copyText(name, base);
    appendText(name, ext);
    if (drive[0] == 0) driveLetterPart(drive, getDrive());
    toLowerCase(drive);
    if (drive[0] < 'a' || drive[0] > 'z') return 0;
    // A directory that does not start at the root is taken from the current
    // directory of the drive the path names, as DOS takes it.
    char full[3 * PATH_SIZE];
    copyText(full, drive);
    if (dir[0] != '\\' && dir[0] != '/') {
        char current[PATH_SIZE + 1];
        if (getDriveDir(drive[0] - 'a' + 1, current, (int)sizeof current) != 0) return 0;
        appendText(full, current + 2);
        if (full[textLength(full) - 1] != '\\') appendText(full, "\\");
    }
    if (textLength(full) + textLength(dir) + 1 + textLength(name) > PATH_SIZE - 1) return 0;
    appendText(full, dir);
    uint16_t n = textLength(full);
    if (full[n - 1] != '\\' && full[n - 1] != '/') appendText(full, "\\");
    appendText(full, name);
    toLowerCase(full);
    copyText(fullPath, full);
    return 1;
}

static void clearText(void)
{
    fillBytes(textBase, 0, (uint16_t)(bufferSize + 1));
    freeBytes = bufferSize;
    usedBytes = 0;
    lineCount = 1;
}

// Reads currentPath into the cleared buffer: 1 when the text is loaded (a
// file that does not exist is a new empty text).
static int readCurrentFile(void)
{
    int stream = openStream(currentPath, STREAM_READ_WRITE);
    if (stream < 0) return fileExists(currentPath) != 0;
    int32_t size = streamFileSize(stream);
    if (size > (int32_t)bufferSize) {
        closeStream(stream);
        return 0;
    }
    int loaded = 1;
    lineCount = 0;
    while (readStreamPiece(stream, workLine, LINE_PIECE_SIZE)) {
        lineCount++;
        trimRight(workLine);
        uint16_t n = expandTabs(workLine);
        if ((uint32_t)n + 1 > freeBytes) {
            loaded = 0;
            break;
        }
        moveBytes(textBase + usedBytes, workLine, (uint16_t)(n + 1));
        usedBytes = (uint16_t)(usedBytes + n + 1);
        freeBytes = (uint16_t)(freeBytes - (n + 1));
    }
    // A read that failed part way must not pass for a shorter file.
    if (closeStream(stream) != 0) loaded = 0;
    if (lineCount == 0) lineCount = 1;
    return loaded;
}

static void resetPosition(void)
{
    currentLine = 0;
    leftColumn = 0;
    cursorRow = 1;
    cursorColumn = 1;
    topOffset = 0;
}

static void showLoadFailure(void)
{
    clearText();
    resetPosition();
    // The rows keep showing what was there, but the lengths the cursor keys
    // go by must be those of the empty text.
    drawWindow(0);
    writeString("Can't edit: ", normalAttribute, 1, 1);
    writeString(currentPath, normalAttribute, 1, 14);
    setCursorPosition(1, 1);
    currentPath[0] = 0;
}

void loadFile(const char *path)
{
    if (path == 0 || path[0] == 0) return;
    // Edits that cannot be written back stay on the screen: loading another
    // file now would throw them away.
    if (!writeBackCurrentFile()) return;
    for (int column = 0; column <= 9; column++) writeString(" ", highlightAttribute, 24, column);
    writeString("Wait...", highlightAttribute, 24, 0);

    char name[PATH_SIZE];
    int built = buildFullPath(path, currentPath, name);
    if (built) {
        copyText(currentName, name);
    } else {
        // Too long or on no drive: show what was asked for, as far as it fits.
        copyTextLimited(currentPath, path, PATH_SIZE);
        toLowerCase(currentPath);
        nameOfPath(path, currentName, PATH_SIZE);
    }
    // From here on the record stands for the file this path names now (a
    // link's target), whatever its names do later.
    char claimed[PATH_SIZE];
    if (built && claimFile(currentPath, claimed, PATH_SIZE) == 0) {
        if (compareNoCase(claimed, currentPath) != 0) {
            toLowerCase(claimed);
            copyText(currentPath, claimed);
            nameOfPath(currentPath, currentName, PATH_SIZE);
        }
    } else {
        built = 0;
    }
    clearText();
    int loaded = built && readCurrentFile();
    for (int column = 0; column <= 9; column++) writeString(" ", normalAttribute, 24, column);
    if (loaded) loaded = registerCurrentFile();
    if (loaded) {
        resetPosition();
        scrollWindow(1, 1, 78, 22, 6, 0, normalAttribute);
        setCursorPosition(cursorRow, cursorColumn);
        drawWindow(1);
    } else {
        showLoadFailure();
    }
    drawModifiedMark(0);
    drawTitle();
    drawKeyBar();
}
