// Loading a file into the text buffer: line ends, Ctrl-Z, tabs, trailing
// blanks, 999-character pieces, the size limits, new files, the paths built
// from what the user typed, and every way a load fails.
#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "fault/faults.h"
#include "files/files.h"
#include "platform/host/fs/fs.h"
#include "platform/host/headless/headless.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace {

using Lines = std::vector<std::string>;
using scenario::dosLines;

class Load : public scenario::Test {
protected:
    // The buffer size a limit on the largest block gives, found by a start
    // on an empty folder.
    uint16_t bufferSizeFor(uint16_t largestBlock) {
        scenario::Folder empty;
        headless::reset();
        headless::setStartFolder(empty.root());
        headless::setLargestBlock(largestBlock);
        headless::start("probe.txt");
        return editor.bufferSize;
    }

    // The state every failed load leaves: one empty untitled line.
    void expectFailedLoad(const std::string &shownPath) {
        EXPECT_EQ(scenario::screenSpan(1, 1, 12), "Can't edit: ");
        EXPECT_EQ(scenario::screenSpan(1, 13, 1), " ") << "column 13 is not written";
        std::string shown = scenario::screenSpan(1, 14, (int)shownPath.size());
        EXPECT_EQ(shown, shownPath);
        EXPECT_STREQ(editor.currentPath, "") << "the text is untitled after a failed load";
        EXPECT_EQ(editor.usedBytes, 0u);
        EXPECT_EQ(editor.freeBytes, editor.bufferSize);
        EXPECT_EQ(editor.lineCount, 1);
        EXPECT_EQ(editor.currentLine, 0);
        EXPECT_EQ(editor.topOffset, 0u);
        EXPECT_EQ(editor.leftColumn, 0);
        EXPECT_EQ(editor.cursorRow, 1);
        EXPECT_EQ(editor.cursorColumn, 1);
        EXPECT_EQ(headless::cursorPosition(), 0x0101);
        int nonZero = 0;
        for (uint32_t i = 0; i < editor.bufferSize; i++) nonZero += editor.textBase[i] != 0;
        EXPECT_EQ(nonZero, 0) << "the whole block is zero again";
    }
};

TEST_F(Load, TabsAndTrailingBlanksInBothLineEnds) {
    for (const char *lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        ASSERT_TRUE(startWith("TABS.TXT", dosLines({"\tX", "ab\tX", "abc\tX", "x  \t \r",
                                                    "     ", "BUFFERS=20\t", "a\tb\t"},
                                                   lineEnd)));
        EXPECT_EQ(scenario::bufferLines(),
                  (Lines{"   X", "ab X", "abc    X", "x", "", "BUFFERS=20", "a  b"}));
        EXPECT_EQ(editor.lineCount, 7);
        EXPECT_EQ(editor.usedBytes, 5u + 5 + 9 + 2 + 1 + 11 + 5);
        EXPECT_EQ(editor.usedBytes + editor.freeBytes, editor.bufferSize);
        EXPECT_EQ(scenario::windowRow(1).substr(0, 4), "   X");
        EXPECT_EQ(scenario::windowRow(3).substr(0, 9), "abc    X ");
    }
}

TEST_F(Load, LineEndsMixedAndMissingAtTheEnd) {
    ASSERT_TRUE(startWith("MIXED.TXT", "one\r\ntwo\nthree\r\nlast"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{"one", "two", "three", "last"}));
    EXPECT_EQ(editor.usedBytes, 4u + 4 + 6 + 5);
    EXPECT_EQ(scenario::lineCounter(), "1/4");
}

TEST_F(Load, CtrlZEndsTheText) {
    ASSERT_TRUE(startWith("Z.TXT", "one\r\ntwo\x1Athree\r\nfour\r\n"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{"one", "two"}));
    ASSERT_TRUE(startWith("Z2.TXT", "one\r\n\x1A\r\nafter\r\n"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{"one"}));
    EXPECT_EQ(editor.lineCount, 1);
    ASSERT_TRUE(startWith("Z3.TXT", "\x1A" "all hidden\r\n"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{""}));
    EXPECT_EQ(editor.usedBytes, 0u);
}

TEST_F(Load, BytesAreStoredUnchanged) {
    ASSERT_TRUE(startWith("BOX.TXT", "\xD5\xCD\xB8 caf\x82 \x01x\r\n"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{"\xD5\xCD\xB8 caf\x82 \x01x"}));
    EXPECT_EQ(scenario::windowRow(1).substr(0, 11), "\xD5\xCD\xB8 caf\x82 \x01x");
}

