// Editing at the cursor: typing in both modes, Enter, Del, Backspace, Tab,
// the two comment keys, and what each does when the buffer is full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "files/files.h"
#include "platform/host/headless/headless.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using Lines = std::vector<std::string>;

// Drives the editor with key presses and checks the outcome from several sides: the stored lines,
// the cursor, the drawn rows and the byte counts. A test first starts the program on a file built
// from its lines, then sends keys with press or type, and compares the global editor state with
// what the headless screen shows. Starting again inside a test gives the next part fresh text, so
// the parts do not build on each other's edits. Tests about a full buffer start through
// startWithFree, which sizes the file to the buffer first. Overtype tests switch the mode after
// the start, since they rely on a start leaving insert mode on.
class Edit : public scenario::Test {
protected:
    // Each line gets a line end, the last one too, so a file loaded this way has a counted
    // terminator after its last line. That is why usedBytes in these tests is the sum of the line
    // lengths plus one per line.
    bool startLines(const Lines &lines, uint16_t largestBlock = 0, const char *lineEnd = "\r\n") {
        std::string bytes;
        for (const std::string &line : lines) bytes += line + lineEnd;
        return startWith("EDIT.TXT", bytes, largestBlock);
    }
    // Starts on the lines followed by filler lines that leave exactly free
    // bytes of the buffer unused.
    bool startWithFree(const Lines &lines, uint16_t free) {
        // The probe run and the real run must use the same block, or the size measured by the
        // first would not hold for the second.
        const uint16_t block = 700;
        uint32_t size;
        {
            // A first run on an empty folder is made just to read the buffer size the editor
            // settles on. The inner scope removes this folder object before the real start.
            scenario::Folder empty;
            headless::reset();
            headless::setStartFolder(empty.root());
            headless::setLargestBlock(block);
            headless::start("PROBE.TXT");
            size = editor.bufferSize;
        }
        // A stored line costs its characters plus one terminator byte, whatever line end the file
        // uses.
        uint32_t stored = 0;
        for (const std::string &line : lines) stored += (uint32_t)line.size() + 1;
        Lines all = lines;
        // The arithmetic is unsigned, so the lines and the free bytes together must stay well
        // below the buffer size; otherwise rest wraps to a huge number.
        uint32_t rest = size - free - stored;
        // A filler line takes 30 bytes with its terminator. Stopping at 40 or less leaves 11 to 40
        // bytes for the final line, so that one is never empty: a rest of 100 goes to 70, then 40,
        // and the last line gets 39 characters and its terminator.
        while (rest > 40) {
            all.push_back(std::string(29, 'f'));
            rest -= 30;
        }
        all.push_back(std::string(rest - 1, 'g'));
        // LF alone, so that the file is no larger than what it stores.
        if (!startLines(all, block, "\n")) return false;
        // The expectation reports the actual count, while the returned value lets the caller's
        // ASSERT_TRUE end the test before it works on a buffer of the wrong fill.
        EXPECT_EQ(editor.freeBytes, free) << "the filler missed";
        return editor.freeBytes == free;
    }
    // The line counts from 0, the row and column from 1, and left is the number of columns
    // scrolled away, so the cursor stands at text index left + column - 1. The screen position
    // packs the row into the high byte and the column into the low one: row 1, column 3 is 0x0103.
    void expectCursor(int line, int row, int column, int left = 0) {
        EXPECT_EQ(editor.currentLine, line);
        EXPECT_EQ(editor.cursorRow, row);
        EXPECT_EQ(editor.cursorColumn, column);
        EXPECT_EQ(editor.leftColumn, left);
        EXPECT_EQ(headless::cursorPosition(), (uint16_t)(row << 8 | column));
    }
    // Trims the blanks that pad the row. On a blank row find_last_not_of gives npos, and adding 1
    // wraps it to 0, so the result is empty. Blanks at the end of the text itself are trimmed too
    // and have to be checked through the buffer.
    static std::string shown(int row) {
        std::string text = scenario::windowRow(row);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    std::string firstLine() { return scenario::bufferLines().at(0); }
    // Ins toggles the mode, so this is meant for right after a start; a second call would switch
    // back to insert and fail the assertion. That failure leaves only this helper, not the calling
    // test.
    void overtype() {
        press({keys::INS});
        ASSERT_EQ(editor.insertMode, 0);
    }
};

TEST_F(Edit, TypeInsertsOrOvertypes) {
    ASSERT_TRUE(startLines({"abc", "next"}));
    press({keys::RIGHT});
    type("x");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"axbc", "next"}));
    expectCursor(0, 1, 3);
    // Four characters and a terminator for each of the two lines: 5 + 5.
    EXPECT_EQ(editor.usedBytes, 10u);
    EXPECT_EQ(editor.rowLengths[1], 4);
    EXPECT_EQ(shown(1), "axbc");
    EXPECT_EQ(currentFileModified(), 1);

    ASSERT_TRUE(startLines({"abc", "next"}));
    overtype();
    press({keys::RIGHT});
    type("x");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"axc", "next"}));
    expectCursor(0, 1, 3);
    EXPECT_EQ(editor.usedBytes, 9u);
    EXPECT_EQ(shown(1), "axc");
}

