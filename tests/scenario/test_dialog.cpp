// The Open File dialog of F3 run on a drive: what it draws, where each key
// moves the focus, Enter on every place (the field with names, patterns and
// directories, the three panes, both buttons), the paths it gives to the
// loader, and Esc giving the screen back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "frame/frame.h"
#include "opendlg/opendlg.h"
#include "platform/host/headless/headless.h"
#include "platform/host/machine/memory.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "test_dialog_script.h"

namespace {

using namespace dialogscript;
using Names = std::vector<std::string>;

// Cuts blanks at the end only, so a blank at the front of a screen span stays in the result and
// can fail a comparison. A span of nothing but blanks becomes the empty string, which paneNames
// takes as an empty row.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Names shown in a pane (left frame column), markers dropped.
Names paneNames(int paneLeft) {
    // A name starts two columns right of the frame and takes up to 12 cells, the length of an 8.3
    // name (8 + 1 + 3). The column between frame and name holds the marker and is not read. Blank
    // rows are skipped, so the result tells which names are in view and in what order, but not on
    // which rows, and it holds nine names at the most.
    Names names;
    for (int row = 8; row <= 16; row++) {
        std::string name = trimmed(scenario::screenSpan(row, paneLeft + 2, 12));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// The three panes have their left frames at columns 10, 30 and 50; the same numbers are passed to
// focusBarRow to name a pane.
Names openFilesShown() { return paneNames(10); }
Names directoriesShown() { return paneNames(30); }
Names filesShown() { return paneNames(50); }

// The row of the pane's bar drawn in the focus colour, or 0.
int focusBarRow(int paneLeft) {
    // One cell per row is enough to find the bar: the marker column, just inside the frame. Names
    // start at row 8, so 0 can never be a real row and callers may use the result as a yes or no.
    for (int row = 8; row <= 16; row++)
        if (headless::cellAttr(row, paneLeft + 1) == display.focusAttribute) return row;
    return 0;
}

// Runs the dialog on a small drive with two files in the root and two directories that have
// contents of their own. What the tests read comes mostly from the screen cells, so the helpers
// here depend on the dialog's fixed rows and columns.
class OpenDialog : public scenario::Test {
protected:
    // The root pair is what a start without a file name opens, whatever the start folder. In DOS,
    // the three README files differ only in extension, which lets patterns select some or all of
    // them, and SUB gives the directory pane an entry beside "..".
    void SetUp() override {
        scenario::Test::SetUp();
        folder.write("CONFIG.SYS", "FILES=30\r\n");
        folder.write("AUTOEXEC.BAT", "PROMPT $P$G\r\n");
        folder.write("DOS/README.TXT", "the readme\r\n");
        folder.write("DOS/README.DOC", "");
        folder.write("DOS/README", "no extension\r\n");
        folder.write("DOS/NOTES.TXT", "");
        folder.write("DOS/EDIT.COM", "");
        folder.makeFolder("DOS/SUB");
        folder.write("WINDOWS/WIN.INI", "[windows]\r\n");
        folder.write("WINDOWS/SYSTEM.INI", "[boot]\r\n");
    }

    bool startIn(const std::string &relative) {
        // The reset comes first so that one test can start several runs in a row, as the table of
        // typed names does. The files on the drive are not written again between such runs.
        headless::reset();
        headless::setStartFolder(folder.path(relative));
        return headless::start(nullptr);
    }

    // The dialog is recognised by its title in the screen's row 2, so this holds only while the
    // box is really drawn.
    bool dialogOpen() { return headless::rowText(2).find(" Open File ") != std::string::npos; }
    // The field's visible part is 39 columns wide from column 26. Longer text would be seen only
    // in part, which is why some tests read openDialog.fileNameField instead.
    std::string field() { return trimmed(scenario::screenSpan(4, 26, 39)); }
    std::string currentDir() {
        char dir[82];
        getCurrentDir(dir, 81);
        return dir;
    }
};

TEST_F(OpenDialog, DrawsTheBoxFieldPanesAndButtons) {
    ASSERT_TRUE(startIn("DOS"));
    send({keys::F3});
    ASSERT_TRUE(dialogOpen());
    EXPECT_EQ(scenario::screenSpan(4, 10, 15), "Enter filename:");
    EXPECT_EQ(field(), "*.*");
    EXPECT_EQ(scenario::attrSpan(4, 26, 3), std::string(3, '\x07'));
    // The 3 cells of "*.*" and these 36 make up the whole 39 columns of the field.
    EXPECT_EQ(scenario::attrSpan(4, 29, 36), std::string(36, '\x08'))
        << "the unused columns are dark from the start";
    EXPECT_EQ(scenario::screenSpan(6, 10, 11), "Files Open:");
    // The heading is compared at the pane's full width of 16 cells, blanks included, so remains of
    // a longer path drawn earlier would show up. The same check after a change of directory relies
    // on this.
    EXPECT_EQ(scenario::screenSpan(6, 30, 16), "C:\\DOS          ");
    EXPECT_EQ(openFilesShown(), (Names{"autoexec.bat", "config.sys"}));
    EXPECT_EQ(directoriesShown(), (Names{"..", "SUB"}));
    EXPECT_EQ(filesShown(),
              (Names{"edit.com", "notes.txt", "readme", "readme.doc", "readme.txt"}));
    // Each frame runs from row 7 to row 17 and is 16 columns wide, with nine rows of names
    // between. The right edge carries an arrow at row 8 and another at row 16, which leaves rows 9
    // to 15 for the thumb and its track.
    for (int left : {10, 30, 50}) {
        SCOPED_TRACE(left);
        EXPECT_EQ(headless::cellChar(7, left), 0xDA);
        EXPECT_EQ(headless::cellChar(17, left + 15), 0xD9);
        EXPECT_EQ(headless::cellChar(12, left), 0xB3);
        EXPECT_EQ(headless::cellChar(8, left + 15), 0x18);
        EXPECT_EQ(headless::cellChar(16, left + 15), 0x19);
        EXPECT_EQ(headless::cellChar(9, left + 15), 0xDB) << "thumb at the top";
        EXPECT_EQ(headless::cellChar(10, left + 15), 0xB1);
        EXPECT_EQ(focusBarRow(left), 0) << "no bar while the field has the focus";
    }
    EXPECT_EQ(scenario::screenSpan(19, 47, 8), "  Open  ");
    EXPECT_EQ(scenario::screenSpan(19, 57, 8), " Cancel ");
    EXPECT_EQ(scenario::cursorScreenRow(), 4);
    // The field starts at column 26 and "*.*" is three characters long: 26 + 3 = 29.
    EXPECT_EQ(scenario::cursorScreenColumn(), 29) << "after the field's text";
}

TEST_F(OpenDialog, EscGivesTheScreenBackAndLeavesTheFieldAsTyped) {
    ASSERT_TRUE(startIn(""));
    // Moves the cursor away from where a fresh start puts it, so that a dialog which merely put it
    // back to the top left would fail the comparison below.
    send({keys::DOWN, keys::END});
    std::string screen = headless::screenText();
    std::vector<std::string> attrs;
    for (int row = 0; row < 25; row++) attrs.push_back(headless::rowAttrs(row));
    uint16_t cursor = headless::cursorPosition(), shape = headless::cursorShape();
    std::string path = editor.currentPath;
    // Counted before F3, so that the blocks the dialog takes for itself must all be gone again
    // after Esc.
    int blocks = hostmem::liveBlocks();

    // Nothing is erased first: the typing goes on after the "*.*" already in the field, hence
    // "*.*abandoned" below.
    send(Keys{keys::F3} + typed("abandoned") + Keys{keys::ESC});
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(headless::screenText(), screen);
    for (int row = 0; row < 25; row++) EXPECT_EQ(headless::rowAttrs(row), attrs[row]) << row;
    EXPECT_EQ(headless::cursorPosition(), cursor);
    EXPECT_EQ(headless::cursorShape(), shape);
    EXPECT_EQ(std::string(editor.currentPath), path) << "nothing loaded";
    EXPECT_STREQ(openDialog.fileNameField, "*.*abandoned");
    EXPECT_EQ(hostmem::liveBlocks(), blocks) << "the panes and the screen copy are given back";

    send({keys::F3});
    EXPECT_EQ(field(), "*.*abandoned") << "the next opening shows what this one left";
}

// Each row gives the start folder, the text typed and the full path expected. Several of the files
// do not exist: a name is resolved to a path first, and a new file is as good as an old one.
// "readme." with its dot is a name, while "readme" without it is taken as the pattern "readme.*"
// in a later test.
TEST_F(OpenDialog, EnterOnANameOpensItsPath) {
    struct Case {
        const char *start, *typed, *path;
    } cases[] = {
        {"", "config.sys", "c:\\config.sys"},
        {"DOS", "README.TXT", "c:\\dos\\readme.txt"},
        {"DOS", "readme.", "c:\\dos\\readme"},  // DOS's own name: no empty extension
        {"DOS", "c:\\windows\\win.ini", "c:\\windows\\win.ini"},
        {"", "dos\\readme.txt", "c:\\dos\\readme.txt"},  // relative to the current directory
        {"DOS", "sub\\new.txt", "c:\\dos\\sub\\new.txt"},
        {"DOS", "\\autoexec.bat", "c:\\autoexec.bat"},
        {"DOS", "c:new.txt", "c:\\dos\\new.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Every case needs its own start, because opening a file changes the current directory and
        // leaves its name in the field, and both would alter how the next text is resolved.
        ASSERT_TRUE(startIn(c.start));
        send(openEmpty() + typed(c.typed) + Keys{keys::ENTER});
        EXPECT_FALSE(dialogOpen());
        EXPECT_STREQ(editor.currentPath, c.path);
    }
}

TEST_F(OpenDialog, EnterOnANameChangesToItsDirectoryAndLoadsTheFile) {
    ASSERT_TRUE(startIn(""));
    send(openEmpty() + typed("dos\\readme.txt") + Keys{keys::ENTER});
    // The directory part of the typed path is split off: "dos\readme.txt" makes C:\DOS current and
    // leaves only "readme.txt" in the field.
    EXPECT_EQ(currentDir(), "C:\\DOS");
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"the readme"}));
    EXPECT_STREQ(openDialog.fileNameField, "readme.txt")
        << "the field keeps the name and extension";
}

TEST_F(OpenDialog, EnterOnAPatternKeepsTheFieldAndListsWhatMatches) {
    ASSERT_TRUE(startIn("DOS"));
    // Each step is a batch of keys and a check to run after them, while the dialog may still be
    // open; nullptr stands for no check. An ASSERT that fails inside a check leaves only that
    // lambda, not the test body.
    play({
        {openEmpty() + typed("*.txt") + Keys{keys::ENTER},
         [&] {
             ASSERT_TRUE(dialogOpen());
             EXPECT_EQ(field(), "*.txt");
             // The pattern filters files only: SUB does not match "*.txt" and is listed all the
             // same.
             EXPECT_EQ(directoriesShown(), (Names{"..", "SUB"}));
             EXPECT_EQ(filesShown(), (Names{"notes.txt", "readme.txt"}));
             EXPECT_EQ(scenario::cursorScreenRow(), 4) << "the field keeps the focus";
         }},
        {repeated(keys::BACKSPACE, 10) + typed("readme") + Keys{keys::ENTER},
         [&] {
             ASSERT_TRUE(dialogOpen()) << "a name without an extension is a pattern";
             EXPECT_EQ(field(), "readme.*");
             // "readme.*" also takes in the file with no extension at all, as DOS patterns do.
             EXPECT_EQ(filesShown(), (Names{"readme", "readme.doc", "readme.txt"}));
         }},
        {{keys::ESC}, [&] { EXPECT_FALSE(dialogOpen()); }},
    });
    // AUTOEXEC.BAT is the file on the screen after a start without a name, so finding it here
    // means that the dialog loaded nothing.
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat") << "nothing was opened";
}

TEST_F(OpenDialog, EnterOnADirectoryChangesToItAndListsIt) {
    ASSERT_TRUE(startIn("DOS"));
    // The closing backslash is what marks the text as a directory. After each change the field is
    // back at "*.*", so three backspaces empty it for the next step. The three forms tried are a
    // full path, one from the root without a drive, and the root itself.
    play({
        {openEmpty() + typed("c:\\windows\\") + Keys{keys::ENTER},
         [&] {
             ASSERT_TRUE(dialogOpen());
             EXPECT_EQ(currentDir(), "C:\\WINDOWS");
             EXPECT_EQ(field(), "*.*");
             EXPECT_EQ(scenario::screenSpan(6, 30, 16), "C:\\WINDOWS      ");
             EXPECT_EQ(directoriesShown(), (Names{".."}));
             EXPECT_EQ(filesShown(), (Names{"system.ini", "win.ini"}));
         }},
        {repeated(keys::BACKSPACE, 3) + typed("\\dos\\") + Keys{keys::ENTER},
         [&] { EXPECT_EQ(currentDir(), "C:\\DOS"); }},
        {repeated(keys::BACKSPACE, 3) + typed("c:\\") + Keys{keys::ENTER},
         [&] {
             EXPECT_EQ(currentDir(), "C:\\");
             // The root has no parent, so ".." is missing from its list.
             EXPECT_EQ(directoriesShown(), (Names{"DOS", "WINDOWS"}));
         }},
        {{keys::ESC}, nullptr},
    });
    EXPECT_EQ(headless::beepCount(), 0);
    EXPECT_EQ(currentDir(), "C:\\") << "the change of directory stays after the dialog";
}

TEST_F(OpenDialog, ADirectoryThatCannotBeEnteredBeeps) {
    ASSERT_TRUE(startIn("DOS"));
    // The path and the pattern are handled apart: the change of directory fails with one beep, but
    // "*.txt" still reaches the field and is applied to C:\DOS, where the run already was.
    send(openEmpty() + typed("c:\\nothere\\*.txt") + Keys{keys::ENTER});
    ASSERT_TRUE(dialogOpen());
    EXPECT_EQ(headless::beepCount(), 1);
    EXPECT_EQ(currentDir(), "C:\\DOS");
    EXPECT_EQ(field(), "*.txt");
    EXPECT_EQ(filesShown(), (Names{"notes.txt", "readme.txt"})) << "the current directory's";
}

TEST_F(OpenDialog, TabOnANameWalksToOpenWhereEnterOpensIt) {
    ASSERT_TRUE(startIn("DOS"));
    // Tab does not open a name at once. It applies the field, moves to the Files Open pane, and
    // needs three more Tabs (directories, files, Open) before Enter opens the file.
    play({
        {openEmpty() + typed("readme.txt") + Keys{keys::TAB},
         [&] {
             ASSERT_TRUE(dialogOpen());
             EXPECT_EQ(focusBarRow(10), 8) << "the Files Open pane has the focus";
             EXPECT_EQ(filesShown(), (Names{"readme.txt"})) << "the lists were read again";
             // The position holds the row in the high byte and the column in the low one. Row 100,
             // column 100 lies outside the 25 by 80 screen, which is how the cursor is hidden.
             EXPECT_EQ(headless::cursorPosition(), 100 * 256 + 100) << "the cursor is hidden";
         }},
        {{keys::TAB, keys::TAB, keys::TAB},
         [&] { EXPECT_EQ(headless::cellChar(19, 47), 0x10) << "Open is focused"; }},
        {{keys::ENTER}, [&] { EXPECT_FALSE(dialogOpen()); }},
    });
    EXPECT_STREQ(editor.currentPath, "c:\\dos\\readme.txt");
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"the readme"}));
}

