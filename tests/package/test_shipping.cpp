// What a user gets: `make install` into a staging folder, the Debian package
// installed into a scratch root, and BOOTPAD.ZIP opened with a standard unzip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package.h"

using package::exists;
using package::quote;
using package::run;

namespace {

// Exercises the three deliverables by running the real tools on them and looking at the files and
// output that result. Each test works in its own scratch folder, but all of them read what earlier
// make targets left in the build folders; a missing .deb or zip fails with the target to run,
// while a missing packaging tool skips the test. The helpers stripped, expectVersion and
// expectDosText hold the checks that several deliverables or files share. ASSERT and GTEST_SKIP
// inside a helper return from that helper alone, so its caller carries on with its next statement.
const std::string BUILD = BOOTPAD_BUILD_DIR;
const std::string DOS_BUILD = BOOTPAD_DOS_BUILD;
const std::string VERSION = BOOTPAD_VERSION;

bool stripped(const std::string &program) {
    package::Result sections = run("readelf -S " + quote(program) + " 2>&1");
    // The status is checked first because a missing or unreadable file would also yield output
    // without these section names. Stripping takes away .symtab but leaves .dynsym, which a
    // dynamically linked program needs to run.
    return sections.status == 0 && sections.output.find(".symtab") == std::string::npos &&
           sections.output.find(".debug_info") == std::string::npos;
}

// The installed program's --version (the version and status 0); skipped
// where the program has no --version yet.
void expectVersion(const std::string &program) {
    // No TERM: the editor itself could not start, only the option answers.
    package::Scratch cwd;
    package::Result version = run("cd " + quote(cwd.path()) + " && env -u TERM timeout 10 " +
                                  quote(program) + " --version </dev/null 2>&1");
    if (version.status != 0) {
        // Still, the program ran: it linked and spoke for itself.
        EXPECT_EQ(version.output.rfind("bootpad: ", 0), 0u) << program << ": " << version.output;
        // The skip marks the running test but returns just from this helper, which is why the
        // callers make it their last step.
        GTEST_SKIP() << "--version is missing: " << program << " --version ended with status "
                     << version.status << ": " << version.output;
    }
    EXPECT_NE(version.output.find(VERSION), std::string::npos) << version.output;
}

// make install DESTDIR=STAGE, as the Makefile runs it; gives cmake's output.
package::Result stage(const std::string &folder) {
    // cmake reads DESTDIR from the environment and puts it before the absolute prefix: with the
    // folder /tmp/x the program lands in /tmp/x/usr/local/bin.
    return run("DESTDIR=" + quote(folder) + " cmake --install " + quote(BUILD) +
               " --prefix /usr/local --strip 2>&1");
}

TEST(Install, StagesTheStrippedProgramManPageAndDocsUnderThePrefix) {
    package::Scratch staging;
    // This has to stop the test: with an empty path DESTDIR would be empty too, and the install
    // would go to the live /usr/local.
    ASSERT_FALSE(staging.path().empty());
    package::Result install = stage(staging.path());
    ASSERT_EQ(install.status, 0) << install.output;
    std::string prefix = staging.path() + "/usr/local";
    for (const char *file : {"bin/bootpad", "share/man/man1/bootpad.1.gz",
                             "share/doc/bootpad/README.md", "share/doc/bootpad/copyright",
                             "share/doc/bootpad/changelog.gz",
                             "share/doc/bootpad/docs/bench.md", "share/doc/bootpad/docs/dos.md",
                             "share/doc/bootpad/docs/host-platform.md"})
        EXPECT_TRUE(exists(prefix + "/" + file)) << file << " not installed:\n" << install.output;
    // The DOS program is an optional part of the install, so its files are expected just when the
    // DOS build has produced it.
    if (exists(DOS_BUILD + "/BOOTPAD.EXE")) {
        EXPECT_TRUE(exists(prefix + "/share/bootpad/dos/BOOTPAD.EXE"));
        EXPECT_TRUE(exists(prefix + "/share/bootpad/dos/BOOTPAD.TXT"));
    }
    EXPECT_TRUE(stripped(prefix + "/bin/bootpad"));
    // Depth 1 lists the direct children of the staging folder, so a stray etc or var beside usr
    // would add a line and fail.
    EXPECT_EQ(run("find " + quote(staging.path()) + " -mindepth 1 -maxdepth 1").output,
              staging.path() + "/usr\n")
        << "nothing outside the prefix";
    package::Result page = run("MANWIDTH=80 man --warnings=w -l " +
                               quote(prefix + "/share/man/man1/bootpad.1.gz") + " 2>&1 >/dev/null");
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.output, "") << "the installed man page renders without warnings";
}

