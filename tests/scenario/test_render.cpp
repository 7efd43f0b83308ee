// What the edit screen shows: the frame, the centred title with its modified
// marker, the key bar with the line counter, the rows of text with their
// sideways scroll, and the colour of the first "rem" of each row.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/host/headless/headless.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using scenario::dosLines;

// Attribute bytes as the headless screen reports them, one per cell. Expected rows are built as
// strings of these bytes, hence the casts to char, so that a whole row is compared at once.
const uint8_t NORMAL = 0x17, HIGHLIGHT = 0x1E, COMMENT = 0x1C;

class Render : public scenario::Test {};

TEST_F(Render, FrameAroundTheWindow) {
    // At 120 characters the line is longer than the 78 text columns, so the check of column 79
    // below also proves that text is cut before the right border.
    ASSERT_TRUE(startWith("F.TXT", dosLines({std::string(120, 'w')})));
    EXPECT_EQ(headless::cellChar(0, 0), 0xD5);
    EXPECT_EQ(headless::cellChar(0, 79), 0xB8);
    EXPECT_EQ(headless::cellChar(23, 0), 0xD4);
    EXPECT_EQ(headless::cellChar(23, 79), 0xBE);
    for (int column = 1; column <= 78; column++) {
        EXPECT_EQ(headless::cellChar(23, column), 0xCD) << column;
        // Columns 30 to 49 of the top row are the title's span and may hold something other than
        // border, so they are left to the title tests.
        if (column < 30 || column > 49) {
            EXPECT_EQ(headless::cellChar(0, column), 0xCD) << column;
        }
    }
    for (int row = 1; row <= 22; row++) {
        EXPECT_EQ(headless::cellChar(row, 0), 0xB3) << row;
        EXPECT_EQ(headless::cellChar(row, 79), 0xB3) << "a long line stops at column 78";
        EXPECT_EQ(scenario::attrSpan(row, 0, 80), std::string(80, (char)NORMAL)) << row;
    }
}

TEST_F(Render, TitleIsCentredWithTheMarkerOnItsClosingBlank) {
    // The columns are those of the title with a blank on each side. It starts at 40 less half its
    // width, rounded down: "win.ini" is 9 wide, 9 / 2 gives 4, so it runs from 36 to 44;
    // "AUTOEXEC.BAT" is 14 wide and runs from 33 to 46.
    struct Case {
        const char *name;
        int first, last;
    } cases[] = {
        {"win.ini", 36, 44}, {"config.sys", 34, 45}, {"AUTOEXEC.BAT", 33, 46}, {"a", 39, 41},
        {"ab", 38, 41},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(startWith(c.name, dosLines({"text"})));
        std::string title = std::string(" ") + c.name + " ";
        // Checks the table itself, so that a wrong column in a new case fails here and not as a
        // puzzling mismatch on the screen.
        ASSERT_EQ((int)title.size(), c.last - c.first + 1);
        EXPECT_EQ(scenario::screenSpan(0, c.first, (int)title.size()), title);
        // The closing blank is the marker's place: plain while unmodified.
        EXPECT_EQ(scenario::attrSpan(0, c.first, (int)title.size()),
                  std::string(title.size() - 1, (char)HIGHLIGHT) + (char)NORMAL);
        for (int column = 30; column < c.first; column++)
            EXPECT_EQ(headless::cellChar(0, column), 0xCD) << column;
        for (int column = c.last + 1; column <= 49; column++)
            EXPECT_EQ(headless::cellChar(0, column), 0xCD) << column;
        EXPECT_EQ(editor.markerColumn, c.last);

        // One typed character is enough to make the text modified. Only the closing blank may
        // change: the name and its leading blank must stay as they were, since the marker takes no
        // column of its own.
        type("x");
        EXPECT_EQ(headless::cellChar(0, c.last), 4) << "the diamond marks a modified file";
        EXPECT_EQ(headless::cellAttr(0, c.last), HIGHLIGHT);
        EXPECT_EQ(scenario::screenSpan(0, c.first, (int)title.size() - 1),
                  title.substr(0, title.size() - 1));
    }
}

TEST_F(Render, ShorterTitleWipesTheLongerOne) {
    folder.write("AUTOEXEC.BAT", dosLines({"@ECHO OFF"}));
    folder.write("A", dosLines({"x"}));
    ASSERT_TRUE(start("AUTOEXEC.BAT"));
    loadFile("A");
    // The old title ran from 33 to 46 and the new one takes only 39 to 41, so border characters
    // must be back on both sides: 9 + 3 + 8 fill the 20 columns from 30.
    EXPECT_EQ(scenario::screenSpan(0, 30, 20), std::string(9, '\xCD') + " A " +
                                                   std::string(8, '\xCD'));
    // The attributes have to be wiped as well as the characters: columns 33 to 35 were highlighted
    // under the longer title.
    EXPECT_EQ(scenario::attrSpan(0, 33, 3), std::string(3, (char)NORMAL));
}