TEST_F(OpenDialog, DownLeavesTheFieldLikeTab) {
    ASSERT_TRUE(startIn("DOS"));
    // Down goes from the field to the Files Open pane, and the three Rights then pass directories
    // and files to reach Open, the same way that Tab takes.
    send(openEmpty() + typed("notes.txt") +
         Keys{keys::DOWN, keys::RIGHT, keys::RIGHT, keys::RIGHT, keys::ENTER});
    EXPECT_STREQ(editor.currentPath, "c:\\dos\\notes.txt");
}

TEST_F(OpenDialog, EnterOnOpenAfterAPatternAndOnCancelOpenNothing) {
    ASSERT_TRUE(startIn("DOS"));
    // Four Tabs lead from the field to Open. The field holds a pattern, not a name, so Enter there
    // has nothing to open and the dialog stays; the next Tab moves on to Cancel.
    play({
        {openEmpty() + typed("*.txt") + Keys{keys::TAB, keys::TAB, keys::TAB, keys::TAB, keys::ENTER},
         [&] { EXPECT_TRUE(dialogOpen()) << "Open without a name does nothing"; }},
        {{keys::TAB}, [&] { EXPECT_EQ(headless::cellChar(19, 57), 0x10) << "Cancel is focused"; }},
        {{keys::ENTER}, [&] { EXPECT_FALSE(dialogOpen()); }},
    });
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
}