// make install and make uninstall with the same PREFIX and DESTDIR: the
// staging root ends empty.  Into a live prefix (no DESTDIR) bootpad's own
// folders go, the shared ones stay, and so does another program's file.
TEST(Install, UninstallTakesAwayWhatTheInstallPutThere) {
    package::Scratch staging;
    ASSERT_FALSE(staging.path().empty());
    std::string make = "make --no-print-directory -C " + quote(BOOTPAD_SOURCE_DIR) + " ";
    // Both make runs get this same string, since uninstall has to look under the very folders that
    // install wrote to.
    std::string where = "PREFIX=/usr DESTDIR=" + quote(staging.path());
    package::Result install = run(make + "install " + where + " 2>&1");
    ASSERT_EQ(install.status, 0) << install.output;
    ASSERT_TRUE(exists(staging.path() + "/usr/bin/bootpad"));
    // The install leaves a list of its files in the build folder; the newline in the search makes
    // sure that the path ends there.
    EXPECT_NE(package::read(BUILD + "/installed.txt").find("/usr/bin/bootpad\n"), std::string::npos);
    package::Result uninstall = run(make + "uninstall " + where + " 2>&1");
    EXPECT_EQ(uninstall.status, 0) << uninstall.output;
    EXPECT_NE(uninstall.output.find("Removed: " + staging.path() + "/usr/bin/bootpad\n"),
              std::string::npos)
        << uninstall.output;
    // -mindepth 1 leaves out the staging folder itself but reports directories as well as files,
    // so an empty folder left behind fails too.
    EXPECT_EQ(run("find " + quote(staging.path()) + " -mindepth 1").output, "");

    // The second round runs without DESTDIR, so the prefix itself lies inside the scratch folder,
    // which the first round has just emptied.
    std::string prefix = staging.path() + "/local";
    install = run(make + "install PREFIX=" + quote(prefix) + " 2>&1");
    ASSERT_EQ(install.status, 0) << install.output;
    // A file of some other program in the shared bin folder, which the uninstall has to leave
    // alone.
    run("echo other > " + quote(prefix + "/bin/other"));
    uninstall = run(make + "uninstall PREFIX=" + quote(prefix) + " 2>&1");
    EXPECT_EQ(uninstall.status, 0) << uninstall.output;
    // The exact listing shows both sides: bin/other and the shared folders remain, even those that
    // are now empty, while share/bootpad and share/doc/bootpad are gone. Running find from inside
    // the prefix keeps the scratch path out of the names.
    EXPECT_EQ(run("cd " + quote(prefix) + " && find . | sort").output,
              ".\n./bin\n./bin/other\n./share\n./share/doc\n./share/man\n./share/man/man1\n");
}

TEST(Install, TheStagedProgramTellsItsVersion) {
    package::Scratch staging;
    ASSERT_FALSE(staging.path().empty());
    package::Result install = stage(staging.path());
    ASSERT_EQ(install.status, 0) << install.output;
    expectVersion(staging.path() + "/usr/local/bin/bootpad");
}

// Builds the file name from version and architecture: 1.2 on amd64 gives bootpad_1.2_amd64.deb.
// The trim removes the newline that dpkg prints, which would otherwise end up inside the name.
std::string debianPackage() {
    std::string arch = package::trim(run("dpkg --print-architecture 2>/dev/null").output);
    return BUILD + "/bootpad_" + VERSION + "_" + arch + ".deb";
}

