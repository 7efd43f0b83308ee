// Listing records, their sort and the label shortening, driven directly:
// which entries addListEntry keeps and how, the limit of 4,681 records, a
// block that cannot grow, the byte order of the sort, and shortenToWidth.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "opendlg/opendlg.h"
#include "platform/host/machine/memory.h"
#include "platform/platform.h"

namespace {

// The records of a far block as "marker + name" texts.
std::vector<std::string> texts(FarBlock entries, int count) {
    // Reads the first count records back through a host copy of each, so a test can compare whole
    // lists with plain strings.
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        ListEntry entry;
        farCopyOut(&entry, entries, listEntryOffset(i), LIST_ENTRY_SIZE);
        // A name of 12 characters fills its field, so a zero is forced after it before the record
        // is read as a string.
        entry.name[12] = 0;
        // The string starts at the marker and runs on into the name, which needs the two to lie
        // side by side. A marker of 0 would give an empty text.
        out.push_back(std::string(&entry.marker));
    }
    return out;
}

// A far block of records made from "marker + name" texts.
struct Entries {
    FarBlock block = 0;
    uint16_t bytes = 0;
    // Each text needs at least its marker: copying from position 1 of an empty string throws. The
    // size must fit 16 bits, as it does for 4,681 records of 14 bytes, 65,534 in all.
    explicit Entries(const std::vector<std::string> &records)
        : bytes((uint16_t)(records.size() * LIST_ENTRY_SIZE)) {
        block = allocateFar(bytes);
        for (size_t i = 0; i < records.size(); i++) {
            ListEntry e;
            // std::string::copy writes no terminator, so the zeros end a short name. They also
            // give the bytes behind it a fixed value for tests that compare whole blocks.
            std::fill((char *)&e, (char *)&e + sizeof e, 0);
            e.marker = records[i][0];
            records[i].copy(e.name, 12, 1);
            farCopyIn(block, listEntryOffset((int)i), &e, LIST_ENTRY_SIZE);
        }
    }
    // Makes a block of its own, since the destructor releases the block and a shared one would be
    // released twice. Assignment is deleted for the same reason.
    Entries(const Entries &other) : bytes(other.bytes) {
        block = allocateFar(bytes);
        std::vector<char> all = other.all();
        farCopyIn(block, 0, all.data(), bytes);
    }
    Entries &operator=(const Entries &) = delete;
    ~Entries() { releaseFar(block); }
    std::vector<char> all() const {
        std::vector<char> out(bytes);
        farCopyOut(out.data(), block, 0, bytes);
        return out;
    }
};

// The listing lives in the global openDialog, so each test starts from an empty one and gives its
// block back at the end.
class Listing : public ::testing::Test {
protected:
    void SetUp() override {
        hostmem::reset();
        openDialog.listing.entries = 0;
        openDialog.listing.count = 0;
        openDialog.listing.bytes = 0;
        openDialog.listing.room = 0;
    }
    void TearDown() override {
        // The block is released before hostmem::reset, and its handle cleared so that nothing
        // later uses a released block.
        releaseFar(openDialog.listing.entries);
        openDialog.listing.entries = 0;
        hostmem::reset();
    }
    std::vector<std::string> listed() const
    {
        return texts(openDialog.listing.entries, openDialog.listing.count);
    }
};

// A first argument of 0 fills the directory list: the plain file is passed over, and names keep
// their case. A new record's marker is a space.
TEST_F(Listing, DirectoryListKeepsDirectoriesAsGivenAndDotDotButNeverDot) {
    addListEntry(0, ATTR_DIRECTORY, ".");
    addListEntry(0, ATTR_DIRECTORY, "..");
    addListEntry(0, 0, "CONFIG.SYS");
    addListEntry(0, ATTR_DIRECTORY, "DOS");
    addListEntry(0, ATTR_DIRECTORY, "Win.31");
    EXPECT_EQ(listed(), (std::vector<std::string>{" ..", " DOS", " Win.31"}));
    EXPECT_EQ(openDialog.listing.bytes, 3 * LIST_ENTRY_SIZE);
}