TEST_F(OpenDialog, TabRightAndLeftWalkTheFocusRound) {
    ASSERT_TRUE(startIn("DOS"));
    // Builds a check for one place in the ring of six. All six places are compared each time, so a
    // focus shown in two places at once fails as surely as one in the wrong place. The name passed
    // must be one of the six spelled below, or every comparison would expect no focus.
    auto focusIs = [&](std::string where) {
        // The inner lambda copies its captures because it runs later, inside play, when the
        // parameter "where" of the outer call is gone.
        return [=] {
            SCOPED_TRACE(where);
            ASSERT_TRUE(dialogOpen());
            EXPECT_EQ(focusBarRow(10) != 0, where == "open files");
            EXPECT_EQ(focusBarRow(30) != 0, where == "directories");
            EXPECT_EQ(focusBarRow(50) != 0, where == "files");
            EXPECT_EQ(headless::cellChar(19, 47) == 0x10, where == "open button");
            EXPECT_EQ(headless::cellChar(19, 57) == 0x10, where == "cancel button");
            // Row 4 is the field's row. Anywhere else the cursor is hidden off the screen, so its
            // row alone tells whether the field has the focus.
            EXPECT_EQ(scenario::cursorScreenRow() == 4, where == "field");
        };
    };
    play({
        {{keys::F3}, focusIs("field")},
        {{keys::TAB}, focusIs("open files")},
        {{keys::RIGHT}, focusIs("directories")},
        {{keys::TAB}, focusIs("files")},
        {{keys::LEFT}, focusIs("directories")},
        {{keys::RIGHT}, focusIs("files")},
        {{keys::TAB}, focusIs("open button")},
        {{keys::RIGHT}, focusIs("cancel button")},
        {{keys::LEFT}, focusIs("open button")},
        {{keys::TAB}, focusIs("cancel button")},
        {{keys::TAB}, focusIs("field")},
        {{keys::TAB}, focusIs("open files")},
        {{keys::LEFT}, focusIs("field")},
        // In the field Left is the field's own: the focus stays.
        {{keys::LEFT, keys::ch('x')},
         [&] {
             focusIs("field")();
             // Left moves the cursor from the end to before the last star, and the x goes in
             // there: "*.*" becomes "*.x*".
             EXPECT_EQ(field(), "*.x*") << "the field edits again";
         }},
        {{keys::ESC}, nullptr},
    });
}