TEST(DebianPackage, HoldsTheProgramManPageCopyrightAndTheDosProgram) {
    if (!package::haveProgram("dpkg-deb")) GTEST_SKIP() << "dpkg-deb not found";
    std::string deb = debianPackage();
    ASSERT_TRUE(exists(deb)) << deb << " is missing: make deb";
    package::Result contents = run("dpkg-deb -c " + quote(deb));
    ASSERT_EQ(contents.status, 0) << contents.output;
    // The path is the last column of the listing, so the space before it and the newline after it
    // make the whole path match, not a part of a longer one.
    for (const char *file : {"./usr/bin/bootpad", "./usr/share/man/man1/bootpad.1.gz",
                             "./usr/share/doc/bootpad/copyright", "./usr/share/doc/bootpad/README.md",
                             "./usr/share/doc/bootpad/changelog.gz",
                             "./usr/share/bootpad/dos/BOOTPAD.EXE",
                             "./usr/share/bootpad/dos/BOOTPAD.TXT"})
        EXPECT_NE(contents.output.find(std::string(" ") + file + "\n"), std::string::npos)
            << file << " not in the package:\n" << contents.output;
    EXPECT_EQ(contents.output.find("/usr/local"), std::string::npos) << contents.output;
    // tar matches member names literally, so the leading ./ has to be there as the package stores
    // it.
    std::string copyright = run("dpkg-deb --fsys-tarfile " + quote(deb) +
                                " | tar -xOf - ./usr/share/doc/bootpad/copyright").output;
    EXPECT_NE(copyright.find("\nLicense: Expat\n"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("MIT License"), std::string::npos) << copyright;

    EXPECT_EQ(package::trim(run("dpkg-deb -f " + quote(deb) + " Package").output), "bootpad");
    EXPECT_EQ(package::trim(run("dpkg-deb -f " + quote(deb) + " Version").output), VERSION);
    // The dependencies come from the libraries the program links against.
    std::string depends = run("dpkg-deb -f " + quote(deb) + " Depends").output;
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    // The screen is written from terminfo alone: ncurses' terminfo library.
    EXPECT_NE(depends.find("libtinfo6"), std::string::npos) << depends;
    // qemu-nbd opens the emulators' image formats; bootpad works without it.
    EXPECT_EQ(package::trim(run("dpkg-deb -f " + quote(deb) + " Recommends").output), "qemu-utils, libnbd0");

    if (package::haveProgram("lintian")) {
        package::Result lint = run("lintian --tag-display-limit 0 " + quote(deb) + " 2>&1");
        // lintian starts error lines with "E: "; warnings and notes may appear without failing the
        // test. The display limit of 0 lifts the cap on repeated tags.
        for (const std::string &line : package::lines(lint.output))
            EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    }
}

TEST(DebianPackage, InstallsIntoAScratchRootAndRuns) {
    if (!package::haveProgram("dpkg")) GTEST_SKIP() << "dpkg not found";
    std::string deb = debianPackage();
    ASSERT_TRUE(exists(deb)) << deb << " is missing: make deb";
    package::Scratch root;
    ASSERT_FALSE(root.path().empty());
    std::string admin = root.path() + "/var/lib/dpkg";
    // dpkg needs its database before it can install into a new root: the info and updates folders
    // and a status file, which may be empty.
    ASSERT_EQ(run("mkdir -p " + quote(admin + "/info") + " " + quote(admin + "/updates") +
                  " && touch " + quote(admin + "/status")).status, 0);
    // The scratch root holds no libc6 or ncurses to depend on.
    package::Result install = run("dpkg --root=" + quote(root.path()) +
                                  " --force-depends --force-not-root -i " + quote(deb) + " 2>&1");
    ASSERT_EQ(install.status, 0) << install.output;
    std::string program = root.path() + "/usr/bin/bootpad";
    ASSERT_TRUE(exists(program)) << install.output;
    EXPECT_TRUE(stripped(program));
    EXPECT_EQ(package::read(root.path() + "/usr/share/bootpad/dos/BOOTPAD.EXE"),
              package::read(DOS_BUILD + "/BOOTPAD.EXE"));
    package::Result listed = run("dpkg --root=" + quote(root.path()) + " -L bootpad");
    // The package database records paths as seen from inside the root, so the scratch folder is
    // not part of the name.
    EXPECT_NE(listed.output.find("/usr/share/man/man1/bootpad.1.gz"), std::string::npos)
        << listed.output;
    // The program is started by its path without changing root, so it finds the host's libraries
    // although the scratch root has none.
    expectVersion(program);
}

// A DOS text file: CR LF after every line, no line wider than the screen,
// and no UTF-8 (code page 437 would show each such character as two or three).
void expectDosText(const std::string &name, const std::string &text) {
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name << " ends with CR LF";
    int line = 1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // A last line without CR LF is still checked; start then moves past the end of the text
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        // The text was split at each CR LF pair, so a CR or LF still inside a row stands alone.
        EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos)
            << name << " line " << line << " has a bare CR or LF";
        EXPECT_LE(row.size(), 80u) << name << " line " << line << ": " << row;
        for (size_t i = 0; i + 1 < row.size(); i++) {
            unsigned char lead = (unsigned char)row[i], next = (unsigned char)row[i + 1];
            // Looks for a UTF-8 lead byte followed by a continuation byte (0x80 to 0xBF). C3 A9 is
            // caught, as A9 & C0 is 80; a run of code page 437 line characters, C4 C4, passes, as
            // C4 & C0 is C0.
            EXPECT_FALSE(lead >= 0xC2 && lead <= 0xF4 && (next & 0xC0) == 0x80)
                << name << " line " << line << " holds UTF-8: " << row;
        }
        start = end + 2;
        line++;
    }
}

