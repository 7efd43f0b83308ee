// Directory listings read from a drive: what the directory list and the
// file list hold (never ".", ".." below a root, no hidden entries, system
// files among the files), the letter case of each, wildcard matching, and
// the limit of 4,681 records on a directory of 4,682 files.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "opendlg/opendlg.h"
#include "platform/host/headless/headless.h"
#include "platform/platform.h"
#include "support/scenario.h"

namespace {

using Names = std::vector<std::string>;

// Runs the dialog's directory search on a prepared drive and returns the names found as sorted
// vectors that a test can compare whole. The helper list makes one search for either files or
// directories, while listBoth takes both from one walk. Both change to the directory first,
// because the search works on the current one, and both use the shared openDialog.listing, which
// they clear before the search and again after releasing its block. The editor has to be started
// before either is called.
class DirectoryListing : public scenario::Test {
protected:
    void SetUp() override {
        scenario::Test::SetUp();
        // This file is in the root of each test's drive, so "config.sys" turns up in the root's
        // file listings although the tests do not write it.
        folder.write("CONFIG.SYS", "FILES=30\r\n");
    }

    // The listing of pattern in the DOS directory, sorted, markers dropped.
    Names list(const char *directory, const char *pattern, int wantFiles) {
        EXPECT_EQ(changeDir(directory), 0) << directory;
        // Starting from an empty listing makes the count and the bytes checked below those of this
        // search alone.
        openDialog.listing.entries = 0;
        openDialog.listing.count = 0;
        openDialog.listing.bytes = 0;
        listDirectory(pattern, wantFiles);
        Names names;
        for (int i = 0; i < openDialog.listing.count; i++) {
            ListEntry entry;
            // The entries lie in far memory, so each is copied into a local record before its
            // fields are read.
            farCopyOut(&entry, openDialog.listing.entries, listEntryOffset(i), LIST_ENTRY_SIZE);
            EXPECT_EQ(entry.marker, ' ');
            names.push_back(entry.name);
        }
        EXPECT_EQ(openDialog.listing.bytes, (uint16_t)(openDialog.listing.count * LIST_ENTRY_SIZE));
        // Released before the pointer is cleared; the next call overwrites the pointer and the
        // block could no longer be reached.
        releaseFar(openDialog.listing.entries);
        openDialog.listing.entries = 0;
        // The order in which a search finds entries depends on the drive, so sorting lets the
        // tests compare against fixed lists. ".." sorts before the letters.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Both listings of the directory from the one walk, sorted as above.
    std::pair<Names, Names> listBoth(const char *directory) {
        EXPECT_EQ(changeDir(directory), 0) << directory;
        openDialog.listing = Listing();
        Listing files;
        // Directories go to openDialog.listing and files to the listing passed in, which is why
        // side 0 below reads the shared one.
        listDirectoriesAndFiles(&files);
        std::pair<Names, Names> both;
        for (int side = 0; side < 2; side++) {
            const Listing &l = side == 0 ? openDialog.listing : files;
            Names &names = side == 0 ? both.first : both.second;
            for (int i = 0; i < l.count; i++) {
                ListEntry entry;
                farCopyOut(&entry, l.entries, listEntryOffset(i), LIST_ENTRY_SIZE);
                names.push_back(entry.name);
            }
            // room is the size of the block and bytes the part in use; they have to agree for an
            // empty side too, as with the files of C:\DOS.
            EXPECT_EQ(l.bytes, l.room) << "cut to what it holds";
            releaseFar(l.entries);
            std::sort(names.begin(), names.end());
        }
        openDialog.listing = Listing();
        return both;
    }
};

TEST_F(DirectoryListing, ARootHasOnlyItsSubdirectoriesAndASubdirectoryHasDotDot) {
    folder.makeFolder("DOS/UTIL");
    folder.makeFolder("WINDOWS");
    folder.write("DOS/README.TXT", "x");
    ASSERT_TRUE(start());
    EXPECT_EQ(list("C:\\", "*.*", 0), (Names{"DOS", "WINDOWS"}));
    EXPECT_EQ(list("C:\\DOS", "*.*", 0), (Names{"..", "UTIL"}));
    EXPECT_EQ(list("C:\\WINDOWS", "*.*", 0), (Names{".."}));
    // The same directory and pattern as two lines above: wantFiles alone switches from "..",
    // "UTIL" to the file.
    EXPECT_EQ(list("C:\\DOS", "*.*", 1), (Names{"readme.txt"}));
}

TEST_F(DirectoryListing, FilesInSmallLettersDirectoriesAsTheFindGivesThem) {
    folder.makeFolder("tools");
    folder.write("AUTOEXEC.BAT", "");
    folder.write("readme", "");
    folder.write("Notes.Txt", "");
    ASSERT_TRUE(start());
    EXPECT_EQ(list("C:\\", "*.*", 1), (Names{"autoexec.bat", "config.sys", "notes.txt", "readme"}))
        << "*.* takes names with and without an extension";
    EXPECT_EQ(list("C:\\", "*.*", 0), (Names{"TOOLS"}));
    // Matching ignores case, as the file was written as Notes.Txt.
    EXPECT_EQ(list("C:\\", "*.TXT", 1), (Names{"notes.txt"}));
    EXPECT_EQ(list("C:\\", "r?adme", 1), (Names{"readme"}));
    EXPECT_EQ(list("C:\\", "*.none", 1), (Names{}));
    EXPECT_EQ(list("C:\\", "", 1), (Names{}));
}

TEST_F(DirectoryListing, HiddenEntriesNeverSystemFilesAmongTheFiles) {
    folder.makeFolder("DOS");
    folder.makeFolder(".git");
    folder.makeFolder("SECRET");
    folder.makeFolder("SYSDIR");
    folder.write(".profile", "");
    folder.write("IO.SYS", "");
    folder.write("MSDOS.SYS", "");
    folder.write("ED~0.TMP", "");
    ASSERT_TRUE(start());
    // ASSERT, because an attribute that was not set would make the lists below wrong for another
    // reason. MSDOS.SYS gets both attributes to show that hidden outweighs system.
    ASSERT_EQ(setFileAttributes("C:\\IO.SYS", ATTR_SYSTEM | ATTR_READ_ONLY), 0);
    ASSERT_EQ(setFileAttributes("C:\\MSDOS.SYS", ATTR_SYSTEM | ATTR_HIDDEN), 0);
    ASSERT_EQ(setFileAttributes("C:\\ED~0.TMP", ATTR_HIDDEN), 0);
    ASSERT_EQ(setFileAttributes("C:\\SECRET", ATTR_HIDDEN), 0);
    ASSERT_EQ(setFileAttributes("C:\\SYSDIR", ATTR_SYSTEM), 0);
    EXPECT_EQ(list("C:\\", "*.*", 1), (Names{"config.sys", "io.sys"}));
    // SYSDIR is missing although it is not hidden: the system attribute keeps a directory out,
    // while it lets the file IO.SYS in. The names with a leading dot count as hidden without any
    // attribute set.
    EXPECT_EQ(list("C:\\", "*.*", 0), (Names{"DOS"}));
    // The dialog reads both panes of "*.*" in one walk: the same entries.
    EXPECT_EQ(listBoth("C:\\"), std::make_pair(Names{"DOS"}, Names{"config.sys", "io.sys"}));
    EXPECT_EQ(listBoth("C:\\DOS"), std::make_pair(Names{".."}, Names{}));
}

TEST_F(DirectoryListing, ADirectoryOf4682FilesGivesTheFirst4681Found) {
    folder.makeFolder("MANY");
    for (int i = 0; i < 4682; i++) {
        char name[32];
        // Five digits give F00000 to F04681, all different and all within eight characters before
        // the dot.
        snprintf(name, sizeof name, "MANY/F%05d.TXT", i);
        folder.write(name, "");
    }
    ASSERT_TRUE(start());
    Names names = list("C:\\MANY", "*.*", 1);
    // Which file is left out depends on the order of the search, so the number of names is checked
    // and not the missing one.
    EXPECT_EQ(names.size(), 4681u);
    // Comparing neighbours is enough to find a duplicate because list returns the names sorted.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "no entry twice";
}

}  // namespace