TEST_F(OpenDialog, EnterOnDotDotGoesUpAndKeepsTheFocusOnTheDirectories) {
    ASSERT_TRUE(startIn("DOS"));
    // The steps go from C:\DOS up to the root, down into the second directory, WINDOWS, and then
    // to the second file there, win.ini. The second step works only if the focus and the bar are
    // back on the first entry after the list was read again: one Down must then reach WINDOWS.
    play({
        {{keys::F3, keys::TAB, keys::TAB}, [&] { EXPECT_EQ(focusBarRow(30), 8); }},
        {{keys::ENTER},
         [&] {
             ASSERT_TRUE(dialogOpen());
             EXPECT_EQ(currentDir(), "C:\\");
             EXPECT_EQ(scenario::screenSpan(6, 30, 16), "C:\\             ");
             EXPECT_EQ(directoriesShown(), (Names{"DOS", "WINDOWS"}));
             EXPECT_EQ(filesShown(), (Names{"autoexec.bat", "config.sys"}));
             EXPECT_EQ(focusBarRow(30), 8) << "the bar on the first entry, in the focus colour";
             EXPECT_EQ(openDialog.listPanes[DIRECTORY_PANE].selectedIndex, 0);
         }},
        {{keys::DOWN, keys::ENTER}, [&] { EXPECT_EQ(currentDir(), "C:\\WINDOWS"); }},
        {{keys::TAB, keys::DOWN, keys::ENTER}, [&] { EXPECT_FALSE(dialogOpen()); }},
    });
    EXPECT_STREQ(editor.currentPath, "c:\\windows\\win.ini");
}