TEST(DosZip, UnzipsToTheProgramItsManualAndAnLsm) {
    if (!package::haveProgram("unzip")) GTEST_SKIP() << "unzip not found";
    std::string zip = DOS_BUILD + "/BOOTPAD.ZIP";
    ASSERT_TRUE(exists(zip)) << zip << " is missing: make dos-zip";
    package::Result test = run("unzip -tq " + quote(zip) + " 2>&1");
    EXPECT_EQ(test.status, 0) << test.output;
    package::Result names = run("unzip -Z1 " + quote(zip));
    // -Z1 prints bare names in archive order, so this fixes the order as well as the contents, and
    // an extra entry for the APPINFO folder would fail.
    EXPECT_EQ(names.output, "BOOTPAD.EXE\nBOOTPAD.TXT\nAPPINFO/BOOTPAD.LSM\n");
    package::Scratch out;
    ASSERT_FALSE(out.path().empty());
    package::Result unpack = run("unzip -q " + quote(zip) + " -d " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(unpack.status, 0) << unpack.output;

    EXPECT_EQ(package::read(out.path() + "/BOOTPAD.EXE"), package::read(DOS_BUILD + "/BOOTPAD.EXE"));
    // DOS executables start with the signature MZ.
    EXPECT_EQ(package::read(out.path() + "/BOOTPAD.EXE").substr(0, 2), "MZ");

    std::string manual = package::read(out.path() + "/BOOTPAD.TXT");
    expectDosText("BOOTPAD.TXT", manual);
    EXPECT_EQ(manual.rfind("BOOTPAD " + VERSION, 0), 0u) << "the version heads the manual";

    std::string lsm = package::read(out.path() + "/APPINFO/BOOTPAD.LSM");
    expectDosText("BOOTPAD.LSM", lsm);
    EXPECT_EQ(lsm.rfind("Begin3\r\n", 0), 0u) << lsm;
    EXPECT_NE(lsm.find("\r\nEnd\r\n"), std::string::npos) << lsm;
    // Values start in column 17: "Version:" is 8 characters and takes 8 spaces, "Copying-policy:"
    // is 15 and takes one.
    EXPECT_NE(lsm.find("\r\nVersion:        " + VERSION + "\r\n"), std::string::npos) << lsm;
    // The CR LF before the name ties it to the start of a line, and the space after the colon is
    // the least padding a field can have.
    for (const char *field : {"Title:", "Entered-date:", "Description:", "Keywords:", "Author:",
                              "Maintained-by:", "Platforms:", "Copying-policy:"})
        EXPECT_NE(lsm.find(std::string("\r\n") + field + " "), std::string::npos) << field;
    EXPECT_NE(lsm.find("\r\nCopying-policy: MIT\r\n"), std::string::npos) << lsm;
    EXPECT_NE(manual.find("\r\nCOPYRIGHT\r\n"), std::string::npos);
    EXPECT_NE(manual.find("Copyright (c) 2026 The bootpad developers"), std::string::npos);
}

}  // namespace
