// Start-up and the key dispatch loop.  Start-up records what the exit
// sequence gives back (drive, directory, video mode, cursor shape), picks
// the boot drive, takes the text buffer, draws the screen and loads the
// first files; then one key after another is routed to its operation.
#include "frame/frame.h"

#include "check/check.h"
#include "editor/editor.h"
#include "files/files.h"
#include "opendlg/opendlg.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "screen/screen.h"

FrameState frame;

void resetProgramState(void)
{
    frame = FrameState();
    editor = EditorState();
    display = DisplayState();
    fileSet = FileSetState();
    openDialog = OpenDialogState();
    check = CheckState();
    resetStreams();
}

// Every way out: status 1 through the process exit.
static void exitProgram(void) __attribute__((noreturn));
static void exitProgram(void)
{
    exitProcess(1);
}

// The boot drive is C: when it holds CONFIG.SYS, else the current drive.
static void chooseBootDrive(void)
{
    frame.configSysPath[0] = 'c';
    frame.autoexecBatPath[0] = 'c';
    fileSet.windowsDir[0] = 0;
    if (!pathExists(frame.configSysPath)) {
        char letter = (char)('a' + frame.initialDrive - 1);
        frame.configSysPath[0] = letter;
        frame.autoexecBatPath[0] = letter;
    }
}

int bootpadCheck(const char *argument)
{
    resetProgramState();
    frame.initialDrive = (uint16_t)getDrive();
    chooseBootDrive();
    if (argument == 0 || argument[0] == 0)
        return checkStartupFiles(frame.configSysPath, frame.autoexecBatPath, 0);
    // Named as the editor names it: the full path, in lower case.
    char full[PATH_SIZE], name[PATH_SIZE];
    if (!buildFullPath(argument, full, name)) copyTextLimited(full, argument, PATH_SIZE);
    return checkStartupFiles(frame.configSysPath, frame.autoexecBatPath, full);
}

void startProgram(const char *argument)
{
    getCurrentDir(frame.initialDirectory, (int)sizeof frame.initialDirectory);
    frame.initialDrive = (uint16_t)getDrive();
    chooseBootDrive();
    // The run record lives in the boot drive's root.
    fileSet.recordDrive = frame.configSysPath[0];
    frame.initialVideoMode = getVideoMode();
    frame.initialCursorShape = getCursorShape();
    chooseCursorShapes(frame.initialCursorShape);
    editor.cursorColumn = 1;
    editor.cursorRow = 1;
    registerExitRoutine();
    if (!allocateTextBuffer()) exitProcess(1, EXIT_OUT_OF_MEMORY);
    if (!setupScreen()) exitProgram();
    showEditCursor(editor.insertMode);
    drawKeyBar();
    finishDeadRun();
    if (argument == 0 || argument[0] == 0) {
        loadFile(frame.configSysPath);
        loadFile(frame.autoexecBatPath);
    } else {
        loadFile(argument);
    }
}

void bootpadMain(const char *argument)
{
    startProgram(argument);
    for (;;) dispatchNextKey();
}

static void openWindowsFile(const char *name)
{
    locateWindowsDir(frame.configSysPath[0]);
    char path[82];
    copyText(path, fileSet.windowsDir);
    appendText(path, name);
    loadFile(path);
    if (fileSet.windowsDir[0] == 0)
        writeString("Can't find Windows", display.normalAttribute, 1, 1);
}

// The record after the current one, by index: names say nothing here, since
// c:\\utils\\go.bat is found inside c:\\utils\\logo.bat.
static void nextOpenFile(void)
{
    if (fileSet.openFileCount == 0) return;
    uint16_t from = fileSet.currentRecord != NO_RECORD ? (uint16_t)fileSet.currentRecord
                                                       : fileSet.currentFileIndex;
    fileSet.currentFileIndex = (uint8_t)((from + 1) % fileSet.openFileCount);
    char path[82];
    if (walkOpenFiles(WALK_PATH_AT_INDEX, 0, path)) loadFile(path);
    // A load refused (its write-back failed) leaves the old file current.
    if (fileSet.currentRecord != NO_RECORD)
        fileSet.currentFileIndex = (uint8_t)fileSet.currentRecord;
}

static void openFromDialog(void)
{
    char path[82];
    if (openFileDialog(path)) loadFile(path);
}

// Function keys and Alt-Q come with character 0 only; the cursor block
// keys also with 224 (the grey keys of an enhanced keyboard).
static void dispatchExtendedKey(uint8_t character, uint8_t scan)
{
    if (character == 0) {
        switch (scan) {
        case SCAN_ALT_Q:
            frame.keepChanges = false;
            exitProgram();
        case SCAN_F1:
            loadFile(frame.autoexecBatPath);
            return;
        case SCAN_F2:
            loadFile(frame.configSysPath);
            return;
        case SCAN_F3:
            openFromDialog();
            return;
        case SCAN_F4:
            openWindowsFile("win.ini");
            return;
        case SCAN_F5:
            openWindowsFile("system.ini");
            return;
        case SCAN_F6:
            nextOpenFile();
            return;
        default:
            break;
        }
    }
    switch (scan) {
    case SCAN_HOME:
    case SCAN_UP:
    case SCAN_PGUP:
    case SCAN_LEFT:
    case SCAN_RIGHT:
    case SCAN_END:
    case SCAN_DOWN:
    case SCAN_PGDN:
        moveCursor(scan);
        break;
    case SCAN_INS:
        toggleInsertMode();
        break;
    case SCAN_DEL:
        deleteChar();
        drawKeyBar();
        break;
    default:
        break;
    }
}

void dispatchNextKey(void)
{
    uint16_t key = pollKey();
    // Told to end from outside (the terminal hung up), here or in a dialog
    // it ended as cancelled: leave as Alt-Q does.
    if (hangupRequested()) {
        frame.keepChanges = false;
        exitProgram();
    }
    uint8_t character = (uint8_t)(key & 0xFF);
    uint8_t scan = (uint8_t)(key >> 8);
    if (key == 0) return;
    bool escapedBefore = frame.escapeRefused;
    frame.escapeRefused = false;
    if (character == KEY_ESC) {
        // Edits that could not be written stay: the user can make room and
        // press Esc again, or leave with Alt-Q.  A second Esc straight after
        // the message leaves all the same, for a file that may never take the
        // text (replaced by another program, a full floppy).
        if (!writeBackCurrentFile() && !escapedBefore) {
            frame.escapeRefused = true;
            return;
        }
        frame.keepChanges = true;
        exitProgram();
    }
    if (character == 0 || character == KEY_EXTENDED) {
        dispatchExtendedKey(character, scan);
    } else if (character == KEY_BACKSPACE) {
        drawModifiedMark(1);
        deleteLeft();
    } else if (character == KEY_TAB) {
        drawModifiedMark(1);
        insertTab();
    } else if (character == '+' && scan == SCAN_KEYPAD_PLUS) {
        if (editor.freeBytes >= 4)
            commentLine("rem ", 0);
        else
            typeChar(character);
    } else if (character == '-' && scan == SCAN_KEYPAD_MINUS) {
        uncommentLine("rem");
    } else {
        typeChar(character);
    }
}