TEST_F(Edit, ControlAndHighCharactersGoInUnchanged) {
    ASSERT_TRUE(startLines({"ab"}));
    // The low byte of each key code is the character that gets stored: 0x1E01 gives 0x01 and
    // 0x3414 gives 0x14.
    press({keys::RIGHT, 0x1E01 /* Ctrl-A */, keys::ch('\x82'), 0x3414 /* Ctrl-T */});
    // The literal is split before the b because it is a hex digit and would otherwise be read as
    // part of the \x14 escape.
    EXPECT_EQ(firstLine(), "a\x01\x82\x14" "b");
    EXPECT_EQ(shown(1), "a\x01\x82\x14" "b");
}

TEST_F(Edit, OvertypeAfterTheLastCharacterAppends) {
    ASSERT_TRUE(startLines({"ab", "cd"}));
    overtype();
    press({keys::END});
    type("xy");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abxy", "cd"}))
        << "the line end is never overwritten";
    EXPECT_EQ(editor.lineCount, 2);
    EXPECT_EQ(editor.usedBytes, 8u);
    EXPECT_EQ(editor.rowLengths[1], 4);
    expectCursor(0, 1, 5);

    // On the last line of an empty text too.
    ASSERT_TRUE(startWith("NEW.TXT", ""));
    overtype();
    type("ok");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"ok"}));
    expectCursor(0, 1, 3);
}

TEST_F(Edit, TypingInColumn78ScrollsTheView) {
    ASSERT_TRUE(startLines({std::string(77, 'a'), "b"}));
    press({keys::END});
    expectCursor(0, 1, 78);
    type("xy");
    EXPECT_EQ(firstLine(), std::string(77, 'a') + "xy");
    // The cursor stays in column 78 and the view moves one column per character. Text index 2 + 78
    // - 1 = 79 is just past the 79 characters now in the line.
    expectCursor(0, 1, 78, 2);
    EXPECT_EQ(shown(1), std::string(75, 'a') + "xy");
    EXPECT_EQ(shown(2), "") << "'b' is scrolled out of view";

    // Overtype in column 78 replaces and then stands on the next character.
    ASSERT_TRUE(startLines({std::string(100, 'o')}));
    overtype();
    pressRepeated(keys::RIGHT, 77);
    type("X");
    EXPECT_EQ(firstLine(), std::string(77, 'o') + "X" + std::string(22, 'o'));
    expectCursor(0, 1, 78, 1);
    // The row shows indexes 1 to 78: 76 of the old characters, the X at index 77, and the
    // character the cursor now stands on.
    EXPECT_EQ(shown(1), std::string(76, 'o') + "Xo");
}

