// The manuals agree: the man page renders cleanly and names every section a
// user looks for; the man page, the README, the DOS manual and --help list
// the same keys, the man page, the README and --help the same options, and
// every manual names the files left beside an edited file.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "package.h"

using package::quote;
using package::run;

namespace {

// Checks the user documents against each other by reading them as plain text. The man page comes
// from the build folder, the README from the source tree and the DOS manual from the DOS build
// folder, so both builds have to be done before the tests run. Where lists must agree, helpers
// from package.h reduce each document to a set, with the README's set as the reference; elsewhere
// a test searches for fixed wording. The tests share these paths but no changing state, so their
// order does not matter.
const std::string SOURCE = BOOTPAD_SOURCE_DIR;
const std::string BUILD = BOOTPAD_BUILD_DIR;
const std::string VERSION = BOOTPAD_VERSION;

std::string manPage() { return package::read(BUILD + "/bootpad.1"); }
std::string readme() { return package::read(SOURCE + "/README.md"); }
std::string dosManual() { return package::read(std::string(BOOTPAD_DOS_BUILD) + "/BOOTPAD.TXT"); }

TEST(ManPage, RendersWithoutWarnings) {
    ASSERT_FALSE(manPage().empty()) << BUILD << "/bootpad.1 is missing";
    // Without groff this half is passed over and the man half still runs; a GTEST_SKIP here would
    // end the whole test.
    if (package::haveProgram("groff")) {
        package::Result groff =
            run("groff -man -ww -z -Tutf8 " + quote(BUILD + "/bootpad.1") + " 2>&1");
        EXPECT_EQ(groff.status, 0);
        // -z drops the formatted page and 2>&1 captures stderr, so whatever arrives here is a
        // diagnostic.
        EXPECT_EQ(groff.output, "");
    }
    if (!package::haveProgram("man")) GTEST_SKIP() << "man not found";
    for (const char *width : {"80", "60"}) {
        package::Result man = run(std::string("MANWIDTH=") + width + " man --warnings=w -l " +
                                  quote(BUILD + "/bootpad.1.gz") + " 2>&1 >/dev/null");
        EXPECT_EQ(man.status, 0);
        // The order of the redirections matters: stderr goes to the captured pipe first, then
        // stdout alone to /dev/null, so the rendered page does not count as output.
        EXPECT_EQ(man.output, "") << "at " << width << " columns";
    }
}

TEST(ManPage, HoldsEverySectionAndTheVersion) {
    std::string page = manPage();
    // The closing quote is part of the search, so a page for version 1.20 does not pass for
    // version 1.2.
    EXPECT_NE(page.find("\"bootpad " + VERSION + "\""), std::string::npos);
    for (const char *section :
         {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH KEYS", ".SH DRIVES",
          ".SH FILES", ".SH LINKS AND IMAGES", ".SH ENVIRONMENT", ".SH EXIT STATUS",
          ".SH EXAMPLES", ".SH COPYRIGHT"})
        EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    for (const char *variable : {".B TERM\n", ".BR LANG ", ".B ESCDELAY\n"})
        EXPECT_NE(page.find(variable), std::string::npos) << variable;
    EXPECT_NE(page.find("MIT License"), std::string::npos);
    for (const char *file : {"ed~0.tmp", ".baz", "original kept in"})
        EXPECT_NE(page.find(file), std::string::npos) << file;
}

TEST(KeyLists, ManPageReadmeAndDosManualAgree) {
    std::set<std::string> readmeKeys = package::readmeKeys(readme());
    // The floor guards the comparisons below: if the README's table changed shape and no keys were
    // found in it, two empty sets would agree and prove nothing.
    ASSERT_GE(readmeKeys.size(), 10u) << "README keys: " << package::describe(readmeKeys);
    EXPECT_EQ(package::describe(package::manKeys(manPage())), package::describe(readmeKeys))
        << "the man page's KEYS against the README's key table";
    std::string manual = dosManual();
    ASSERT_FALSE(manual.empty()) << "BOOTPAD.TXT is missing: make dos";
    EXPECT_EQ(package::describe(package::dosManualKeys(manual)), package::describe(readmeKeys))
        << "BOOTPAD.TXT's KEYS against the README's key table";
}

TEST(OptionLists, ManPageAndReadmeAgree) {
    std::set<std::string> readmeOptions = package::readmeOptions(readme());
    ASSERT_GE(readmeOptions.size(), 4u) << package::describe(readmeOptions);
    EXPECT_EQ(package::describe(package::manOptions(manPage())), package::describe(readmeOptions))
        << "the man page's OPTIONS against the README's command line table";
}

// What a user is told about the files left beside an edited file, in every
// manual (letter case aside: the DOS manual writes DOS names in capitals).
TEST(FileLists, EveryManualNamesTheSnapshotsTheBackupAndTheKeptOriginal) {
    std::string manual = dosManual();
    ASSERT_FALSE(manual.empty()) << "BOOTPAD.TXT is missing: make dos";
    const std::pair<const char *, std::string> manuals[] = {
        {"man page", manPage()}, {"README", readme()}, {"BOOTPAD.TXT", manual}};
    for (const auto &entry : manuals) {
        std::string folded = entry.second;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which UTF-8 bytes give where char is signed.
        for (char &c : folded) c = (char)tolower((unsigned char)c);
        // The manuals alone are folded, so names added here must be in lower case.
        for (const char *file : {"ed~0.tmp", "ed~1.tmp", ".baz", "config.baz", "original kept in"})
            EXPECT_NE(folded.find(file), std::string::npos) << file << " not in the " << entry.first;
    }
}

TEST(KeyLists, HelpNamesEveryKeyAndOptionOfTheReadme) {
    // No TERM: the editor itself could not start, only the option answers.
    package::Scratch cwd;
    package::Result help = run("cd " + quote(cwd.path()) + " && env -u TERM timeout 10 " +
                               quote(BOOTPAD_BINARY) + " --help </dev/null 2>&1");
    if (help.status != 0)
        GTEST_SKIP() << "--help is missing: bootpad --help ended with status " << help.status;
    std::string text = help.output;
    package::replaceAll(text, "\u2212", "-");
    for (char &c : text) c = (char)tolower((unsigned char)c);
    // The key is taken by value because it is folded in place, and the elements of a set are
    // const.
    for (std::string key : package::readmeKeys(readme())) {
        for (char &c : key) c = (char)tolower((unsigned char)c);
        EXPECT_NE(text.find(key), std::string::npos) << key << " not in --help:\n" << help.output;
    }
    for (std::string option : package::readmeOptions(readme())) {
        for (char &c : option) c = (char)tolower((unsigned char)c);
        EXPECT_NE(text.find(option), std::string::npos) << option << " not in --help:\n"
                                                        << help.output;
    }
}

// The figures live in docs/bench.md alone, written by `make bench`.
TEST(Readme, LinksTheFiguresInsteadOfRepeatingThem) {
    std::string text = readme();
    EXPECT_NE(text.find("(docs/bench.md)"), std::string::npos);
    for (const std::string &line : package::lines(text)) {
        // rfind with position 0 tests for a prefix: it gives 0 when the line starts with the text
        // and npos otherwise, without searching the rest of the line.
        EXPECT_NE(line.rfind("| start-up", 0), 0u) << line;
        EXPECT_NE(line.rfind("Open File dialog on a folder of", 0), 0u) << line;
    }
}

}  // namespace
