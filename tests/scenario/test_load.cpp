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
#include "platform/host/headless.h"
#include "platform/host/hostfs.h"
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
        return bufferSize;
    }

    // The state every failed load leaves: one empty untitled line.
    void expectFailedLoad(const std::string &shownPath) {
        EXPECT_EQ(scenario::screenSpan(1, 1, 12), "Can't edit: ");
        EXPECT_EQ(scenario::screenSpan(1, 13, 1), " ") << "column 13 is not written";
        std::string shown = scenario::screenSpan(1, 14, (int)shownPath.size());
        EXPECT_EQ(shown, shownPath);
        EXPECT_STREQ(currentPath, "") << "the text is untitled after a failed load";
        EXPECT_EQ(usedBytes, 0u);
        EXPECT_EQ(freeBytes, bufferSize);
        EXPECT_EQ(lineCount, 1);
        EXPECT_EQ(currentLine, 0);
        EXPECT_EQ(topOffset, 0u);
        EXPECT_EQ(leftColumn, 0);
        EXPECT_EQ(cursorRow, 1);
        EXPECT_EQ(cursorColumn, 1);
        EXPECT_EQ(headless::cursorPosition(), 0x0101);
        int nonZero = 0;
        for (uint32_t i = 0; i < bufferSize; i++) nonZero += textBase[i] != 0;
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
        EXPECT_EQ(lineCount, 7);
        EXPECT_EQ(usedBytes, 5u + 5 + 9 + 2 + 1 + 11 + 5);
        EXPECT_EQ(usedBytes + freeBytes, bufferSize);
        EXPECT_EQ(scenario::windowRow(1).substr(0, 4), "   X");
        EXPECT_EQ(scenario::windowRow(3).substr(0, 9), "abc    X ");
    }
}

TEST_F(Load, LineEndsMixedAndMissingAtTheEnd) {
    ASSERT_TRUE(startWith("MIXED.TXT", "one\r\ntwo\nthree\r\nlast"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{"one", "two", "three", "last"}));
    EXPECT_EQ(usedBytes, 4u + 4 + 6 + 5);
    EXPECT_EQ(scenario::lineCounter(), "1/4");
}

TEST_F(Load, CtrlZEndsTheText) {
    ASSERT_TRUE(startWith("Z.TXT", "one\r\ntwo\x1Athree\r\nfour\r\n"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{"one", "two"}));
    ASSERT_TRUE(startWith("Z2.TXT", "one\r\n\x1A\r\nafter\r\n"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{"one"}));
    EXPECT_EQ(lineCount, 1);
    ASSERT_TRUE(startWith("Z3.TXT", "\x1A" "all hidden\r\n"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{""}));
    EXPECT_EQ(usedBytes, 0u);
}

TEST_F(Load, BytesAreStoredUnchanged) {
    ASSERT_TRUE(startWith("BOX.TXT", "\xD5\xCD\xB8 caf\x82 \x01x\r\n"));
    EXPECT_EQ(scenario::bufferLines(), (Lines{"\xD5\xCD\xB8 caf\x82 \x01x"}));
    EXPECT_EQ(scenario::windowRow(1).substr(0, 11), "\xD5\xCD\xB8 caf\x82 \x01x");
}

TEST_F(Load, LongLinesComeInPiecesOf999) {
    const std::string x999(999, 'x'), x998(998, 'y'), x1200(1200, 'z');
    struct Case {
        const char *what;
        std::string bytes;
        Lines lines;
    } cases[] = {
        // The line end after a full piece is read as a piece of its own.
        {"999 and CR LF", x999 + "\r\nnext\r\n", {x999, "", "next"}},
        {"999 and LF", x999 + "\nnext\n", {x999, "", "next"}},
        {"999 at the end", x999, {x999}},
        // A CR before the LF is no character of the piece.
        {"998 and CR LF", x998 + "\r\nnext\r\n", {x998, "next"}},
        {"1200", x1200 + "\r\n", {std::string(999, 'z'), std::string(201, 'z')}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startWith("LONG.TXT", c.bytes));
        EXPECT_EQ(scenario::bufferLines(), c.lines);
        EXPECT_EQ(lineCount, (int16_t)c.lines.size());
    }
}