TEST_F(Edit, EnterInInsertModeSplitsTheLine) {
    struct Case {
        // The number of steps right picks the split point: inside the line, before its first
        // character, and after its last.
        int rights;
        Lines after;
    } cases[] = {{1, {"a", "bc", "z"}}, {0, {"", "abc", "z"}}, {3, {"abc", "", "z"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rights);
        ASSERT_TRUE(startLines({"abc", "z"}));
        pressRepeated(keys::RIGHT, c.rights);
        press({keys::ENTER});
        EXPECT_EQ(scenario::bufferLines(), c.after);
        EXPECT_EQ(editor.lineCount, 3);
        expectCursor(1, 2, 1);
        EXPECT_EQ(scenario::lineCounter(), "2/3");
        for (int row = 1; row <= 3; row++) EXPECT_EQ(shown(row), c.after[(size_t)row - 1]);
        EXPECT_EQ(editor.rowLengths[2], (int16_t)c.after[1].size());
    }
}

TEST_F(Edit, EnterOnRow22ScrollsTheWindow) {
    Lines lines;
    for (int i = 0; i < 30; i++) lines.push_back("line " + std::to_string(i));
    ASSERT_TRUE(startLines(lines));
    pressRepeated(keys::DOWN, 21);
    press({keys::RIGHT, keys::RIGHT, keys::ENTER});
    expectCursor(22, 22, 1);
    EXPECT_EQ(editor.lineCount, 31);
    EXPECT_EQ(shown(1), "line 1");
    EXPECT_EQ(shown(21), "li");
    EXPECT_EQ(shown(22), "ne 21");
    EXPECT_EQ(scenario::lineCounter(), "23/31");
}

TEST_F(Edit, EnterInOvertypeModeOnlyMoves) {
    ASSERT_TRUE(startLines({"abc", "def"}));
    overtype();
    press({keys::RIGHT, keys::ENTER});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abc", "def"}));
    expectCursor(1, 2, 1);
    press({keys::RIGHT, keys::RIGHT, keys::ENTER});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abc", "def"}));
    EXPECT_EQ(editor.lineCount, 2);
    expectCursor(1, 2, 1);  // on the last line the cursor stays on it
}

TEST_F(Edit, EnterWhileScrolledShowsTheNewLineFromItsStart) {
    for (int mode = 0; mode < 2; mode++) {
        SCOPED_TRACE(mode ? "overtype" : "insert");
        std::string longLine;
        // Cycling letters make each scroll position look different, so a view starting at the
        // wrong column would show up in the row comparison.
        for (int i = 0; i < 100; i++) longLine += (char)('a' + i % 26);
        ASSERT_TRUE(startLines({longLine, longLine}));
        if (mode) overtype();
        pressRepeated(keys::RIGHT, 90);
        // Index 90 shown in column 78 means 90 - 77 = 13 columns are scrolled away.
        ASSERT_EQ(editor.leftColumn, 13);
        press({keys::ENTER});
        expectCursor(1, 2, 1, 0);
        EXPECT_EQ(shown(1), longLine.substr(0, 78));
        // Insert mode leaves the ten characters from index 90 on the new line; in overtype the
        // second line is the untouched long one.
        EXPECT_EQ(shown(2), mode ? longLine.substr(0, 78) : longLine.substr(90));
    }
}

TEST_F(Edit, DelRemovesOrJoins) {
    ASSERT_TRUE(startLines({"abc", "def", "ghi"}));
    press({keys::DEL});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"bc", "def", "ghi"}));
    EXPECT_EQ(editor.rowLengths[1], 2);
    EXPECT_EQ(shown(1), "bc");

    // End puts the cursor after the last character, where Del removes the terminator and so pulls
    // up the next line.
    press({keys::END, keys::DEL});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"bcdef", "ghi"}));
    EXPECT_EQ(editor.lineCount, 2);
    EXPECT_EQ(shown(1), "bcdef");
    EXPECT_EQ(shown(2), "ghi");
    EXPECT_EQ(shown(3), "");
    EXPECT_EQ(scenario::lineCounter(), "1/2");
    expectCursor(0, 1, 3);
    EXPECT_EQ(editor.usedBytes, 10u);
}

TEST_F(Edit, DelAfterTheLastLineJoinsNothing) {
    ASSERT_TRUE(startLines({"abc", "xyz"}));
    press({keys::DOWN, keys::END, keys::DEL});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abc", "xyz"}));
    EXPECT_EQ(editor.lineCount, 2);
    EXPECT_EQ(editor.usedBytes, 7u) << "only the count of the last terminator drops";
    EXPECT_EQ(editor.usedBytes + editor.freeBytes, editor.bufferSize);
    // Index 7 is where the terminator of "xyz" was. It is no longer counted, but the byte must
    // still be zero for the line to end there.
    EXPECT_EQ(editor.textBase[7], 0);
    // Now the cursor stands past the used text: Del does nothing more.
    press({keys::DEL, keys::DEL});
    EXPECT_EQ(editor.usedBytes, 7u);
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abc", "xyz"}));
    type("!");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abc", "xyz!"}));
}