// A first argument of 1 fills the file list. Only letters change: the digit, tilde and dot of
// A~1.TXT stay.
TEST_F(Listing, FileListLowersNamesAndSkipsDot) {
    addListEntry(1, 0, "CONFIG.SYS");
    addListEntry(1, ATTR_DIRECTORY, ".");
    addListEntry(1, 0, "README");
    addListEntry(1, 0, "A~1.TXT");
    EXPECT_EQ(listed(), (std::vector<std::string>{" config.sys", " readme", " a~1.txt"}));
    EXPECT_EQ(openDialog.listing.bytes, 3 * LIST_ENTRY_SIZE);
}

TEST_F(Listing, StopsTakingEntriesAtTheLimitButKeepsThoseFound) {
    char name[13];
    // Offers one entry more than the limit. A further 14-byte record would bring 65,534 to 65,548,
    // more than the 16-bit byte count can hold.
    for (int i = 0; i < MAX_LIST_ENTRIES + 1; i++) {
        snprintf(name, sizeof name, "F%05d.TXT", i);
        addListEntry(1, 0, name);
    }
    // The number is written out rather than taken from MAX_LIST_ENTRIES, so changing the constant
    // shows up here.
    ASSERT_EQ(openDialog.listing.count, 4681);
    EXPECT_EQ(openDialog.listing.bytes, 65534u);
    std::vector<std::string> all = listed();
    EXPECT_EQ(all[0], " f00000.txt");
    EXPECT_EQ(all[4680], " f04680.txt") << "the first 4,681 found, in order";
}

// The block grows in steps: the entry that finds the step full and no
// memory for the next is left out.
TEST_F(Listing, ABlockThatCannotGrowLeavesTheEntryOutAndTheRestIntact) {
    addListEntry(1, 0, "ONE.TXT");
    addListEntry(1, 0, "TWO.TXT");
    while (openDialog.listing.bytes < openDialog.listing.room) addListEntry(1, 0, "FILL.TXT");
    // The step is now used up, so the next entry cannot be added without growing the block.
    uint16_t full = openDialog.listing.bytes;
    // From here the first allocation asked for fails, until the call with 0 lifts it.
    hostmem::failAllocationsFrom(1);
    addListEntry(1, 0, "THREE.TXT");
    EXPECT_EQ(openDialog.listing.bytes, full);
    hostmem::failAllocationsFrom(0);
    addListEntry(1, 0, "FOUR.TXT");
    fitListing();
    std::vector<std::string> all = listed();
    // The full step plus FOUR.TXT; THREE.TXT was dropped for good and is not added later.
    ASSERT_EQ(all.size(), full / LIST_ENTRY_SIZE + 1u);
    EXPECT_EQ(all[0], " one.txt");
    EXPECT_EQ(all[1], " two.txt");
    EXPECT_EQ(all.back(), " four.txt") << "the listing goes on once memory is there again";
    EXPECT_EQ(openDialog.listing.room, openDialog.listing.bytes) << "cut to what it holds";
}

// ---- sorting