// The file is read in pieces of 999 characters, but a longer line stays one
// line: split, it would be saved split and change what the file says.
TEST_F(Load, LongLinesStayOneLine) {
    const std::string x999(999, 'x'), x998(998, 'y'), x1200(1200, 'z'), x5000(5000, 'w');
    const std::string b999(999, 'b'), a997(997, 'a');
    struct Case {
        const char *what;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"999 and CR LF", x999 + "\r\nnext\r\n", {x999, "next"}},
        {"999 and LF", x999 + "\nnext\n", {x999, "next"}},
        {"999 at the end", x999, {x999}},
        // A CR before the LF is no character of the piece.
        {"998 and CR LF", x998 + "\r\nnext\r\n", {x998, "next"}},
        {"1200", x1200 + "\r\n", {x1200}},
        {"5000, then more", x5000 + "\r\nnext\r\n", {x5000, "next"}},
        // Tab stops go by the column in the whole line, not in the piece.
        {"a tab after the first piece", b999 + "\tc\r\n", {b999 + "    c"}},
        // Blanks that end the line are trimmed across the pieces too.
        {"blanks across two pieces", a997 + "    \r\n", {a997}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startWith("LONG.TXT", c.bytes));
        EXPECT_EQ(scenario::bufferLines(), c.lines);
        EXPECT_EQ(editor.lineCount, (uint16_t)c.lines.size());
    }
}

TEST_F(Load, EmptyAndMissingFilesAreOneEmptyLine) {
    folder.write("EMPTY.TXT", "");
    for (const char *name : {"EMPTY.TXT", "NEW.TXT"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(start(name));
        EXPECT_EQ(editor.usedBytes, 0u);
        EXPECT_EQ(editor.freeBytes, editor.bufferSize);
        EXPECT_EQ(editor.lineCount, 1);
        EXPECT_EQ(scenario::lineCounter(), "1/1");
        EXPECT_EQ(scenario::windowRow(1), std::string(78, ' '));
        EXPECT_EQ(fileSet.openFileCount, 1u) << "a new file is registered like any other";
        EXPECT_NE(fileSet.currentRecord, NO_RECORD);
        EXPECT_EQ(scenario::screenSpan(1, 1, 12), std::string(12, ' ')) << "no failure shown";
    }
    EXPECT_STREQ(editor.currentPath, "c:\\new.txt");
}

TEST_F(Load, WhatFitsTheBufferLoadsWhateverItsLineEndsMore) {
    const uint16_t size = bufferSizeFor(600);
    ASSERT_GT(size, 100u);
    // Lines of 18 characters: the buffer keeps 19 bytes of each, the file 20.
    auto linesOf = [](uint32_t stored) {
        std::string bytes;
        uint32_t used = 0;
        while (used + 19 <= stored) {
            bytes += std::string(18, 'a') + "\r\n";
            used += 19;
        }
        if (used < stored) bytes += std::string(stored - used - 1, 'b') + "\r\n";
        return bytes;
    };
    // The last line may end in the block's guard byte, as a text typed to
    // the full buffer does: lines of size + 1 bytes as stored fit.
    std::string full = linesOf(size + 1u);
    ASSERT_GT(full.size(), size) << "larger on disk than the buffer";
    ASSERT_TRUE(startWith("FIT.TXT", full, 600));
    ASSERT_EQ(editor.bufferSize, size);
    EXPECT_STREQ(editor.currentPath, "c:\\fit.txt");
    EXPECT_EQ(editor.usedBytes, size) << "each CR LF is stored as one NUL";
    EXPECT_EQ(editor.freeBytes, 0u);

    std::string over = linesOf(size + 2u);
    ASSERT_TRUE(startWith("BIG.TXT", over, 600));
    expectFailedLoad("c:\\big.txt");
    EXPECT_EQ(fileSet.openFileCount, 0u) << "a failed load adds no record";
    EXPECT_EQ(folder.read("BIG.TXT"), over) << "left untouched";
}

// A text typed up to the full buffer (its last line ends in the guard byte)
// is saved, and the next run loads it again.
TEST_F(Load, ATextTypedToTheFullBufferLoadsAgain) {
    const uint16_t size = bufferSizeFor(300);
    ASSERT_TRUE(startWith("TYPED.TXT", "", 300));
    ASSERT_EQ(editor.bufferSize, size);
    for (uint16_t i = 0; editor.usedBytes < editor.bufferSize; i++) {
        if (i % 30 == 29)
            press({keys::ENTER});
        else
            type("t");
    }
    ASSERT_EQ(editor.freeBytes, 0u);
    std::vector<std::string> typed = scenario::bufferLines();
    press({keys::F6});
    std::string saved = folder.read("TYPED.TXT");
    ASSERT_GT(saved.size(), size);
    ASSERT_TRUE(start("TYPED.TXT", 300));
    EXPECT_STREQ(editor.currentPath, "c:\\typed.txt") << "loaded, not refused";
    EXPECT_EQ(scenario::bufferLines(), typed);
    EXPECT_EQ(editor.usedBytes, size);
}

// A NUL would end its line in the buffer and cut the rest at the next keep.
TEST_F(Load, AFileHoldingANulIsRefusedAndLeftAlone) {
    const std::string bytes = std::string("DEVICE=A\0B.SYS\r\nFILES=30\r\n", 26);
    ASSERT_TRUE(startWith("NUL.TXT", bytes));
    expectFailedLoad("c:\\nul.txt");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("NUL.TXT"), bytes);
}