// A host name that is no 8.3 name is shown as the DOS name the file has, so
// the title stays inside its span; and a title that did reach past it (a
// path too long to build shows what was asked for) is wiped by the next.
TEST_F(Render, TitlesShowTheDosNameAndLeaveNoPieces) {
    folder.write("Release notes.text", dosLines({"long"}));
    folder.write("A", dosLines({"x"}));
    ASSERT_TRUE(start("Release notes.text"));
    EXPECT_EQ(scenario::bufferLines(), (std::vector<std::string>{"long"}));
    std::string name = editor.currentName;
    // Twelve is the longest 8.3 name: eight characters, the dot and three more. The alias itself
    // is not spelled out, only its length and its tilde, and the title's place is then worked out
    // from whatever name was given.
    EXPECT_LE(name.size(), 12u);
    EXPECT_NE(name.find('~'), std::string::npos) << name;
    EXPECT_EQ(scenario::screenSpan(0, 40 - (int)(name.size() + 2) / 2, (int)name.size() + 2),
              " " + name + " ");
    const std::string frame(78, '\xCD');
    std::string tooLong = std::string(75, 'd') + "\\" + std::string(40, 'n') + ".txt";
    loadFile(tooLong.c_str());
    // Makes sure the long title really was drawn beyond columns 30 to 49; without this the wipe
    // checked below could pass with nothing to wipe.
    EXPECT_NE(scenario::screenSpan(0, 1, 78).find(std::string(40, 'n')), std::string::npos);
    loadFile("A");
    // The whole top row between the corners is compared, not just the title span: 38 border cells,
    // the 3 of the title and 37 more make 78.
    EXPECT_EQ(scenario::screenSpan(0, 1, 78),
              frame.substr(0, 38) + " A " + frame.substr(0, 37));
}

TEST_F(Render, UntitledTextNeverShowsTheMarker) {
    folder.makeFolder("DOS");
    // The argument names a folder and no file, which leaves the current name empty and brings up
    // the "Untitled" title.
    ASSERT_TRUE(start("DOS\\"));
    ASSERT_STREQ(editor.currentName, "");
    EXPECT_EQ(scenario::screenSpan(0, 35, 10), " Untitled ");
    type("x");
    EXPECT_EQ(scenario::screenSpan(0, 35, 10), " Untitled ");
    // Column 44 is the closing blank, where a named file would show the diamond. Here it is
    // highlighted like the rest of the title, and typing must not put the marker there.
    EXPECT_EQ(headless::cellAttr(0, 44), HIGHLIGHT);
}

TEST_F(Render, KeyBarLabelsAndCounter) {
    std::vector<std::string> lines(25, "line");
    std::string bytes;
    for (const std::string &line : lines) bytes += line + "\r\n";
    ASSERT_TRUE(startWith("K.TXT", bytes));
    struct Label {
        const char *name;
        int nameColumn;
        const char *description;
        int descriptionColumn;
    } labels[] = {
        {"F1", 10, "AutoExec", 13}, {"F2", 22, "Config", 25}, {"F3", 32, "Open", 35},
        {"F4", 40, "Win", 43},      {"F5", 47, "Sys", 50},    {"F6", 54, "Next", 57},
        {"Esc", 62, "Exit", 66},    {"AltQ", 71, "Quit", 76},
    };
    // The row starts as the counter padded to 80 cells; each label then overwrites its own
    // columns. Using replace with equal lengths keeps the row at 80, and only the key names, not
    // their descriptions, get the highlight.
    std::string expected = "1/25" + std::string(76, ' ');
    std::string attrs(80, (char)NORMAL);
    for (const Label &l : labels) {
        expected.replace((size_t)l.nameColumn, strlen(l.name), l.name);
        expected.replace((size_t)l.descriptionColumn, strlen(l.description), l.description);
        attrs.replace((size_t)l.nameColumn, strlen(l.name), strlen(l.name), (char)HIGHLIGHT);
    }
    EXPECT_EQ(headless::rowText(24), expected);
    EXPECT_EQ(headless::rowAttrs(24), attrs);

    press({keys::END, keys::END});
    EXPECT_EQ(scenario::screenSpan(24, 0, 10), "25/25     ");
    press({keys::HOME, keys::HOME});
    // "25/25" is one character longer than "1/25", so a counter drawn without padding would leave
    // a 5 behind and read "1/255".
    EXPECT_EQ(scenario::screenSpan(24, 0, 10), "1/25      ") << "the longer counter is wiped";
}