TEST_F(OpenDialog, EnterOnAFileJoinsItToTheCurrentDirectory) {
    ASSERT_TRUE(startIn("DOS"));
    // Three Tabs reach the files pane and End selects the last of the five names, readme.txt.
    send({keys::F3, keys::TAB, keys::TAB, keys::TAB, keys::END, keys::ENTER});
    EXPECT_FALSE(dialogOpen());
    EXPECT_STREQ(editor.currentPath, "c:\\dos\\readme.txt");
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"the readme"}));
}

TEST_F(OpenDialog, EnterInEmptyPanesDoesNothing) {
    folder.makeFolder("EMPTY");
    ASSERT_TRUE(startIn("EMPTY"));
    // The directory pane still has "..", so the keys go on to the third pane, the one that is
    // really empty. Enter, Down and End must all cope with a list of no entries.
    send({keys::F3, keys::TAB, keys::TAB, keys::TAB, keys::ENTER, keys::DOWN, keys::END});
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(filesShown(), Names{});
    EXPECT_EQ(focusBarRow(50), 0) << "no bar in an empty pane";
    EXPECT_EQ(headless::cellChar(9, 65), 0xDB) << "thumb at the top";
}

TEST_F(OpenDialog, OpenFilesAreListedModifiedFirstAndEnterOpensTheStoredPath) {
    ASSERT_TRUE(startIn("DOS"));
    // F2 brings CONFIG.SYS up and F1 goes back to AUTOEXEC.BAT. The file opened from the pane
    // afterwards is therefore not the current one, and the load can be seen.
    send(Keys{keys::F2} + typed("x") + Keys{keys::F1});  // CONFIG.SYS is now modified
    play({
        {{keys::F3, keys::TAB},
         [&] {
             // With nothing modified the order is autoexec.bat, config.sys, as the drawing test
             // shows; the edit moves config.sys to the front.
             ASSERT_EQ(openFilesShown(), (Names{"config.sys", "autoexec.bat"}));
             EXPECT_EQ(headless::cellChar(8, 11), 4) << "the modified mark";
             EXPECT_EQ(headless::cellChar(9, 11), ' ');
         }},
        {{keys::ENTER}, [&] { EXPECT_FALSE(dialogOpen()); }},
    });
    EXPECT_STREQ(editor.currentPath, "c:\\config.sys");
    // The x is still there, so opening an entry of this pane brings back the edited text and not
    // the original.
    EXPECT_EQ(scenario::bufferLines()[0], "xFILES=30");
}