// DOS opens no read-only file for writing, whoever asks: it cannot be
// edited, so it is refused at once rather than at the first write-back.
TEST_F(Load, AReadOnlyFileIsRefusedAndLeftAlone) {
    const std::string bytes = dosLines({"FILES=30"});
    folder.write("RO.SYS", bytes);
    folder.makeReadOnly("RO.SYS");
    ASSERT_TRUE(start("RO.SYS"));
    expectFailedLoad("c:\\ro.sys");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("RO.SYS"), bytes);
}

// Past the cursor's 16-bit columns a line is not edited: refused, untouched.
TEST_F(Load, ALineLongerThanTheColumnsGoIsRefusedAndLeftAlone) {
    const std::string bytes = "FILES=30\r\n" + std::string(LONGEST_LINE + 1, 'q') + "\r\n";
    ASSERT_TRUE(startWith("WIDE.TXT", bytes));
    ASSERT_GT(editor.bufferSize, bytes.size()) << "the buffer must hold it for this to show";
    expectFailedLoad("c:\\wide.txt");
    press({keys::ALT_Q});
    ASSERT_TRUE(headless::exited());
    EXPECT_EQ(folder.read("WIDE.TXT"), bytes);
}

TEST_F(Load, TabsThatOverflowWhenExpandedFail) {
    const uint16_t size = bufferSizeFor(400);
    // Half the size in tabs and line ends: small on disk, four times on load.
    std::string bytes;
    while (bytes.size() + 13 < size / 2u) bytes += "\t\t\t\t\t\t\t\t\t\tx\r\n";
    ASSERT_TRUE(startWith("TABS.TXT", bytes, 400));
    expectFailedLoad("c:\\tabs.txt");
}

TEST_F(Load, ExistingFileThatCannotBeOpenedFails) {
    folder.makeFolder("NOTES.TXT");
    ASSERT_TRUE(start("NOTES.TXT"));
    expectFailedLoad("c:\\notes.txt");
}

TEST_F(Load, FailedLoadKeepsThePreviousRecord) {
    folder.write("GOOD.TXT", dosLines({"good"}));
    folder.makeFolder("BAD.TXT");
    ASSERT_TRUE(start("GOOD.TXT"));
    int16_t goodRecord = fileSet.currentRecord;
    ASSERT_NE(goodRecord, NO_RECORD);
    loadFile("BAD.TXT");
    expectFailedLoad("c:\\bad.txt");
    EXPECT_EQ(fileSet.currentRecord, NO_RECORD) << "the untitled text is a text of its own";
    EXPECT_EQ(scenario::openRecord(goodRecord).modified, 0);
    EXPECT_EQ(fileSet.openFileCount, 1u);
    EXPECT_EQ(scenario::screenSpan(2, 1, 4), "    ") << "the rest of the window was cleared";
}