TEST_F(Edit, DelOnTheEmptyTextDoesNotMarkTheFile) {
    ASSERT_TRUE(startWith("EMPTY.TXT", ""));
    press({keys::DEL});
    EXPECT_EQ(currentFileModified(), 0);
    EXPECT_EQ(editor.usedBytes, 0u);
    EXPECT_EQ(editor.lineCount, 1);
}

TEST_F(Edit, EnterThenDelOnTheEmptyText) {
    // The last line's terminator is not counted: Enter in an empty text makes
    // one counted NUL and a second line ended by the free part.
    ASSERT_TRUE(startWith("EMPTY.TXT", ""));
    press({keys::ENTER});
    EXPECT_EQ(editor.lineCount, 2);
    EXPECT_EQ(scenario::bufferLines(), (Lines{"", ""}));
    // Del at the end of the first line joins the empty second one, though
    // that NUL is the last byte in use: only on the last line is nothing
    // joined.
    press({keys::UP, keys::DEL});
    EXPECT_EQ(editor.lineCount, 1);
    EXPECT_EQ(editor.usedBytes, 0u);
    EXPECT_EQ(scenario::lineCounter(), "1/1");
    type("ok");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"ok"}));

    ASSERT_TRUE(startWith("EMPTY2.TXT", ""));
    type("abc");
    press({keys::ENTER, keys::UP, keys::END, keys::DEL});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abc"}));
    EXPECT_EQ(editor.lineCount, 1);
    EXPECT_EQ(editor.usedBytes, 3u);
    // With one line left Down has nowhere to go, so the d must land right after "abc". A leftover
    // of the joined second line would show here.
    press({keys::DOWN});
    type("d");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"abcd"}));
    EXPECT_EQ(editor.usedBytes + editor.freeBytes, editor.bufferSize);
}

TEST_F(Edit, BackspaceDeletesLeftButNeverJoins) {
    ASSERT_TRUE(startLines({"abc", "def"}));
    press({keys::RIGHT, keys::RIGHT, keys::BACKSPACE});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"ac", "def"}));
    expectCursor(0, 1, 2);
    // The first Backspace removes the a and reaches column 1; the second finds nothing to its left
    // and changes nothing.
    press({keys::BACKSPACE, keys::BACKSPACE});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"c", "def"}));
    expectCursor(0, 1, 1);
    press({keys::DOWN, keys::BACKSPACE});
    EXPECT_EQ(scenario::bufferLines(), (Lines{"c", "def"}));
    expectCursor(1, 2, 1);

    // In column 1 of a scrolled view nothing happens either.
    ASSERT_TRUE(startLines({std::string(100, 'b')}));
    press({keys::END});
    pressRepeated(keys::LEFT, 77);
    // End scrolls by 100 - 77 = 23 columns, and 77 steps left cross the window without scrolling
    // it back. There is text to the left of the cursor, but out of view.
    expectCursor(0, 1, 1, 23);
    press({keys::BACKSPACE});
    EXPECT_EQ(firstLine(), std::string(100, 'b'));
    expectCursor(0, 1, 1, 23);
}