// Only the first "rem" of a row counts: in "echo remark rem x" it is part of a longer word, and
// the later one is not tried. The blank must also lie inside the window: after 74 letters the word
// takes columns 75 to 77 and column 78 is its blank, but after 75 letters it ends at column 78 and
// stays plain.
TEST_F(Render, CommentWordColouredOnlyWhenFollowedByABlank) {
    struct Case {
        std::string line;
        int first;  // screen column of the highlighted "rem", 0 for none
    } cases[] = {
        {"REM device=x", 1},
        {"rem", 1},
        {"Rem x", 1},
        {"remark", 0},
        {"echo remark rem x", 0},
        {"set a=rem b", 7},
        {"@rem echo off", 2},
        {"  REM indented", 3},
        {"device=x", 0},
        {std::string(74, 'x') + "rem", 75},
        {std::string(75, 'x') + "rem", 0},
        {std::string(75, 'x') + "rem and more", 0},
        {std::string(76, 'x') + " rem", 0},
    };
    std::string bytes;
    for (const Case &c : cases) bytes += c.line + "\r\n";
    ASSERT_TRUE(startWith("REM.TXT", bytes));
    int row = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::string expected(78, (char)NORMAL);
        // The compared span starts at screen column 1, so a screen column is one more than its
        // place in the string.
        if (c.first) expected.replace((size_t)c.first - 1, 3, 3, (char)COMMENT);
        EXPECT_EQ(headless::rowAttrs(row).substr(1, 78), expected);
        std::string shown = c.line.substr(0, 78);
        EXPECT_EQ(scenario::windowRow(row), shown + std::string(78 - shown.size(), ' '))
            << "the letters keep their case";
        row++;
    }
}

TEST_F(Render, SidewaysScrollShowsAndColoursOnlyTheVisiblePart) {
    std::string longest(200, 'L');
    std::string hundred;
    for (int i = 0; i < 100; i++) hundred += (char)('0' + i % 10);
    // The first line is the longest because the cursor stays on it while moving right; it must
    // have room for every step, 107 in all.
    ASSERT_TRUE(startWith("WIDE.TXT", dosLines({longest, hundred, "rem x", "xxrem y", "short"})));
    EXPECT_EQ(scenario::windowRow(2), hundred.substr(0, 78));
    EXPECT_EQ(headless::cellAttr(3, 1), COMMENT);

    // Scroll by 2: "rem x" shows as "m x", and "xxrem y" as "rem y".
    pressRepeated(keys::RIGHT, 77 + 2);
    // The first 77 steps take the cursor to the last text column without scrolling; each step
    // after that moves the window by one.
    ASSERT_EQ(editor.leftColumn, 2);
    EXPECT_EQ(scenario::windowRow(3), "m x" + std::string(75, ' '));
    EXPECT_EQ(scenario::attrSpan(3, 1, 78), std::string(78, (char)NORMAL));
    EXPECT_EQ(scenario::windowRow(4), "rem y" + std::string(73, ' '));
    EXPECT_EQ(scenario::attrSpan(4, 1, 4), std::string(3, (char)COMMENT) + (char)NORMAL);
    EXPECT_EQ(scenario::windowRow(5), "ort" + std::string(75, ' '));

    pressRepeated(keys::RIGHT, 28);
    ASSERT_EQ(editor.leftColumn, 30);
    // From offset 30 the line of 100 has 70 characters left, so the last 8 columns must be
    // blanked, not keep what the previous scroll showed.
    EXPECT_EQ(scenario::windowRow(2), hundred.substr(30) + std::string(8, ' '));
    EXPECT_EQ(scenario::windowRow(5), std::string(78, ' ')) << "a line shorter than the scroll";
}

TEST_F(Render, RowsBelowTheTextAreBlank) {
    ASSERT_TRUE(startWith("S.TXT", dosLines({"one", "two"})));
    for (int row = 3; row <= 22; row++) {
        EXPECT_EQ(scenario::windowRow(row), std::string(78, ' ')) << row;
        // The recorded length must drop to 0 together with the blank row. The array is indexed by
        // screen row, so the text starts at 1, and the entries for the borders and the key bar
        // stay 0.
        EXPECT_EQ(editor.rowLengths[row], 0) << row;
    }
    EXPECT_EQ(editor.rowLengths[1], 3);
    EXPECT_EQ(editor.rowLengths[2], 3);
    EXPECT_EQ(editor.rowLengths[0], 0);
    EXPECT_EQ(editor.rowLengths[23], 0);
    EXPECT_EQ(editor.rowLengths[24], 0);
}

}  // namespace
