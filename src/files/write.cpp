// Putting the text on disk: every line followed by CR LF, straight from the
// text buffer through a buffered stream.  The current file is written back
// before another is loaded and before the exit; an untitled text that holds
// something is first given a name with "Save as:".  A write that fails
// reports 0 so that no caller throws the text away.
#include "files/files.h"

#include "editor/editor.h"
#include "platform/geometry.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "screen/screen.h"

static int driveOfPath(const char *path)
{
    int letter = (unsigned char)path[0];
    if (path[0] == 0 || path[1] != ':') return 0;
    if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
    if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
    return 0;
}

// Free bytes > bytes, told without forming the product: clusters x size >
// bytes exactly when clusters > bytes / size.
int hasRoomFor(const char *path, uint32_t bytes)
{
    DiskSpace space;
    if (diskFree(driveOfPath(path), &space) != 0) return 0;
    uint32_t clusterSize = (uint32_t)space.sectorsPerCluster * space.bytesPerSector;
    if (clusterSize == 0) return 0;
    return space.freeClusters > bytes / clusterSize;
}

static int writeTextBuffer(const char *path, int hide)
{
    if (!hasRoomFor(path, editor.usedBytes)) return 0;
    int stream = openStream(path, STREAM_WRITE);
    if (stream < 0) return 0;
    int ok = 1;
    for (uint16_t offset = 0; offset < editor.usedBytes;) {
        uint16_t length = textLength(editor.textBase + offset);
        if (writeStream(stream, editor.textBase + offset, length) != 0 ||
            writeStream(stream, "\r\n", 2) != 0) {
            ok = 0;
            break;
        }
        offset = (uint16_t)(offset + length + 1);
    }
    if (closeStream(stream) != 0) ok = 0;
    if (ok && hide) setHiddenAttribute(path, 1);
    return ok;
}

static void showSaveFailure(void)
{
    writeString("Unable to save file", display.highlightAttribute, KEY_BAR_ROW, 0);
}

// The prompt took the window and the key bar: put the text back in view.
static void redrawEditScreen(void)
{
    clearEditWindow();
    drawWindow(1);
    blankArea(KEY_BAR_ROW, 0, KEY_BAR_ROW, SCREEN_COLUMNS - 1, display.normalAttribute);
    drawKeyBar();
    showEditCursor(editor.insertMode);
    setCursorPosition(editor.cursorRow, editor.cursorColumn);
}

// One empty line: nothing to lose, so nothing to ask for.
static int untitledTextEmpty(void)
{
    return editor.usedBytes <= 1 && editor.lineCount <= 1 &&
           (editor.usedBytes == 0 || editor.textBase[0] == 0);
}

// Names the untitled text.  The name is completed as loadFile completes a
// path, so the record names one file whatever the current directory is
// later.  SAVE_DECLINED when the user gave no name, 0 when the name cannot
// be used.
enum { SAVE_DECLINED = -1 };

static int saveAs(void)
{
    char name[PATH_SIZE];
    name[0] = 0;
    FieldResult answer = promptLine("Save as:", name, PATH_SIZE);
    redrawEditScreen();
    // Cancelled by a hang-up, the field is no answer: nothing goes on from
    // here (no load, no exit with questions) and the run leaves.
    if (answer == FIELD_CANCELLED && hangupRequested()) return 0;
    if (answer == FIELD_CANCELLED || name[0] == 0) return SAVE_DECLINED;
    char fullPath[PATH_SIZE], fileName[PATH_SIZE];
    if (!buildFullPath(name, fullPath, fileName)) {
        showSaveFailure();
        return 0;
    }
    char claimed[PATH_SIZE];
    if (claimFile(fullPath, claimed, PATH_SIZE) != 0) {
        showSaveFailure();
        return 0;
    }
    if (compareNoCase(claimed, fullPath) != 0) toLowerCase(claimed);
    copyText(editor.currentPath, claimed);
    if (!registerCurrentFile()) {
        editor.currentPath[0] = 0;
        showSaveFailure();
        return 0;
    }
    markCurrentFileModified();
    fileSet.untitledModified = false;
    return 1;
}

int writeBackCurrentFile(void)
{
    // During the exit every named text in memory is the one on disk (Esc
    // wrote it, the questions load from disk): writing it again could only
    // harm a file.  An untitled text declined at Esc gets a second chance.
    if (fileSet.settling && editor.currentPath[0] != 0) return 1;
    // Nothing changed since the last write-back: the file has the text.
    if (!currentFileUnwritten()) return 1;
    int named = 0;
    if (editor.currentPath[0] == 0) {
        if (untitledTextEmpty()) return 1;
        // Declining a name is the user's choice to let the untitled text go:
        // the load or the exit goes on, as it does when nothing needs saving.
        int saved = saveAs();
        if (saved == SAVE_DECLINED) return 1;
        if (saved == 0) return 0;
        named = 1;
    }
    // The original must be safe on the disk before it is written over; and
    // in plain view, when the file is written into rather than replaced.
    if (writesInPlace(editor.currentPath)) revealSnapshot(fileSet.currentRecord);
    if (commitSnapshot(fileSet.currentRecord) && writeTextBuffer(editor.currentPath, 0)) {
        markCurrentFileWritten();
        return 1;
    }
    // Not written under the new name: ask again next time.
    if (named) {
        editor.currentPath[0] = 0;
        fileSet.currentRecord = NO_RECORD;
        fileSet.untitledModified = true;
    }
    showSaveFailure();
    return 0;
}