TEST(SortEntries, OrdersByBytesMarkerIncluded) {
    // Bytes decide: '-' (45), '.' (46), '3' (51), 'D' (68), 'W' (87). Marker 4 comes before a
    // space (32), which puts modified files first. The literals are split after \x04 because the c
    // of config.sys would be read as another hex digit.
    struct Case {
        const char *what;
        std::vector<std::string> given, sorted;
    } cases[] = {
        {"punctuation, dot, digits, capitals",
         {" WINDOWS", " ..", " DOS", " -TMP", " 386SPART"},
         {" -TMP", " ..", " 386SPART", " DOS", " WINDOWS"}},
        {"modified open files first",
         {" autoexec.bat", "\x04" "config.sys", " a.txt", "\x04" "win.ini"},
         {"\x04" "config.sys", "\x04" "win.ini", " a.txt", " autoexec.bat"}},
        {"capitals before small letters, prefix first",
         {" readme.txt", " README", " readme", " Readme"},
         {" README", " Readme", " readme", " readme.txt"}},
        {"equal records stay equal", {" b", " a", " b", " a"}, {" a", " a", " b", " b"}},
        {"one record", {" only"}, {" only"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Entries entries(c.given);
        sortEntries(entries.block, (int16_t)c.given.size());
        EXPECT_EQ(texts(entries.block, (int)c.given.size()), c.sorted);
    }
    // No block and no records: the call only has to return.
    sortEntries(0, 0);
}

TEST(SortEntries, AgreesWithAReferenceSortAndLeavesSortedBlocksAsTheyAre) {
    // The fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int count : {2, 3, 9, 100, 4681}) {
        SCOPED_TRACE(count);
        std::vector<std::string> names;
        for (int i = 0; i < count; i++) {
            std::string name = " ";
            int length = 1 + (int)(random() % 12);
            // Characters 33 to 126, so no name holds a space or a zero that would end its text
            // early.
            for (int k = 0; k < length; k++) name += (char)(33 + random() % 94);
            names.push_back(name);
        }
        Entries entries(names);
        sortEntries(entries.block, (int16_t)count);
        std::vector<std::string> expected = names;
        // Compares bytes as unsigned, because plain char may be signed. Equal texts cannot be told
        // apart, so the sort need not be stable to agree.
        std::sort(expected.begin(), expected.end(), [](const std::string &a, const std::string &b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [](char x, char y) {
                                                    return (unsigned char)x < (unsigned char)y;
                                                });
        });
        ASSERT_EQ(texts(entries.block, count), expected);

        Entries again(entries);
        sortEntries(again.block, (int16_t)count);
        // Whole blocks are compared, which also covers the bytes behind each name's terminator
        // that texts() does not show.
        EXPECT_EQ(again.all(), entries.all())
            << "sorting a sorted block changes no byte";
    }
}

// Equal and reversed records are the classic bad inputs for a simple quicksort, which can go one
// level deeper for each record.
TEST(SortEntries, SurvivesAllEqualAndReversedBlocksOfTheFullSize) {
    std::vector<std::string> same(4681, " SAME.TXT");
    Entries entries(same);
    sortEntries(entries.block, 4681);
    EXPECT_EQ(texts(entries.block, 4681), same);

    std::vector<std::string> reversed;
    for (int i = 4680; i >= 0; i--) {
        char name[16];
        // The zero padding makes byte order the same as number order, so reversing the list gives
        // the expected result.
        snprintf(name, sizeof name, " F%05d", i);
        reversed.push_back(name);
    }
    Entries backwards(reversed);
    sortEntries(backwards.block, 4681);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(texts(backwards.block, 4681), reversed);
}

TEST(SwapEntries, ExchangesWholeRecords) {
    // A 12-character name against a short one: a swap that stopped at the end of the shorter name
    // would leave part of the longer behind.
    Entries entries({" A.TXT", "\x04" "LONGNAME.TXT"});
    swapEntries(entries.block, 0, 1);
    EXPECT_EQ(texts(entries.block, 2), (std::vector<std::string>{"\x04" "LONGNAME.TXT", " A.TXT"}));
    // Swapping a record with itself must leave it as it is.
    swapEntries(entries.block, 1, 1);
    EXPECT_EQ(texts(entries.block, 2)[1], " A.TXT");
}

// ---- shortening

TEST(ShortenToWidth, KeepsTheStartAndEndsInThreeDots) {
    // A text that fits is left alone; otherwise width - 3 characters stay and three dots follow.
    // At 16 the first path keeps 13, C:\WINDOWS\SY. Below a width of 3 there is room for dots
    // alone, and 0 empties the text.
    struct Case {
        const char *given;
        int width;
        const char *expected;
    } cases[] = {
        {"C:\\WINDOWS\\SYSTEM\\COLOR", 16, "C:\\WINDOWS\\SY..."},
        {"C:\\0123456789ABC", 16, "C:\\0123456789ABC"},   // 16: unchanged
        {"C:\\0123456789ABCD", 16, "C:\\0123456789..."},  // 17: 13 and "..."
        {"C:\\", 16, "C:\\"},
        {"", 16, ""},
        {"ABCDEF", 3, "..."},
        {"ABCDEF", 2, ".."},
        {"ABCDEF", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        // The text is shortened in place, so each case needs a writable copy.
        char text[82];
        strcpy(text, c.given);
        shortenToWidth(text, c.width);
        EXPECT_STREQ(text, c.expected);
    }
}

}  // namespace
