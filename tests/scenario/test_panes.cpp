// The file pane of the Open File dialog as a list of 1, 4, 5, 20, 100 and
// 300 entries: where Home, End, Up and Down put the bar, which entries are
// shown, and where the scroll-bar thumb stands.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "opendlg/opendlg.h"
#include "platform/host/headless/headless.h"
#include "screen/screen.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "test_dialog_script.h"

namespace {

using namespace dialogscript;

// Between the frame columns lie 14 cells, 51 to 64. The bar fills the first 13, names start at
// column 52, and the right frame column, 65, also carries the scroll bar.
constexpr int LEFT = 50, RIGHT = 65;  // the file pane's frame columns

// Three padded digits make name order equal number order, so entry 7 is "f007.txt" and sorts
// before "f010.txt". The helpers below read the digits back from fixed columns, which limits a
// list to 1000 entries.
std::string entryName(int i) {
    char name[16];
    snprintf(name, sizeof name, "f%03d.txt", i);
    return name;
}

// Fixture that reads the pane's state back from the screen: which row holds the bar, which entries
// are visible and where the thumb stands. Only selected() looks at the program's own data, so a
// test can compare the two.
class FilePane : public scenario::Test {
protected:
    // A folder of count files f000.txt and on, started in it.
    void startOn(int count) {
        folder.write("CONFIG.SYS", "");
        folder.makeFolder("LIST");
        for (int i = 0; i < count; i++) {
            std::string upper = entryName(i);
            // The files are stored in upper case while firstShown looks for a small f, so the
            // tests rely on the pane showing names in lower case. The unsigned char cast keeps
            // toupper within its defined range.
            for (char &c : upper) c = (char)toupper((unsigned char)c);
            folder.write("LIST/" + upper, "entry " + std::to_string(i) + "\r\n");
        }
        headless::reset();
        headless::setStartFolder(folder.path("LIST"));
        // ASSERT_TRUE returns from the enclosing function on failure, which is why startOn has to
        // be void.
        ASSERT_TRUE(headless::start(nullptr));
    }

