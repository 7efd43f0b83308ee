// The two line filters of loading, on their own: tab expansion to the stops
// at indices 3, 7, 11 ... and the cut of trailing control characters and
// blanks.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "editor/editor.h"

namespace {

std::string expanded(const std::string &line) {
    char work[4 * LINE_PIECE_SIZE];
    memcpy(work, line.c_str(), line.size() + 1);
    uint16_t length = expandTabs(work);
    EXPECT_EQ(length, strlen(work)) << "length given for '" << line << "'";
    return work;
}

std::string trimmed(const std::string &line) {
    char work[LINE_PIECE_SIZE + 8];
    memcpy(work, line.c_str(), line.size() + 1);
    trimRight(work);
    return work;
}

TEST(ExpandTabs, TabsReachTheNextStop) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"\tX", "   X"},
        {"a\tX", "a  X"},
        {"ab\tX", "ab X"},
        {"abc\tX", "abc    X"},
        {"abcd\tX", "abcd   X"},
        {"\t\tX", "       X"},
        {"a\tb\tc", "a  b   c"},
        {"\t", "   "},
        {"no tabs", "no tabs"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(expanded(c.in), c.out) << "input '" << c.in << "'";
}

TEST(ExpandTabs, CharacterAfterEveryTabLandsOnAStop) {
    // Each tab gives one to four blanks; what follows stands at i % 4 == 3.
    for (int before = 0; before < 12; before++) {
        std::string line(before, 'x');
        line += "\tY";
        std::string out = expanded(line);
        size_t y = out.find('Y');
        ASSERT_NE(y, std::string::npos);
        EXPECT_EQ(y % 4, 3u) << before << " characters before the tab";
        EXPECT_GE(y - before, 1u) << "a tab gives at least one blank";
        EXPECT_LE(y - before, 4u);
    }
}

TEST(ExpandTabs, FullPieceOfTabsFitsTheWorkingLine) {
    // 999 tabs are the worst a piece can hold: four blanks each but the first.
    std::string line(LINE_PIECE_SIZE - 1, '\t');
    std::string out = expanded(line);
    EXPECT_EQ(out.size(), 3u + 4u * (LINE_PIECE_SIZE - 2));
    EXPECT_EQ(out.find_first_not_of(' '), std::string::npos);
}

TEST(TrimRight, CutsEveryCodeUpTo32AtTheEnd) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"x  \t \r\n", "x"},
        {"    ", ""},
        {"", ""},
        {"a b", "a b"},
        {"  lead", "  lead"},
        {std::string("x\x01\x1f\x20", 4), "x"},
        {"DEVICE=X\r", "DEVICE=X"},
        {"x\t", "x"},
        // Codes 128 to 255 are characters, not blanks.
        {"box\xCD", "box\xCD"},
        {"a\xFF  ", "a\xFF"},
        {"a\x7F ", "a\x7F"},
    };
    for (const Case &c : cases) EXPECT_EQ(trimmed(c.in), c.out) << "input '" << c.in << "'";
}

}  // namespace