TEST_F(Load, EmptyAndMissingFilesAreOneEmptyLine) {
    folder.write("EMPTY.TXT", "");
    for (const char *name : {"EMPTY.TXT", "NEW.TXT"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(start(name));
        EXPECT_EQ(usedBytes, 0u);
        EXPECT_EQ(freeBytes, bufferSize);
        EXPECT_EQ(lineCount, 1);
        EXPECT_EQ(scenario::lineCounter(), "1/1");
        EXPECT_EQ(scenario::windowRow(1), std::string(78, ' '));
        EXPECT_EQ(openFileCount, 1u) << "a new file is registered like any other";
        EXPECT_NE(currentRecord, NO_RECORD);
        EXPECT_EQ(scenario::screenSpan(1, 1, 12), std::string(12, ' ')) << "no failure shown";
    }
    EXPECT_STREQ(currentPath, "c:\\new.txt");
}

TEST_F(Load, FileOfExactlyTheBufferSizeLoadsOneMoreFails) {
    const uint16_t size = bufferSizeFor(600);
    ASSERT_GT(size, 100u);
    // Lines of 18 characters and CR LF, the last one padded to fill the size.
    auto fileOf = [](uint32_t total) {
        std::string bytes;
        while (bytes.size() + 23 <= total) bytes += std::string(18, 'a') + "\r\n";
        uint32_t rest = total - (uint32_t)bytes.size();
        return bytes + std::string(rest - 2, 'b') + "\r\n";
    };
    std::string exact = fileOf(size);
    ASSERT_EQ(exact.size(), size);
    ASSERT_TRUE(startWith("FIT.TXT", exact, 600));
    ASSERT_EQ(bufferSize, size);
    EXPECT_EQ(scenario::screenSpan(1, 1, 12), std::string(18, 'a').substr(0, 12));
    EXPECT_GT(lineCount, 20);
    EXPECT_EQ(usedBytes, size - (uint32_t)lineCount) << "each CR LF is stored as one NUL";
    EXPECT_STREQ(currentPath, "c:\\fit.txt");

    ASSERT_TRUE(startWith("BIG.TXT", fileOf(size + 1u), 600));
    expectFailedLoad("c:\\big.txt");
    EXPECT_EQ(openFileCount, 0u) << "a failed load adds no record";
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
    int16_t goodRecord = currentRecord;
    ASSERT_NE(goodRecord, NO_RECORD);
    loadFile("BAD.TXT");
    expectFailedLoad("c:\\bad.txt");
    EXPECT_EQ(currentRecord, goodRecord) << "the untitled text shares the last record";
    EXPECT_EQ(openFileCount, 1u);
    EXPECT_EQ(scenario::screenSpan(2, 1, 4), "    ") << "the rest of the window was cleared";
}

TEST_F(Load, AfterAFailedLoadTheKeysGoByTheEmptyText) {
    // The old rows stay on the screen, but End and typing must follow the
    // empty text, not the lengths of the lines shown before.
    folder.write("LONG.TXT", dosLines({std::string(60, 'x'), "second"}));
    folder.makeFolder("BAD.TXT");
    ASSERT_TRUE(start("LONG.TXT"));
    loadFile("BAD.TXT");
    EXPECT_EQ(scenario::screenSpan(1, 1, 12), "Can't edit: ");
    EXPECT_EQ(scenario::screenSpan(1, 13, 1), "x") << "column 13 keeps what it showed";
    EXPECT_EQ(scenario::screenSpan(2, 1, 6), "second") << "the rest of the window stays";
    EXPECT_STREQ(currentPath, "");
    press({keys::RIGHT, keys::RIGHT, keys::DOWN});
    EXPECT_EQ(cursorColumn, 1);
    EXPECT_EQ(currentLine, 0);
    type("ok");
    EXPECT_EQ(scenario::bufferLines(), (Lines{"ok"}));
    EXPECT_EQ(usedBytes, 2u);
    EXPECT_EQ(usedBytes + freeBytes, bufferSize);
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
    EXPECT_STREQ(currentPath, "");
    EXPECT_EQ(usedBytes, 0u);
    EXPECT_EQ(openFileCount, 0u) << "no record, no snapshot";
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
    EXPECT_EQ(usedBytes, 2u);
    for (uint32_t i = usedBytes; i < bufferSize; i++)
        ASSERT_EQ(textBase[i], 0) << "byte " << i << " left from the first file";
    EXPECT_EQ(currentLine, 0);
    EXPECT_EQ(cursorRow, 1);
    EXPECT_EQ(cursorColumn, 1);
    EXPECT_EQ(scenario::windowRow(1), "b" + std::string(77, ' '));
    EXPECT_EQ(scenario::windowRow(2), std::string(78, ' '));
    EXPECT_EQ(scenario::lineCounter(), "1/1");
    EXPECT_EQ(openFileCount, 2u);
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
        EXPECT_STREQ(currentPath, c.path);
        EXPECT_STREQ(currentName, c.name);
        ASSERT_GE(lineCount, 1);
        EXPECT_EQ(scenario::bufferLines()[0], c.firstLine);
    }
}

TEST_F(LoadPaths, UnknownDriveCannotBeEdited) {
    for (const char *argument : {"a:notes.txt", "b:\\notes.txt", "q:sub\\notes.txt"}) {
        SCOPED_TRACE(argument);
        ASSERT_TRUE(startInWork(argument));
        EXPECT_EQ(scenario::screenSpan(1, 1, 12), "Can't edit: ");
        EXPECT_STREQ(currentPath, "");
        EXPECT_EQ(usedBytes, 0u);
        EXPECT_EQ(lineCount, 1);
        EXPECT_EQ(openFileCount, 0u);
    }
}

}  // namespace