// The entry chosen opens its own record, also where one path holds the name
// of another (go.bat is inside logo.bat) or two files share a name.
TEST_F(OpenDialog, EachOpenFilesEntryOpensItsOwnRecord) {
    folder.write("UTILS/LOGO.BAT", "logo\r\n");
    folder.write("UTILS/GO.BAT", "go\r\n");
    folder.write("DOS/CONFIG.SYS", "dos config\r\n");
    ASSERT_TRUE(startIn(""));
    for (const char *path : {"c:\\utils\\logo.bat", "c:\\utils\\go.bat", "c:\\dos\\config.sys"})
        loadFile(path);
    // Two files from the start and the three loaded above.
    ASSERT_EQ(fileSet.openFileCount, 5u);
    std::vector<std::string> opened;
    // Each round opens the dialog afresh and goes down i rows, noting the name under the bar
    // before Enter closes the dialog and the pane is gone.
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        std::string name;
        play({
            {Keys{keys::F3, keys::TAB} + repeated(keys::DOWN, i),
             [&] { name = trimmed(scenario::screenSpan(focusBarRow(10), 12, 12)); }},
            {{keys::ENTER}, [&] { EXPECT_FALSE(dialogOpen()); }},
        });
        opened.push_back(editor.currentPath);
        EXPECT_EQ(opened.back().substr(opened.back().size() - name.size()), name);
        EXPECT_NE(opened.back().find("\\" + name), std::string::npos);
    }
    // Sorted because only the set of paths matters here, not the order of the pane. Both
    // config.sys paths must turn up once each, so an entry that opened the record of its namesake
    // would show as a duplicate and a gap.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (Names{"c:\\autoexec.bat", "c:\\config.sys", "c:\\dos\\config.sys",
                             "c:\\utils\\go.bat", "c:\\utils\\logo.bat"}));
}