    // The row drawn in the focus colour, or 0.
    int barRow() {
        // Zero can stand for "no bar" because the entry rows are 8 to 16. The first name column
        // identifies a bar row; once one is found, its full width of 13 cells and the cell after
        // it are checked as well.
        int found = 0;
        for (int row = 8; row <= 16; row++)
            if (headless::cellAttr(row, LEFT + 1) == display.focusAttribute) {
                EXPECT_EQ(found, 0) << "one bar only";
                found = row;
            }
        if (found != 0) {
            EXPECT_EQ(scenario::attrSpan(found, LEFT + 1, 13),
                      std::string(13, (char)display.focusAttribute));
            EXPECT_NE(headless::cellAttr(found, LEFT + 14), display.focusAttribute)
                << "13 columns wide";
        }
        return found;
    }
    // Index of the entry shown on the first entry row (-1 for none).
    int firstShown() {
        std::string name = scenario::screenSpan(8, LEFT + 2, 8);
        // An empty pane has no f here, and returning early keeps stoi from throwing on blanks.
        if (name[0] != 'f') return -1;
        return std::stoi(name.substr(1, 3));
    }
    // Only for rows that hold an entry: stoi throws on a blank row. Column 53 is the first digit,
    // just after the f.
    int shownOn(int row) { return std::stoi(scenario::screenSpan(row, LEFT + 3, 3)); }
    int thumbRow() {
        int found = 0;
        // The track has seven rows, 9 to 15, so the thumb can travel six. Each of these rows must
        // hold either the thumb or the track character.
        for (int row = 9; row <= 15; row++) {
            if (headless::cellChar(row, RIGHT) == 0xDB) {
                EXPECT_EQ(found, 0) << "one thumb only";
                EXPECT_EQ(headless::cellAttr(row, RIGHT), 0);
                found = row;
            } else {
                EXPECT_EQ(headless::cellChar(row, RIGHT), 0xB1) << "track at row " << row;
            }
        }
        return found;
    }
    int selected() { return openDialog.listPanes[FILE_PANE].selectedIndex; }
};

// The dialog opened and the focus moved to the file pane.
const Keys TO_FILE_PANE = {keys::F3, keys::TAB, keys::TAB, keys::TAB};

// Nine entries are visible at a time, so with 20 the last possible first entry is 20 - 9 = 11. The
// bar moves freely within those nine rows, and the list scrolls only when it is pushed past the
// top or bottom one.
TEST_F(FilePane, TwentyEntriesScrollByOneRowAtEitherEnd) {
    startOn(20);
    play({
        {TO_FILE_PANE,
         [&] {
             EXPECT_EQ(barRow(), 8);
             EXPECT_EQ(firstShown(), 0);
             EXPECT_EQ(thumbRow(), 9);
         }},
        {{keys::END},
         [&] {
             EXPECT_EQ(selected(), 19);
             EXPECT_EQ(barRow(), 16);
             EXPECT_EQ(firstShown(), 11) << "entries 11 to 19";
             EXPECT_EQ(shownOn(16), 19);
             EXPECT_EQ(thumbRow(), 15);
         }},
        {repeated(keys::UP, 8),
         [&] {
             // Eight steps up from 19 lead to entry 11, the first one visible. They are worth 8 *
             // 6 / 19 = 2.53 rows, of which two whole rows show: 15 - 2 = 13.
             EXPECT_EQ(selected(), 11);
             EXPECT_EQ(barRow(), 8);
             EXPECT_EQ(firstShown(), 11) << "no scroll yet";
             EXPECT_EQ(thumbRow(), 13) << "6/19 of a row per step: -2.53 from the bottom";
         }},
        {{keys::UP},
         [&] {
             EXPECT_EQ(selected(), 10);
             EXPECT_EQ(barRow(), 8) << "the bar stays on the first row";
             EXPECT_EQ(firstShown(), 10) << "the list scrolled by one";
         }},
        {repeated(keys::DOWN, 8),
         [&] {
             // Entry 10 stands on row 8, so eight steps down put the bar on row 16 at entry 18
             // without scrolling. The next Down has to scroll.
             EXPECT_EQ(barRow(), 16);
             EXPECT_EQ(firstShown(), 10);
         }},
        {{keys::DOWN},
         [&] {
             EXPECT_EQ(selected(), 19);
             EXPECT_EQ(firstShown(), 11);
             EXPECT_EQ(thumbRow(), 15);
         }},
        {{keys::HOME},
         [&] {
             EXPECT_EQ(selected(), 0);
             EXPECT_EQ(barRow(), 8);
             EXPECT_EQ(firstShown(), 0);
             EXPECT_EQ(thumbRow(), 9);
         }},
    });
}

TEST_F(FilePane, FiveEntriesNeverScroll) {
    startOn(5);
    play({
        {TO_FILE_PANE + Keys{keys::END},
         [&] {
             // Entry 4 stands on row 8 + 4 = 12. The thumb still goes to the bottom of the track
             // although the whole list fits.
             EXPECT_EQ(selected(), 4);
             EXPECT_EQ(barRow(), 12);
             EXPECT_EQ(firstShown(), 0);
             EXPECT_EQ(thumbRow(), 15);
             EXPECT_EQ(scenario::screenSpan(13, LEFT + 1, 14), std::string(14, ' '));
         }},
        {{keys::DOWN},
         [&] {
             EXPECT_EQ(selected(), 4) << "Down on the last entry changes nothing";
             EXPECT_EQ(barRow(), 12) << "but the bar is drawn";
         }},
        {{keys::HOME, keys::UP},
         [&] {
             EXPECT_EQ(selected(), 0) << "Up on the first entry changes nothing";
             EXPECT_EQ(barRow(), 8);
             EXPECT_EQ(thumbRow(), 9);
         }},
    });
}

TEST_F(FilePane, OneEntryPutsTheThumbAtTheBottomAfterAnyKey) {
    startOn(1);
    std::vector<Stage> stages = {{TO_FILE_PANE, [&] { EXPECT_EQ(thumbRow(), 9) << "after the reset"; }}};
    // The four keys run in one session, so only Home is pressed with the thumb at row 9. The
    // others check that it stays at the bottom.
    for (uint16_t key : {keys::HOME, keys::UP, keys::DOWN, keys::END})
        stages.push_back({{key}, [&] {
                              EXPECT_EQ(thumbRow(), 15);
                              EXPECT_EQ(barRow(), 8);
                          }});
    play(stages);
}

TEST_F(FilePane, TheThumbMovesByWholeRowsOfItsFraction) {
    struct Case {
        int count;
        // The six rows of travel are divided by the number of steps: 6 / 3 = 2 rows for four
        // entries. For a hundred, the first Down already leaves row 9; 16 steps are worth 0.97 of
        // a row and 17 are worth 1.03, which is where the next move is expected.
        std::vector<int> rowsAfterEachDown;
    } cases[] = {
        {4, {11, 13, 15}},  // a step of two rows
        {100, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11}},  // 6/99
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        // Keep the counts rising: startOn itself deletes nothing, so files from a longer list
        // could turn up in a shorter one started after it.
        startOn(c.count);
        std::vector<Stage> stages = {{TO_FILE_PANE, [&] { EXPECT_EQ(thumbRow(), 9); }}};
        // The index is captured by value because the checks run inside play, after this loop has
        // ended. The case c may stay a reference, as it outlives that call.
        for (size_t i = 0; i < c.rowsAfterEachDown.size(); i++)
            stages.push_back({{keys::DOWN}, [&, i] {
                                  EXPECT_EQ(thumbRow(), c.rowsAfterEachDown[i])
                                      << "after Down " << i + 1;
                              }});
        play(stages);
    }
}