// The untitled text a failed load leaves is changed by typing, shown with
// the diamond, and asked a name for when it is left; the file shown before
// is neither asked about nor reported saved.
TEST_F(Load, TextTypedAfterAFailedLoadIsAskedANameWhenLeft) {
    const std::string good = dosLines({"good"});
    for (uint16_t key : {keys::F1, keys::F2, keys::F6, keys::ESC}) {
        SCOPED_TRACE(key);
        scenario::Folder fresh;
        headless::reset();
        headless::setStartFolder(fresh.root());
        fresh.write("GOOD.TXT", good);
        fresh.makeFolder("BAD.TXT");
        ASSERT_TRUE(headless::start("GOOD.TXT"));
        loadFile("BAD.TXT");
        expectFailedLoad("c:\\bad.txt");
        EXPECT_EQ(currentFileModified(), 0);
        type("hello");
        EXPECT_EQ(currentFileModified(), 1);
        ASSERT_NE(editor.markerColumn, 0);
        EXPECT_EQ(headless::cellChar(0, editor.markerColumn), 4) << "the diamond shows";
        EXPECT_EQ(scenario::openRecord(0).modified, 0) << "GOOD.TXT was not changed";
        int named = 0;
        headless::onIdle([&] {
            if (scenario::screenSpan(24, 0, 8) == "Save as:" && named == 0) {
                named++;
                headless::pushText("typed.txt\n");
                return true;
            }
            if (scenario::screenSpan(4, 32, 15) == " Save Changes? ") {
                headless::pushKey(keys::ENTER);
                return true;
            }
            return false;
        });
        press({key});
        headless::onIdle(nullptr);
        EXPECT_EQ(named, 1);
        EXPECT_EQ(fresh.read("typed.txt"), "hello\r\n");
        EXPECT_EQ(fresh.read("GOOD.TXT"), good);
        if (key == keys::ESC) {
            ASSERT_TRUE(headless::exited());
            std::string report = headless::teletypeOutput();
            EXPECT_EQ(report.find("good.txt"), std::string::npos) << report;
            EXPECT_NE(report.find("Changes were saved to ==> c:\\typed.txt"), std::string::npos)
                << report;
        } else {
            press({keys::ALT_Q});
        }
    }
}

TEST_F(Load, AfterAFailedLoadTheKeysGoByTheEmptyText) {
    // The old rows go from the screen, and End and typing follow the empty
    // text, not the lengths of the lines shown before.
    folder.write("LONG.TXT", dosLines({std::string(60, 'x'), "second"}));
    folder.makeFolder("BAD.TXT");
    ASSERT_TRUE(start("LONG.TXT"));
    loadFile("BAD.TXT");
    EXPECT_EQ(scenario::screenSpan(1, 1, 12), "Can't edit: ");
    EXPECT_EQ(scenario::screenSpan(1, 13, 1), " ") << "no stray character of the old screen";
    EXPECT_EQ(scenario::screenSpan(1, 14, 10), "c:\\bad.txt");
    EXPECT_EQ(scenario::screenSpan(1, 24, 55), std::string(55, ' '));
    EXPECT_EQ(scenario::screenSpan(2, 1, 78), std::string(78, ' ')) << "the window is cleared";
    EXPECT_STREQ(editor.currentPath, "");
    press({keys::RIGHT, keys::RIGHT, keys::DOWN});
    EXPECT_EQ(editor.cursorColumn, 1);
    EXPECT_EQ(editor.currentLine, 0);
    type("ok");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"ok"}));
    EXPECT_EQ(editor.usedBytes, 2u);
    EXPECT_EQ(editor.usedBytes + editor.freeBytes, editor.bufferSize);
}

TEST_F(Load, AReadErrorIsNoEndOfTheFile) {
    // A disk error part way through must not pass for a shorter file that a
    // later write-back would then put in the original's place.
    std::string bytes;
    for (int i = 0; i < 100; i++) bytes += "SET LINE" + std::to_string(i) + "=0123456789\r\n";
    folder.write("LONG.TXT", bytes);
    headless::reset();
    headless::setStartFolder(folder.root());
    hostfs::failCall(hostfs::OP_READ, 2, EIO);
    ASSERT_TRUE(headless::start("LONG.TXT"));
    EXPECT_EQ(scenario::screenSpan(1, 1, 12), "Can't edit: ");
    EXPECT_STREQ(editor.currentPath, "");
    EXPECT_EQ(editor.usedBytes, 0u);
    EXPECT_EQ(fileSet.openFileCount, 0u) << "no record, no snapshot";
    EXPECT_EQ(folder.read("LONG.TXT"), bytes);
}