TEST_F(OpenDialog, ALeftOverPathListsTheCurrentDirectoryByItsName) {
    ASSERT_TRUE(startIn("DOS"));
    send(openEmpty() + typed("c:\\windows\\*.ini") + Keys{keys::ESC});
    // Gives C:\DOS one file that matches "*.ini". Without it the first list would be empty, and
    // could not be told from a directory that was never read.
    folder.write("DOS/LOCAL.INI", "");
    play({
        {{keys::F3},
         [&] {
             // The field shows the whole path left by Esc, yet opening the dialog uses only its
             // pattern and stays in C:\DOS. The path takes effect with the first Tab, which
             // changes to C:\WINDOWS and reads the lists again.
             EXPECT_EQ(field(), "c:\\windows\\*.ini");
             EXPECT_EQ(filesShown(), (Names{"local.ini"}));
         }},
        {{keys::TAB, keys::TAB, keys::TAB},
         [&] {
             EXPECT_EQ(filesShown(), (Names{"system.ini", "win.ini"}))
                 << "applied on leaving the field";
             EXPECT_EQ(currentDir(), "C:\\WINDOWS");
         }},
        {{keys::ENTER}, nullptr},
    });
    EXPECT_STREQ(editor.currentPath, "c:\\windows\\system.ini");
}

TEST_F(OpenDialog, ANameThatIsNo83NameIsShownShortAndOpensTheRightFile) {
    folder.write("DOS/Release notes.text", "long name\r\n");
    ASSERT_TRUE(startIn("DOS"));
    play({
        {openEmpty() + typed("*.tex") + Keys{keys::ENTER},
         [&] {
             // Checked with ASSERT because the next line takes the first name, which must exist.
             // The pattern "*.tex" finds the file since a short name keeps three characters of the
             // extension "text".
             ASSERT_EQ(filesShown().size(), 1u);
             std::string shown = filesShown()[0];
             EXPECT_LE(shown.size(), 12u);
             EXPECT_EQ(shown.substr(shown.size() - 4), ".tex");
         }},
        {{keys::TAB, keys::TAB, keys::TAB, keys::ENTER}, nullptr},
    });
    // Compares the contents, which proves that the shortened name in the pane led back to the file
    // with the long name.
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"long name"}));
}

// The typed name is 71 + 4 = 75 characters and "c:\dos\" adds 7, which makes 82.
TEST_F(OpenDialog, ATooLongPathIsRefusedWithABeep) {
    ASSERT_TRUE(startIn("DOS"));
    // After c:\dos\ this passes 80 characters.
    send(openEmpty() + typed(std::string(71, 'a') + ".txt") + Keys{keys::ENTER});
    EXPECT_TRUE(dialogOpen());
    EXPECT_GE(headless::beepCount(), 1);
    EXPECT_STREQ(editor.currentPath, "c:\\autoexec.bat");
}

TEST_F(OpenDialog, WithoutMemoryThePanesAreEmptyAndATypedNameStillOpens) {
    ASSERT_TRUE(startIn("DOS"));
    int blocks = hostmem::liveBlocks();
    // Set after the start, so that the run has its files loaded and only what the dialog and the
    // load after it ask for is refused. It stays on until after the last step.
    hostmem::failAllocationsFrom(1);
    // The second step presses Enter in the directory pane and again in the files pane after End.
    // The third goes on over Open and Cancel round to the field, clears "*.*" and types a path
    // from the root, since the current directory is C:\DOS.
    play({
        {{keys::F3},
         [&] {
             ASSERT_TRUE(dialogOpen());
             EXPECT_EQ(openFilesShown(), Names{});
             EXPECT_EQ(directoriesShown(), Names{});
             EXPECT_EQ(filesShown(), Names{});
         }},
        {{keys::TAB, keys::TAB, keys::ENTER, keys::TAB, keys::END, keys::ENTER},
         [&] { EXPECT_TRUE(dialogOpen()) << "Enter in the empty panes does nothing"; }},
        {Keys{keys::TAB, keys::TAB, keys::TAB} + repeated(keys::BACKSPACE, 3) +
             typed("\\config.sys") + Keys{keys::ENTER},
         nullptr},
    });
    // An open file: a new one would need a record, and no memory ends the run.
    EXPECT_STREQ(editor.currentPath, "c:\\config.sys");
    EXPECT_FALSE(headless::exited());
    hostmem::failAllocationsFrom(0);
    // The same count as before the dialog: panes that could not be filled leave no block behind.
    EXPECT_EQ(hostmem::liveBlocks(), blocks);
}

}  // namespace
