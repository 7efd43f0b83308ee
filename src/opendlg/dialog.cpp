// The Open File dialog of F3.  The user types a name, a pattern or a path
// in the field, or picks an entry from one of the three panes; the dialog
// gives back the full path to open.  Applying the field changes the current
// drive and directory, and those changes outlive the dialog.  The field
// text also outlives it: the next opening shows what this one left.
#include "opendlg/opendlg.h"

#include "editor/editor.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "screen/screen.h"

OpenDialogState openDialog;

enum {
    FIELD_ROW = 4,
    FIELD_COLUMN = 26,
    FIELD_WIDTH = 39,
    FIELD_SIZE = 81,
    FIELD_BLANK_ATTRIBUTE = 0x08,
    FIELD_TEXT_ATTRIBUTE = 0x07,
    LABEL_ROW = 6,
    DIRECTORY_LABEL_COLUMN = 30,
    BUTTON_ROW = 19,
    OPEN_BUTTON_COLUMN = 47,
    CANCEL_BUTTON_COLUMN = 57,
    PATH_LIMIT = 80,
    WORK_SIZE = 256,
};

static const char OPEN_LABEL[] = "  Open  ";
static const char CANCEL_LABEL[] = " Cancel ";

// The field's columns blanked, then as much of its text as they hold.
static void showField(int row, int column)
{
    for (int i = 0; i < FIELD_WIDTH; i++) {
        char blank[2] = {' ', 0};
        writeString(blank, FIELD_BLANK_ATTRIBUTE, row, column + i);
    }
    char shown[FIELD_WIDTH + 1];
    copyTextLimited(shown, openDialog.fileNameField, (uint16_t)sizeof shown);
    writeString(shown, FIELD_TEXT_ATTRIBUTE, row, column);
}

static void refillDirectoryLists(void)
{
    fillDirectoryPane(LABEL_ROW, DIRECTORY_LABEL_COLUMN);
    fillFilePane();
}

// Edits the field, then applies it: the drive and directory it names become
// current, an empty name or extension becomes a wildcard, and a name without
// wildcards makes the path to open.  A directory part without a leading
// backslash is taken from the current directory of the drive, both for the
// change of directory and for the path made.
// FIELD_ENTERED only when the field names a file.
static FieldResult editFileField(char *path, int row, int column)
{
    for (;;) {
        openDialog.fieldHoldsName = false;
        FieldResult r = editLine(openDialog.fileNameField, FIELD_SIZE, row, column, FIELD_WIDTH);
        if (r == FIELD_CANCELLED) return FIELD_CANCELLED;

        char drive[82], directory[WORK_SIZE], name[82], extension[82];
        char cwd[82], target[WORK_SIZE], full[WORK_SIZE];
        splitPath(openDialog.fileNameField, drive, directory, name, extension);
        if (getCurrentDir(cwd, 81) != 0) cwd[0] = 0;
        if (drive[0] == 0) {
            drive[0] = cwd[0];
            drive[1] = cwd[0] != 0 ? cwd[1] : 0;
            drive[2] = 0;
        }
        toLowerCase(drive);
        if (drive[0] >= 'a' && drive[0] <= 'z') setDrive(drive[0] - 'a' + 1);
        if (getCurrentDir(cwd, 81) != 0) cwd[0] = 0;
        const char *cwdDirectory = textLength(cwd) >= 2 ? cwd + 2 : "\\";

        if (directory[0] == 0) {
            copyText(directory, cwdDirectory);
        } else if (!isSlash(directory[0])) {
            char typed[82];
            copyText(typed, directory);
            copyText(directory, cwdDirectory);
            if (!endsInSlash(directory)) appendText(directory, "\\");
            appendText(directory, typed);
        }

        copyText(target, drive);
        if (!isSlash(directory[0])) appendText(target, "\\");
        appendText(target, directory);
        uint16_t n = textLength(target);
        if (n > 2 && endsInSlash(target)) target[--n] = 0;
        if (n == 2) appendText(target, "\\");
        if (textLength(target) > PATH_LIMIT || changeDir(target) != 0) beep();

        if (name[0] == 0) copyText(name, "*");
        if (extension[0] == 0) copyText(extension, ".*");
        openDialog.fieldHoldsName = !hasWildcard(name) && !hasWildcard(extension);
        makePath(full, drive, directory, name, extension);
        toLowerCase(full);
        // A path that does not fit cannot be opened: the field stays.
        if (openDialog.fieldHoldsName && textLength(full) > PATH_LIMIT) {
            beep();
            openDialog.fieldHoldsName = false;
        }

        copyTextLimited(openDialog.fileNameField, name, FIELD_SIZE);
        copyTextLimited(openDialog.fileNameField + textLength(openDialog.fileNameField), extension,
                        (uint16_t)(FIELD_SIZE - textLength(openDialog.fileNameField)));
        showField(row, column);
        if (openDialog.fieldHoldsName) copyText(path, full);
        if (openDialog.fieldHoldsName && r == FIELD_ENTERED) return FIELD_ENTERED;

        refillDirectoryLists();
        resetPane(DIRECTORY_PANE, 0);
        resetPane(FILE_PANE, 0);
        if (r == FIELD_NEXT) return FIELD_NEXT;
    }
}