TEST_F(Load, EmptyPathChangesNothing) {
    ASSERT_TRUE(startWith("KEEP.TXT", dosLines({"abc"})));
    type("x");
    std::string screenBefore = headless::screenText();
    loadFile("");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"xabc"}));
    EXPECT_EQ(folder.read("KEEP.TXT"), dosLines({"abc"})) << "nothing was written back";
    EXPECT_EQ(headless::screenText(), screenBefore);
    EXPECT_EQ(currentFileModified(), 1);
}

TEST_F(Load, LoadReplacesTheWholeTextAndResetsThePosition) {
    folder.write("A.TXT", dosLines({"first file, a longer line", "two", "three"}));
    folder.write("B.TXT", dosLines({"b"}));
    ASSERT_TRUE(start("A.TXT"));
    press({keys::DOWN, keys::DOWN, keys::END});
    loadFile("B.TXT");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"b"}));
    EXPECT_EQ(editor.usedBytes, 2u);
    for (uint32_t i = editor.usedBytes; i < editor.bufferSize; i++)
        ASSERT_EQ(editor.textBase[i], 0) << "byte " << i << " left from the first file";
    EXPECT_EQ(editor.currentLine, 0);
    EXPECT_EQ(editor.cursorRow, 1);
    EXPECT_EQ(editor.cursorColumn, 1);
    EXPECT_EQ(scenario::windowRow(1), "b" + std::string(77, ' '));
    EXPECT_EQ(scenario::windowRow(2), std::string(78, ' '));
    EXPECT_EQ(scenario::lineCounter(), "1/1");
    EXPECT_EQ(fileSet.openFileCount, 2u);
}

// Paths are built the DOS way: a relative directory is taken from the
// current directory of the drive it names (here C:\WORK), never from the root.
class LoadPaths : public Load {
protected:
    void SetUp() override {
        Load::SetUp();
        folder.write("CONFIG.SYS", dosLines({"FILES=40"}));
        folder.write("NOTES.TXT", dosLines({"root notes"}));
        folder.write("SUB/NOTES.TXT", dosLines({"root sub notes"}));
        folder.write("TOP.TXT", dosLines({"top"}));
        folder.write("DOS/CONFIG.SYS", dosLines({"dos config"}));
        folder.write("WORK/NOTES.TXT", dosLines({"work notes"}));
        folder.write("WORK/SUB/NOTES.TXT", dosLines({"work sub notes"}));
    }
    bool startInWork(const char *argument) {
        headless::reset();
        headless::setStartFolder(folder.path("WORK"));
        return headless::start(argument);
    }
};

TEST_F(LoadPaths, BuiltFromTheDrivesCurrentDirectory) {
    struct Case {
        const char *argument, *path, *name, *firstLine;
    } cases[] = {
        {"C:\\DOS\\CONFIG.SYS", "c:\\dos\\config.sys", "CONFIG.SYS", "dos config"},
        {"notes.txt", "c:\\work\\notes.txt", "notes.txt", "work notes"},
        {"sub\\notes.txt", "c:\\work\\sub\\notes.txt", "notes.txt", "work sub notes"},
        {"c:notes.txt", "c:\\work\\notes.txt", "notes.txt", "work notes"},
        {"C:sub\\Notes.Txt", "c:\\work\\sub\\notes.txt", "Notes.Txt", "work sub notes"},
        {"\\top.txt", "c:\\top.txt", "top.txt", "top"},
        {"c:\\Sub\\NOTES.TXT", "c:\\sub\\notes.txt", "NOTES.TXT", "root sub notes"},
        {"C:\\Work\\Notes.TXT", "c:\\work\\notes.txt", "Notes.TXT", "work notes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        ASSERT_TRUE(startInWork(c.argument));
        EXPECT_STREQ(editor.currentPath, c.path);
        EXPECT_STREQ(editor.currentName, c.name);
        ASSERT_GE(editor.lineCount, 1);
        EXPECT_EQ(scenario::bufferLines()[0], c.firstLine);
    }
}

TEST_F(LoadPaths, UnknownDriveCannotBeEdited) {
    for (const char *argument : {"a:notes.txt", "b:\\notes.txt", "q:sub\\notes.txt"}) {
        SCOPED_TRACE(argument);
        ASSERT_TRUE(startInWork(argument));
        EXPECT_EQ(scenario::screenSpan(1, 1, 12), "Can't edit: ");
        EXPECT_STREQ(editor.currentPath, "");
        EXPECT_EQ(editor.usedBytes, 0u);
        EXPECT_EQ(editor.lineCount, 1);
        EXPECT_EQ(fileSet.openFileCount, 0u);
    }
}

}  // namespace
