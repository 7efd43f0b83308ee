// The text buffer and loading.  The current file lives in one block taken
// at start-up, as NUL-terminated lines packed from offset 0; every byte after
// the used part is 0.  The block's last byte is a guard that stays 0, so the
// last line always ends inside the block even when its own NUL is not
// counted in usedBytes (a text typed into an empty buffer).
#include "editor/editor.h"

#include "files/files.h"
#include "platform/geometry.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "screen/screen.h"

EditorState editor;

int allocateTextBuffer(void)
{
    editor.textBase = (char *)largestFreeBlock();
    if (editor.textBase == 0 || blockSize(editor.textBase) < 2) {
        editor.textBase = 0;
        return 0;
    }
    editor.bufferSize = (uint16_t)(blockSize(editor.textBase) - 1);
    fillBytes(editor.textBase, 0, blockSize(editor.textBase));
    editor.freeBytes = editor.bufferSize;
    editor.usedBytes = 0;
    editor.lineCount = 1;
    return 1;
}

void trimRight(char *line)
{
    uint16_t n = textLength(line);
    while (n > 0 && (unsigned char)line[n - 1] <= 32) n--;
    line[n] = 0;
}

uint16_t expandTabs(char *line, uint16_t column)
{
    uint16_t i = 0;
    while (line[i] != 0) {
        if (line[i] != '\t') {
            i++;
            continue;
        }
        line[i] = ' ';
        i++;
        while ((column + i) % 4 != TAB_STOP_REMAINDER) {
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

// Folds "." and ".." and doubled separators of a full path in place, with
// backslashes throughout: "c:\\dos\\..\\config.sys" -> "c:\\config.sys".  ".."
// at the root stays at the root, as DOS takes it.
static void foldDots(char *full)
{
    char folded[4 * PATH_SIZE];
    uint16_t out = 2;
    const char *in = full + 2;
    folded[0] = full[0];
    folded[1] = full[1];
    folded[out++] = '\\';
    for (;;) {
        while (isSlash(*in)) in++;
        if (*in == 0) break;
        const char *start = in;
        while (*in != 0 && !isSlash(*in)) in++;
        uint16_t length = (uint16_t)(in - start);
        if (length == 1 && start[0] == '.') continue;
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            if (out > 3) {
                out--;
                while (folded[out - 1] != '\\') out--;
            }
            continue;
        }
        moveBytes(folded + out, start, length);
        out += length;
        folded[out++] = '\\';
    }
    if (out > 3) out--;
    folded[out] = 0;
    copyText(full, folded);
}

int buildFullPath(const char *path, char *fullPath, char *name)
{
    // A wildcard names no one file: DOS would refuse it, a host folder would
    // make a file no DOS can open.
    if (hasWildcard(path)) return 0;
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
    char full[4 * PATH_SIZE];
    copyText(full, drive);
    if (!isSlash(dir[0])) {
        char current[PATH_SIZE + 1];
        if (getDriveDir(drive[0] - 'a' + 1, current, (int)sizeof current) != 0) return 0;
        appendText(full, current + 2);
        if (full[textLength(full) - 1] != '\\') appendText(full, "\\");
    }
    if (textLength(full) + textLength(dir) + 1 + textLength(name) > 2 * PATH_SIZE) return 0;
    appendText(full, dir);
    if (!endsInSlash(full)) appendText(full, "\\");
    appendText(full, name);
    foldDots(full);
    // One file, one name: the system's own name for it when it has one
    // that fits (else the path as folded, which still opens the file).
    char known[PATH_SIZE];
    if (trueName(full, known, PATH_SIZE) == 0) copyText(full, known);
    if (textLength(full) > PATH_SIZE - 1) return 0;
    // A name that is no 8.3 name (a long host name) is shown as the 8.3
    // name the directory search lists the file under.
    char listed[PATH_SIZE];
    if (name[0] != 0 && shortName(full, listed, PATH_SIZE) == 0 && compareNoCase(listed, name) != 0)
        copyText(name, listed);
    toLowerCase(full);
    copyText(fullPath, full);
    return 1;
}

static void clearText(void)
{
    fillBytes(editor.textBase, 0, (uint16_t)(editor.bufferSize + 1));
    editor.freeBytes = editor.bufferSize;
    editor.usedBytes = 0;
    editor.lineCount = 1;
}

// Reads currentPath into the cleared buffer: 1 when the text is loaded (a
// file that does not exist is a new empty text).
static int readCurrentFile(void)
{
    int stream = openStream(editor.currentPath, STREAM_READ_WRITE);
    if (stream < 0) return !pathExists(editor.currentPath);
    // The buffer keeps one NUL where the file has CR LF, so a file of twice
    // the buffer may still fit (a text of empty lines); what does not fit is
    // told piece by piece below.
    int32_t size = streamFileSize(stream);
    if (size < 0 || (size + 1) / 2 > (int32_t)editor.bufferSize) {
        closeStream(stream);
        return 0;
    }
    // One piece as read, with room for its tabs expanded (at most four blanks
    // each).  On the stack, not in the data: on DOS every byte of data is a
    // byte less for the text buffer, while the stack has the room.
    char workLine[4 * LINE_PIECE_SIZE];
    int loaded = 1;
    editor.lineCount = 0;
    // A line longer than a piece comes in several pieces: each one after the
    // first goes on the same line, so a long line stays one line.
    uint16_t lineStart = 0;
    int continuing = 0;
    for (;;) {
        int read = readStreamPiece(stream, workLine, LINE_PIECE_SIZE);
        if (read == 0) break;
        // A NUL cannot be held in a line: keeping the file would cut it.
        if (textLength(workLine) != read || (!continuing && editor.lineCount == MAX_LINES)) {
            loaded = 0;
            break;
        }
        int goesOn = read == LINE_PIECE_SIZE - 1 && workLine[read - 1] != '\n';
        if (continuing) {
            // The piece takes the place of the NUL that ended the line so far.
            editor.usedBytes--;
            editor.freeBytes++;
        } else {
            editor.lineCount++;
            lineStart = editor.usedBytes;
        }
        uint16_t column = (uint16_t)(editor.usedBytes - lineStart);
        if (!goesOn) trimRight(workLine);
        uint16_t n = expandTabs(workLine, column);
        if (!goesOn) {
            // Blanks that ended the previous piece end the line too.
            while (n == 0 && editor.usedBytes > lineStart &&
                   (unsigned char)editor.textBase[editor.usedBytes - 1] <= 32) {
                editor.usedBytes--;
                editor.freeBytes++;
            }
        }
        // The cursor's columns are 16-bit: a longer line is not edited.
        if (column + n > LONGEST_LINE) {
            loaded = 0;
            break;
        }
        // The last line may end in the guard byte, as a text typed to the
        // full buffer does, so what was saved from a full buffer loads.
        uint16_t cost = (uint16_t)(n + 1);
        if (n + 1 > editor.freeBytes && n == editor.freeBytes && streamAtEnd(stream)) cost = n;
        if (cost > editor.freeBytes) {
            loaded = 0;
            break;
        }
        moveBytes(editor.textBase + editor.usedBytes, workLine, (uint16_t)(n + 1));
        editor.usedBytes += cost;
        editor.freeBytes -= cost;
        continuing = goesOn;
    }
    // A read that failed part way must not pass for a shorter file.
    if (closeStream(stream) != 0) loaded = 0;
    if (editor.lineCount == 0) editor.lineCount = 1;
    return loaded;
}

static void resetPosition(void)
{
    editor.currentLine = 0;
    editor.leftColumn = 0;
    editor.cursorRow = 1;
    editor.cursorColumn = 1;
    editor.topOffset = 0;
}

static void showLoadFailure(void)
{
    clearText();
    resetPosition();
    // What the window showed is no longer the text; the lengths the cursor
    // keys go by are those of the empty text.
    clearEditWindow();
    drawWindow(0);
    writeString("Can't edit: ", display.normalAttribute, 1, 1);
    writeString(" ", display.normalAttribute, 1, 13);
    writeString(editor.currentPath, display.normalAttribute, 1, 14);
    setCursorPosition(1, 1);
    editor.currentPath[0] = 0;
    // The untitled text is a text of its own, changed by nothing yet.
    fileSet.currentRecord = NO_RECORD;
    fileSet.untitledModified = false;
}

void loadFile(const char *path)
{
    if (path == 0 || path[0] == 0) return;
    // Edits that cannot be written back stay on the screen: loading another
    // file now would throw them away.
    if (!writeBackCurrentFile()) return;
    for (int column = 0; column <= 9; column++)
        writeString(" ", display.highlightAttribute, KEY_BAR_ROW, column);
    writeString("Wait...", display.highlightAttribute, KEY_BAR_ROW, 0);

    char name[PATH_SIZE];
    int built = buildFullPath(path, editor.currentPath, name);
    if (built) {
        copyText(editor.currentName, name);
    } else {
        // Too long or on no drive: show what was asked for, as far as it fits.
        copyTextLimited(editor.currentPath, path, PATH_SIZE);
        toLowerCase(editor.currentPath);
        nameOfPath(path, editor.currentName, PATH_SIZE);
    }
    // From here on the record stands for the file this path names now (a
    // link's target), whatever its names do later.
    char claimed[PATH_SIZE];
    // A path that folds to a root (C:\ or C:\DOS\..) names no file, though
    // DOS may answer "file not found" for it: a new file there could never
    // be written.
    if (built && !endsInSlash(editor.currentPath) &&
        claimFile(editor.currentPath, claimed, PATH_SIZE) == 0) {
        if (compareNoCase(claimed, editor.currentPath) != 0) {
            toLowerCase(claimed);
            copyText(editor.currentPath, claimed);
            nameOfPath(editor.currentPath, editor.currentName, PATH_SIZE);
        }
    } else {
        built = 0;
    }
    clearText();
    int loaded = built && readCurrentFile();
    for (int column = 0; column <= 9; column++)
        writeString(" ", display.normalAttribute, KEY_BAR_ROW, column);
    if (loaded) loaded = registerCurrentFile();
    if (loaded) {
        resetPosition();
        clearEditWindow();
        setCursorPosition(editor.cursorRow, editor.cursorColumn);
        drawWindow(1);
    } else {
        showLoadFailure();
    }
    drawModifiedMark(0);
    drawTitle();
    drawKeyBar();
}