// The selected file of the file pane joined to the current directory; 0
// when the pane is empty or the path would not fit.
static int pathOfSelectedFile(char *path)
{
    const char *name = selectedEntryName(FILE_PANE);
    if (name == 0) return 0;
    char cwd[82];
    if (getCurrentDir(cwd, 81) != 0) return 0;
    uint16_t slash = endsInSlash(cwd) ? 0 : 1;
    if (textLength(cwd) + slash + textLength(name) > PATH_LIMIT) {
        beep();
        return 0;
    }
    copyText(path, cwd);
    if (slash) appendText(path, "\\");
    appendText(path, name);
    return 1;
}

static void enterDirectory(void)
{
    const char *name = selectedEntryName(DIRECTORY_PANE);
    if (name == 0) return;
    char bare[LIST_ENTRY_SIZE];
    copyText(bare, name);
    if (changeDir(bare) != 0) beep();
    refillDirectoryLists();
    resetPane(FILE_PANE, 0);
    resetPane(DIRECTORY_PANE, 1);
}

static int waitDialogKey(void)
{
    int key;
    do key = readDialogKey();
    while (key == DIALOG_KEY_NONE);
    return key;
}

static void drawDialogButtons(int focus)
{
    drawButtons(focus, FOCUS_OPEN_BUTTON, FOCUS_CANCEL_BUTTON, OPEN_LABEL, CANCEL_LABEL, BUTTON_ROW,
                OPEN_BUTTON_COLUMN, CANCEL_BUTTON_COLUMN);
}

static void drawDialog(void)
{
    drawDialogFrame(" Open File ", 2, 5, 21, 70);
    writeString("Enter filename:", display.dialogTextAttribute, FIELD_ROW, 10);
    uint16_t length = textLength(openDialog.fileNameField);
    for (int i = length; i < FIELD_WIDTH; i++) {
        char blank[2] = {' ', 0};
        writeString(blank, FIELD_BLANK_ATTRIBUTE, FIELD_ROW, FIELD_COLUMN + i);
    }
    for (int pane = 0; pane < 3; pane++) {
        ListPane *p = &openDialog.listPanes[pane];
        p->topRow = 7;
        p->paneLeft = (uint8_t)(10 + 20 * pane);
        p->paneWidth = 16;
        p->paneHeight = 11;
        p->rightColumn = (uint8_t)(p->paneLeft + 15);
        p->visibleRows = 9;
        setUpPane(pane);
        resetPane(pane, 0);
    }
    drawDialogButtons(FOCUS_FIELD);
}

int openFileDialog(char *path)
{
    // The field inserts, whatever the editor does.
    showEditCursor(true);
    saveDialogScreen(1);
    drawDialog();

    int focus = FOCUS_FIELD;
    FieldResult r = editFileField(path, FIELD_ROW, FIELD_COLUMN);
    int result = r == FIELD_ENTERED;
    int finished = r != FIELD_NEXT;
    int pendingTab = r == FIELD_NEXT;

    while (!finished) {
        int key = pendingTab ? DIALOG_KEY_TAB : waitDialogKey();
        pendingTab = 0;

        if (key == DIALOG_KEY_ENTER) {
            if (focus == FOCUS_OPEN_BUTTON) {
                if (openDialog.fieldHoldsName) {
                    result = 1;
                    finished = 1;
                }
            } else if (focus == FOCUS_FILES) {
                if (pathOfSelectedFile(path)) {
                    result = 1;
                    finished = 1;
                }
            } else if (focus == FOCUS_DIRECTORIES) {
                enterDirectory();
            } else if (focus == FOCUS_OPEN_FILES) {
                // The record whose entry was chosen, not the first path that
                // holds its name (go.bat is inside logo.bat).
                int16_t occurrence = 0;
                const ListEntry *chosen = selectedEntry(OPEN_FILES_PANE, &occurrence);
                if (chosen != 0 && pathOfListedRecord(chosen, occurrence, path)) {
                    result = 1;
                    finished = 1;
                }
            }
        }
        if (finished) break;

        if (key == DIALOG_KEY_ESCAPE || (key == DIALOG_KEY_ENTER && focus == FOCUS_CANCEL_BUTTON)) {
            result = 0;
            finished = 1;
        } else if (key == DIALOG_KEY_TAB || key == DIALOG_KEY_RIGHT || key == DIALOG_KEY_LEFT) {
            focus += key == DIALOG_KEY_LEFT ? -1 : 1;
            if (focus > FOCUS_CANCEL_BUTTON || focus < FOCUS_FIELD) focus = FOCUS_FIELD;
            drawDialogButtons(focus);
            drawSelectionBars(focus - 1);
            if (focus == FOCUS_FIELD) {
                r = editFileField(path, FIELD_ROW, FIELD_COLUMN);
                if (r != FIELD_NEXT) {
                    result = r == FIELD_ENTERED;
                    finished = 1;
                } else {
                    pendingTab = 1;
                }
            } else {
                setCursorPosition(100, 100);
            }
        } else if ((key == DIALOG_KEY_HOME || key == DIALOG_KEY_END || key == DIALOG_KEY_UP ||
                    key == DIALOG_KEY_DOWN) &&
                   focus >= FOCUS_OPEN_FILES && focus <= FOCUS_FILES) {
            handlePaneKey(focus - 1, key);
        }
    }

    for (int pane = 0; pane < 3; pane++) freePaneEntries(pane);
    restoreDialogScreen();
    showEditCursor(editor.insertMode);
    setCursorPosition(editor.cursorRow, editor.cursorColumn);
    return result;
}