TEST_F(FilePane, AHundredEntriesReachTheLastTrackRowOnlyOnTheLastEntry) {
    startOn(100);
    play({
        {TO_FILE_PANE + repeated(keys::DOWN, 98),
         [&] {
             // 98 of 99 steps are worth 5.94 rows, and the thumb still waits at 14. The row
             // depends on the direction too: the same entry 98, reached by Up from the end, is
             // expected at 15.
             EXPECT_EQ(selected(), 98);
             EXPECT_EQ(thumbRow(), 14);
         }},
        {{keys::DOWN}, [&] { EXPECT_EQ(thumbRow(), 15); }},
        {{keys::UP}, [&] { EXPECT_EQ(thumbRow(), 15) << "the offset has not fallen to -1 yet"; }},
    });
}

TEST_F(FilePane, ThreeHundredEntriesEndOnTheLastAndEnterOpensIt) {
    startOn(300);
    play({
        {TO_FILE_PANE + Keys{keys::END},
         [&] {
             EXPECT_EQ(selected(), 299);
             // With nine rows visible, the first entry shown is 300 - 9 = 291.
             EXPECT_EQ(firstShown(), 291);
             EXPECT_EQ(shownOn(16), 299);
             EXPECT_EQ(barRow(), 16);
             EXPECT_EQ(thumbRow(), 15);
         }},
        {{keys::ENTER}, nullptr},
    });
    EXPECT_STREQ(editor.currentPath, "c:\\list\\f299.txt");
    // Each file holds its own number, so the text proves that the selected entry was loaded, not
    // just that the path was set.
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"entry 299"}));
}

TEST_F(FilePane, ALongCurrentDirectoryIsShortenedInTheLabel) {
    folder.write("CONFIG.SYS", "");
    folder.makeFolder("WINDOWS/SYSTEM/COLOR");
    headless::reset();
    headless::setStartFolder(folder.path("WINDOWS/SYSTEM/COLOR"));
    ASSERT_TRUE(headless::start(nullptr));
    send({keys::F3});
    // The label is 17 columns wide and the full path has 23 characters, so 13 are kept, then three
    // dots and a closing blank.
    EXPECT_EQ(scenario::screenSpan(6, 30, 17), "C:\\WINDOWS\\SY... ");
}

}  // namespace
