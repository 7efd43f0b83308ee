// Cursor movement: Home twice, the window edges for Up and Down, paging,
// End on short, 78-character and long lines, the sideways scroll at both
// edges, vertical moves onto shorter lines, and the empty text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/host/headless/headless.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

class Cursor : public scenario::Test {
protected:
    // Lines "line 0", "line 1", ...; every line whose number is in empties
    // is empty instead.
    bool startNumbered(int count, std::vector<int> empties = {}) {
        std::string bytes;
        for (int i = 0; i < count; i++) {
            bool empty = false;
            for (int e : empties) empty |= e == i;
            bytes += (empty ? std::string() : "line " + std::to_string(i)) + "\r\n";
        }
        return startWith("NUMBERS.TXT", bytes);
    }
    bool startLines(const std::vector<std::string> &lines) {
        std::string bytes;
        for (const std::string &line : lines) bytes += line + "\r\n";
        return startWith("LINES.TXT", bytes);
    }
    // What a row shows, trailing blanks cut.
    static std::string shown(int row) {
        std::string text = scenario::windowRow(row);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // The cursor as line, row, column and sideways scroll, and the screen
    // agreeing with it: hardware cursor, counter, and the line on its row.
    void expectAt(int line, int row, int column, int left = 0) {
        EXPECT_EQ(editor.currentLine, line);
        EXPECT_EQ(editor.cursorRow, row);
        EXPECT_EQ(editor.cursorColumn, column);
        EXPECT_EQ(editor.leftColumn, left);
        EXPECT_EQ(scenario::cursorScreenRow(), row);
        EXPECT_EQ(scenario::cursorScreenColumn(), column);
        EXPECT_EQ(scenario::lineCounter(),
                  std::to_string(line + 1) + "/" + std::to_string(editor.lineCount));
    }
};

TEST_F(Cursor, HomeGoesToTheLineStartThenToTheTop) {
    ASSERT_TRUE(startNumbered(40));
    pressRepeated(keys::DOWN, 30);
    press({keys::RIGHT, keys::RIGHT, keys::RIGHT, keys::RIGHT});
    expectAt(30, 22, 5);
    press({keys::HOME});
    expectAt(30, 22, 1);
    EXPECT_EQ(shown(1), "line 9");
    press({keys::HOME});
    expectAt(0, 1, 1);
    EXPECT_EQ(editor.topOffset, 0u);
    EXPECT_EQ(shown(1), "line 0");
    EXPECT_EQ(shown(22), "line 21");
    EXPECT_EQ(scenario::lineCounter(), "1/40");
}

TEST_F(Cursor, HomeInColumnOneOfAScrolledViewGoesToTheTopAtOnce) {
    ASSERT_TRUE(startLines({"top", "x", std::string(100, 'w')}));
    press({keys::DOWN, keys::DOWN, keys::END});
    expectAt(2, 3, 78, 23);
    pressRepeated(keys::LEFT, 77);
    expectAt(2, 3, 1, 23);
    press({keys::HOME});
    expectAt(0, 1, 1, 0);
    EXPECT_EQ(shown(1), "top");
    EXPECT_EQ(shown(3), std::string(78, 'w'));
}

TEST_F(Cursor, UpAndDownAtTheWindowEdges) {
    ASSERT_TRUE(startNumbered(40));
    press({keys::UP});
    expectAt(0, 1, 1);
    pressRepeated(keys::DOWN, 21);
    expectAt(21, 22, 1);
    EXPECT_EQ(shown(1), "line 0");
    press({keys::DOWN});
    expectAt(22, 22, 1);
    EXPECT_EQ(shown(1), "line 1");
    EXPECT_EQ(shown(22), "line 22");

    // Up on row 1 of line 10 draws line 9 on row 1.
    pressRepeated(keys::DOWN, 9);
    pressRepeated(keys::UP, 21);
    expectAt(10, 1, 1);
    EXPECT_EQ(shown(1), "line 10");
    press({keys::UP});
    expectAt(9, 1, 1);
    EXPECT_EQ(shown(1), "line 9");
    EXPECT_EQ(shown(22), "line 30");

    // Down on the last line does nothing.
    pressRepeated(keys::DOWN, 60);
    expectAt(39, 22, 1);
    EXPECT_EQ(shown(22), "line 39");
    press({keys::DOWN});
    expectAt(39, 22, 1);
}

TEST_F(Cursor, PageDown) {
    ASSERT_TRUE(startNumbered(200));
    press({keys::PGDN});
    expectAt(22, 1, 1);
    EXPECT_EQ(shown(1), "line 22");

    ASSERT_TRUE(startNumbered(200));
    pressRepeated(keys::DOWN, 9);
    expectAt(9, 10, 1);
    press({keys::PGDN});
    expectAt(40, 10, 1);
    EXPECT_EQ(shown(1), "line 31");
    EXPECT_EQ(shown(10), "line 40");

    // From row 22 the window moves 43 lines.
    ASSERT_TRUE(startNumbered(200));
    pressRepeated(keys::DOWN, 21);
    press({keys::PGDN});
    expectAt(64, 22, 1);
    EXPECT_EQ(shown(1), "line 43");
}

// Line numbers past 32,767 count and move like any other: the counter reads
// them and the cursor reaches them.
TEST_F(Cursor, MoreThan32767LinesCountAndMove) {
    std::string bytes;
    for (int i = 0; i < 40000; i++) bytes += (i % 1000 == 0 ? "m" + std::to_string(i) : "") + "\r\n";
    ASSERT_TRUE(startWith("LONG.TXT", bytes));
    ASSERT_EQ(editor.lineCount, 40000u);
    expectAt(0, 1, 1);
    press({keys::DOWN});
    expectAt(1, 2, 1);
    pressRepeated(keys::PGDN, 1434);  // 23 lines each
    EXPECT_EQ(editor.currentLine, 32983u);
    pressRepeated(keys::DOWN, 17);
    EXPECT_EQ(editor.currentLine, 33000u);
    EXPECT_EQ(scenario::windowRow(editor.cursorRow).substr(0, 6), "m33000");
    // Eleven characters: "F1" covers the last one, as for any such counter.
    EXPECT_EQ(scenario::screenSpan(24, 0, 10), "33001/4000");
    press({keys::UP});
    EXPECT_EQ(editor.currentLine, 32999u);
    press({keys::DOWN});
    type("Z");
    EXPECT_EQ(scenario::bufferLines()[33000], "Zm33000");
    EXPECT_EQ(scenario::windowRow(editor.cursorRow).substr(0, 7), "Zm33000");
}

TEST_F(Cursor, PageDownNearTheEnd) {
    // With more than 22 lines left the window stops with the last line on
    // row 22, the cursor keeping its row.
    ASSERT_TRUE(startNumbered(190));
    pressRepeated(keys::PGDN, 7);
    expectAt(154, 1, 1);
    press({keys::PGDN});
    expectAt(168, 1, 1);
    EXPECT_EQ(shown(1), "line 168");
    EXPECT_EQ(shown(22), "line 189");
    // With 22 lines or fewer left it goes to the last line.
    press({keys::PGDN});
    expectAt(189, 22, 1);
    press({keys::PGDN});
    expectAt(189, 22, 1);

    ASSERT_TRUE(startNumbered(15));
    pressRepeated(keys::DOWN, 4);
    press({keys::PGDN});
    expectAt(14, 15, 1);
    EXPECT_EQ(shown(1), "line 0");
}

TEST_F(Cursor, PageUp) {
    // Empty lines among them count like any other.
    ASSERT_TRUE(startNumbered(200, {3, 5, 6, 12, 20, 27}));
    pressRepeated(keys::DOWN, 47);
    pressRepeated(keys::UP, 17);
    expectAt(30, 5, 1);
    EXPECT_EQ(shown(1), "line 26");
    press({keys::PGUP});
    expectAt(8, 5, 1);
    EXPECT_EQ(shown(1), "line 4");
    EXPECT_EQ(shown(5), "line 8");

    // From line 25 on row 22 the window reaches the top first.
    ASSERT_TRUE(startNumbered(200, {0, 1}));
    pressRepeated(keys::DOWN, 25);
    expectAt(25, 22, 1);
    press({keys::PGUP});
    expectAt(21, 22, 1);
    EXPECT_EQ(shown(1), "");
    EXPECT_EQ(shown(3), "line 2");
    EXPECT_EQ(editor.topOffset, 0u);
    press({keys::PGUP});
    expectAt(0, 1, 1);
    press({keys::PGUP});
    expectAt(0, 1, 1);
}

TEST_F(Cursor, PageUpInAShortTextGoesToColumnOneOfTheTop) {
    ASSERT_TRUE(startNumbered(15));
    pressRepeated(keys::DOWN, 10);
    press({keys::RIGHT, keys::RIGHT, keys::RIGHT});
    expectAt(10, 11, 4);
    press({keys::PGUP});
    expectAt(0, 1, 1);
}

TEST_F(Cursor, EndOnLinesOfDifferentLengths) {
    struct Case {
        int length, column, left;
    } cases[] = {{40, 41, 0}, {77, 78, 0}, {78, 78, 1}, {79, 78, 2}, {100, 78, 23}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_TRUE(startLines({std::string((size_t)c.length, 'e'), "x", "last line"}));
        press({keys::END});
        expectAt(0, 1, c.column, c.left);
        EXPECT_EQ(shown(1), std::string((size_t)c.length - (size_t)c.left, 'e').substr(0, 78));
        if (c.length >= 78) {
            // The cursor is after the last character, also for exactly
            // 78; End again stays, and what is typed goes at the end.
            press({keys::END});
            expectAt(0, 1, c.column, c.left);
            press({keys::RIGHT});
            expectAt(0, 1, c.column, c.left);
            type("Z");
            EXPECT_EQ(scenario::bufferLines()[0], std::string((size_t)c.length, 'e') + "Z");
        }
    }
}

TEST_F(Cursor, EndAfterTheEndOfAShortLineGoesToTheLastLine) {
    std::vector<std::string> lines(50, "middle line of some length");
    lines[0] = std::string(40, 'a');
    lines.push_back(std::string(60, 'z'));
    ASSERT_TRUE(startLines(lines));
    press({keys::END, keys::END});
    expectAt(50, 22, 41);
    EXPECT_EQ(shown(22), std::string(60, 'z'));
    EXPECT_EQ(shown(1), "middle line of some length");

    lines.back() = "short";
    ASSERT_TRUE(startLines(lines));
    press({keys::END, keys::END});
    expectAt(50, 22, 6);
}

TEST_F(Cursor, RightAndLeftAtBothEdges) {
    ASSERT_TRUE(startLines({"abc", "", std::string(200, 'r')}));
    press({keys::LEFT});
    expectAt(0, 1, 1);
    pressRepeated(keys::RIGHT, 5);
    expectAt(0, 1, 4);  // Right stops just after the end
    press({keys::DOWN});
    expectAt(1, 2, 1);
    press({keys::RIGHT});
    expectAt(1, 2, 1);

    press({keys::DOWN});
    pressRepeated(keys::RIGHT, 77);
    expectAt(2, 3, 78, 0);
    press({keys::RIGHT});
    expectAt(2, 3, 78, 1);
    // The view scrolls until the cursor stands on the last character.
    pressRepeated(keys::RIGHT, 200);
    expectAt(2, 3, 78, 122);
    EXPECT_EQ(shown(3), std::string(78, 'r'));
    press({keys::END});
    expectAt(2, 3, 78, 123);
    EXPECT_EQ(shown(3), std::string(77, 'r'));

    pressRepeated(keys::LEFT, 77);
    expectAt(2, 3, 1, 123);
    press({keys::LEFT});
    expectAt(2, 3, 1, 122);
    EXPECT_EQ(shown(3), std::string(78, 'r'));
    EXPECT_EQ(shown(1), "") << "'abc' is scrolled out of view";
}

TEST_F(Cursor, VerticalMoveOntoAShorterLineAfterASidewaysScroll) {
    ASSERT_TRUE(startLines({std::string(100, 'h'), "ten chars.", std::string(90, 'n'),
                            std::string(100, 'h')}));
    press({keys::END});
    expectAt(0, 1, 78, 23);
    EXPECT_EQ(shown(2), "");
    press({keys::DOWN});
    expectAt(1, 2, 11, 0);
    EXPECT_EQ(shown(1), std::string(78, 'h')) << "the window is drawn again unscrolled";
    EXPECT_EQ(shown(2), "ten chars.");

    // Onto a line that is shorter but still longer than the window.
    press({keys::DOWN, keys::DOWN, keys::END, keys::UP});
    expectAt(2, 3, 78, 13);
    EXPECT_EQ(shown(3), std::string(77, 'n'));
    EXPECT_EQ(shown(4), std::string(78, 'h'));
}

TEST_F(Cursor, VerticalMovesKeepTheColumn) {
    ASSERT_TRUE(startLines({"0123456789", "short", "0123456789"}));
    pressRepeated(keys::RIGHT, 7);
    expectAt(0, 1, 8);
    press({keys::DOWN});
    expectAt(1, 2, 6);
    press({keys::DOWN});
    expectAt(2, 3, 6);  // the column of the short line is kept, not the first one
}

TEST_F(Cursor, EveryKeyOnTheEmptyTextStaysInRowOneColumnOne) {
    ASSERT_TRUE(startWith("EMPTY.TXT", ""));
    for (uint16_t key : {keys::HOME, keys::UP, keys::PGUP, keys::LEFT, keys::RIGHT, keys::END,
                         keys::DOWN, keys::PGDN, keys::END, keys::HOME}) {
        SCOPED_TRACE(key);
        press({key});
        expectAt(0, 1, 1);
        EXPECT_EQ(editor.topOffset, 0u);
        EXPECT_EQ(scenario::lineCounter(), "1/1");
    }
}

}  // namespace