TEST_F(Edit, TabInBothModes) {
    ASSERT_TRUE(startLines({"ab"}));
    press({keys::RIGHT, keys::TAB});
    EXPECT_EQ(firstLine(), "a    b") << "four blanks, not to a tab stop";
    expectCursor(0, 1, 6);

    // Overtype Tab moves four characters on but stops on the last character, not after it:
    // "abcdef" goes from column 1 to 5, "ab" only to 2, and an empty line stays at 1.
    struct Case {
        std::string line;
        int column;
    } cases[] = {{"abcdef", 5}, {"ab", 2}, {"a", 1}, {"", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(startLines({c.line}));
        overtype();
        press({keys::TAB});
        EXPECT_EQ(firstLine(), c.line);
        expectCursor(0, 1, c.column);
    }

    // Overtype Tab in column 78 scrolls instead.
    ASSERT_TRUE(startLines({std::string(100, 't')}));
    overtype();
    pressRepeated(keys::RIGHT, 76);
    press({keys::TAB});
    // From index 76 the Tab goes to index 80, which in column 78 needs 3 columns scrolled away.
    expectCursor(0, 1, 78, 3);
    EXPECT_EQ(shown(1), std::string(78, 't'));
}

TEST_F(Edit, CommentKeys) {
    struct Case {
        // Plus is the line after adding "rem " behind the leading blanks and @ signs. Minus is the
        // line after removing the word and one blank; the word is found in either case and also
        // further into the line, but only as "rem" followed by a blank, so "rem" alone and
        // "remark" stay.
        std::string line, plus, minus;
    } cases[] = {
        {"@echo off", "@rem echo off", "@echo off"},
        {"  device=x", "  rem device=x", "  device=x"},
        {"", "rem ", ""},
        {"REM device=x", "rem REM device=x", "device=x"},
        {"rem", "rem rem", "rem"},
        {"remark x", "rem remark x", "remark x"},
        {"set a=rem b", "rem set a=rem b", "set a=b"},
        {"@@ @x", "@@ @rem x", "@@ @x"},
        // A tab after the word is loaded as blanks: one of them goes with it.
        {"  rem\tx", "  rem rem  x", "   x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(startLines({c.line, "next"}));
        // The loaded text is the base for the modified check below, since a tab in the file is
        // turned into blanks and c.line would then differ even when no word was removed.
        std::string loaded = firstLine();
        press({keys::KP_PLUS});
        EXPECT_EQ(firstLine(), c.plus);
        EXPECT_EQ(editor.rowLengths[1], (int16_t)c.plus.size());
        EXPECT_EQ(shown(1), c.plus.substr(0, c.plus.find_last_not_of(' ') + 1));
        EXPECT_EQ(currentFileModified(), 1);
        EXPECT_EQ(scenario::bufferLines().at(1), "next");

        ASSERT_TRUE(startLines({c.line, "next"}));
        press({keys::KP_MINUS});
        EXPECT_EQ(firstLine(), c.minus);
        EXPECT_EQ(editor.rowLengths[1], (int16_t)c.minus.size());
        EXPECT_EQ(currentFileModified(), c.minus != loaded ? 1 : 0)
            << "nothing removed, nothing marked";
        EXPECT_EQ(editor.usedBytes + editor.freeBytes, editor.bufferSize);
        // Ended, so the next case's start has no run of this file to finish.
        press({keys::ALT_Q});
    }
}

TEST_F(Edit, CommentKeysMoveTheCursorWithTheText) {
    ASSERT_TRUE(startLines({"device=x"}));
    press({keys::RIGHT, keys::RIGHT});
    press({keys::KP_PLUS});
    expectCursor(0, 1, 7);
    press({keys::KP_MINUS});
    expectCursor(0, 1, 3);

    // After the end of the line the cursor stays after it.
    ASSERT_TRUE(startLines({"ab"}));
    press({keys::END, keys::KP_PLUS});
    expectCursor(0, 1, 7);
    press({keys::KP_MINUS});
    expectCursor(0, 1, 3);

    // Near column 78 the view scrolls by what does not fit.
    ASSERT_TRUE(startLines({std::string(90, 'c')}));
    pressRepeated(keys::RIGHT, 75);
    press({keys::KP_PLUS});
    EXPECT_EQ(firstLine(), "rem " + std::string(90, 'c'));
    // Column 76 plus the four inserted characters would be column 80. The cursor stops at 78 and
    // the view takes the other 2.
    expectCursor(0, 1, 78, 2);
    EXPECT_EQ(shown(1), "m " + std::string(76, 'c'));

    // A scrolled view moves with the text by the four characters.
    ASSERT_TRUE(startLines({std::string(100, 'd')}));
    press({keys::END});
    expectCursor(0, 1, 78, 23);
    press({keys::KP_PLUS});
    expectCursor(0, 1, 78, 27);
    EXPECT_EQ(shown(1), std::string(77, 'd'));
    press({keys::KP_MINUS});
    expectCursor(0, 1, 74, 23);
    EXPECT_EQ(firstLine(), std::string(100, 'd'));
}

TEST_F(Edit, FullBufferRingsTheBellAndKeepsTheText) {
    ASSERT_TRUE(startWithFree({"abc"}, 0));
    const Lines before = scenario::bufferLines();
    int bells = headless::beepCount();
    press({keys::RIGHT, keys::ch('x'), keys::ENTER, keys::KP_PLUS, keys::PLUS});
    // The x, Enter and both plus keys each ring once; moving right does not. The keypad plus finds
    // no room for the comment and then none for a plain plus either, yet rings a single time.
    EXPECT_EQ(headless::beepCount(), bells + 4);
    EXPECT_EQ(scenario::bufferLines(), before);
    EXPECT_EQ(currentFileModified(), 0) << "typing that failed marks nothing";
    EXPECT_EQ(editor.freeBytes, 0u);

    // Overtype needs no room, except to append at a line end.
    overtype();
    type("Z");
    EXPECT_EQ(firstLine(), "aZc");
    press({keys::ENTER});
    expectCursor(1, 2, 1);
    press({keys::UP, keys::END});
    bells = headless::beepCount();
    type("!");
    EXPECT_EQ(headless::beepCount(), bells + 1);
    EXPECT_EQ(firstLine(), "aZc");

    // Del and Backspace free room again.
    press({keys::HOME, keys::DEL, keys::INS});
    type("Y");
    EXPECT_EQ(firstLine(), "YZc");
    EXPECT_EQ(editor.freeBytes, 0u);
}

TEST_F(Edit, TwoBytesFreeTakeTwoBlanksOfATab) {
    ASSERT_TRUE(startWithFree({"ab"}, 2));
    int bells = headless::beepCount();
    press({keys::RIGHT, keys::TAB});
    EXPECT_EQ(firstLine(), "a  b");
    // The blanks of a Tab go in one at a time: two fit, and each of the other two rings the bell.
    EXPECT_EQ(headless::beepCount(), bells + 2);
    EXPECT_EQ(editor.freeBytes, 0u);
    expectCursor(0, 1, 4);
}

TEST_F(Edit, KeypadPlusTypesAPlusWithoutRoomForTheComment) {
    for (uint16_t free : {uint16_t(3), uint16_t(2), uint16_t(1)}) {
        SCOPED_TRACE(free);
        ASSERT_TRUE(startWithFree({"device=x"}, free));
        // Moving right first tells the two outcomes apart: the plain plus goes in at the cursor,
        // while a comment would go in front of the d.
        press({keys::RIGHT, keys::KP_PLUS});
        EXPECT_EQ(firstLine(), "d+evice=x");
        EXPECT_EQ(editor.freeBytes, free - 1u);
    }
    // Exactly four free bytes is the smallest room that takes "rem ", and removing it gives all
    // four back.
    ASSERT_TRUE(startWithFree({"device=x"}, 4));
    press({keys::KP_PLUS});
    EXPECT_EQ(firstLine(), "rem device=x");
    EXPECT_EQ(editor.freeBytes, 0u);
    press({keys::KP_MINUS});
    EXPECT_EQ(firstLine(), "device=x");
    EXPECT_EQ(editor.freeBytes, 4u);
}

TEST_F(Edit, TypingAnEmptyTextFullKeepsItsLastLineEnded) {
    // The last line's terminator is not counted here, so a full buffer holds
    // no NUL of its own: the line must still end inside the block.
    ASSERT_TRUE(start("EMPTY.TXT", 64));
    const uint16_t size = editor.bufferSize;
    const int bells = headless::beepCount();
    std::string typed;
    // Five characters more than fit, so five bells are expected and the stored text must be the
    // first size characters.
    for (int i = 0; i < size + 5; i++) typed += (char)('a' + i % 26);
    type(typed);
    EXPECT_EQ(editor.usedBytes, size);
    EXPECT_EQ(editor.freeBytes, 0u);
    EXPECT_EQ(headless::beepCount(), bells + 5);
    EXPECT_EQ(firstLine(), typed.substr(0, size));
    EXPECT_EQ(shown(1), typed.substr(0, size).substr(0, 78));
    press({keys::HOME, keys::END});
    // Home and then End make the editor find the line's end again. The cursor's text index must
    // equal the buffer size, which shows that the search did not run past the block.
    EXPECT_EQ(editor.cursorColumn + editor.leftColumn - 1, size);
    // Del has nothing to remove after the last character of the last line, so only Backspace
    // shortens the text, by one.
    press({keys::DEL, keys::BACKSPACE});
    EXPECT_EQ(firstLine(), typed.substr(0, size - 1));
}

}  // namespace
