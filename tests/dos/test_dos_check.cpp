// BOOTPAD /C in DOSBox: the checker's table through BOOTPAD.EXE, each case
// giving the same lines as on the host (and as the headless program gives
// them) with the same ERRORLEVEL, and nothing written to the drive; a kept
// CONFIG.SYS naming a missing driver shows its finding under the report.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dos/support/dosbox.h"
#include "platform/host/headless/headless.h"
#include "support/check_cases.h"
#include <filesystem>
#include <stdlib.h>

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A drive folder of its own for a case, removed afterwards.
struct Drive {
    std::string root;
    Drive()
    {
        char pattern[] = "/tmp/bootpad-doscheck-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "";
    }
    ~Drive() { std::filesystem::remove_all(root); }
    void write(const std::string &relative, const std::string &bytes) const
    {
        std::filesystem::path path = root + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

std::string withoutCarriageReturns(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

class DosCheckTable : public ::testing::TestWithParam<checkcases::Case> {};

TEST_P(DosCheckTable, GivesTheHostsLinesAndStatus)
{
    std::string missing = dosbox::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const checkcases::Case &c = GetParam();
    Drive drive;
    for (const auto &file : checkcases::baseFiles()) drive.write(file.first, file.second);
    for (const auto &file : c.files) drive.write(file.first, file.second);

    headless::reset();
    headless::setStartFolder(drive.root);
    int hostStatus = headless::runCheck(c.argument);
    std::string hostLines = headless::output();

    dosbox::Run run(drive.root);
    std::string argument = c.argument ? std::string(" ") + c.argument : "";
    ASSERT_TRUE(run.start("/C" + argument + " >D:\\OUT.TXT")) << run.error();
    std::string raw = slurp(run.folder() + "/d/OUT.TXT");
    EXPECT_NE(raw.find("\r\n"), std::string::npos) << "DOS lines end in CR LF";
    EXPECT_EQ(withoutCarriageReturns(raw), c.expected);
    EXPECT_EQ(withoutCarriageReturns(raw), hostLines);
    EXPECT_EQ(run.exitStatus(), c.status);
    EXPECT_EQ(hostStatus, c.status);
    for (const dosbox::Call &call : run.calls())
        EXPECT_FALSE(call.ax >> 8 == 0x3C || call.ax >> 8 == 0x41 || call.ax >> 8 == 0x56 ||
                     call.ax >> 8 == 0x5B || (call.ax >> 8 == 0x3D && (call.ax & 3) != 0) ||
                     (call.ax == 0x4301) || (call.ax >> 8 == 0x57 && (call.ax & 0xFF) == 1))
            << "nothing made, opened for writing, deleted, renamed or restamped: AX=" << std::hex
            << call.ax << " " << call.path;
}

INSTANTIATE_TEST_SUITE_P(Cases, DosCheckTable, ::testing::ValuesIn(checkcases::table()),
                         [](const ::testing::TestParamInfo<checkcases::Case> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(DosCheck, AWrongSwitchIsAUsageError)
{
    std::string missing = dosbox::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dosbox::Run run(BOOTPAD_SOURCE_DIR "/examples/drive-c");
    ASSERT_TRUE(run.start("/C /X >D:\\OUT.TXT")) << run.error();
    EXPECT_EQ(run.exitStatus(), 2);
    EXPECT_EQ(slurp(run.folder() + "/d/OUT.TXT"),
              "BOOTPAD /C takes one file name (BOOTPAD /? shows the usage)\r\n");
}

TEST(DosCheck, TheSampleDriveChecksClean)
{
    std::string missing = dosbox::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dosbox::Run run(BOOTPAD_SOURCE_DIR "/examples/drive-c");
    ASSERT_TRUE(run.start("/c >D:\\OUT.TXT")) << run.error();
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_EQ(slurp(run.folder() + "/d/OUT.TXT"), "4 files checked: no errors, no warnings\r\n");
}

// An escape in a line checked would be a command to ANSI.SYS (one can give
// a key other text): it goes out as '?', the other bytes as they stand.
TEST(DosCheck, AnEscapeInACheckedLineShowsAsAQuestionMark)
{
    std::string missing = dosbox::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    Drive drive;
    drive.write("CONFIG.SYS", "DEVICE=C:\\\x1B[0;68;\"DIR\";13p\x1B[2J\x82.SYS\r\n");
    dosbox::Run run(drive.root);
    ASSERT_TRUE(run.start("/C >D:\\OUT.TXT")) << run.error();
    EXPECT_EQ(slurp(run.folder() + "/d/OUT.TXT"),
              "c:\\config.sys:1: error: DEVICE=C:\\?[0;68;\"DIR\";13p?[2J\x82.SYS: no such file\r\n"
              "1 file checked: 1 error, no warnings\r\n");
    EXPECT_EQ(run.exitStatus(), 1);
}

// The finding is written after the report, below it on the screen.
TEST(DosCheck, AKeptConfigSysShowsItsFindingUnderTheReport)
{
    std::string missing = dosbox::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dosbox::Run run(BOOTPAD_SOURCE_DIR "/examples/drive-c");
    run.text("DEVICE=C:\\DOS\\GONE.SYS\n");
    run.keys({0x011B, 0x1C0D});
    ASSERT_TRUE(run.start("C:\\CONFIG.SYS")) << run.error();
    std::string cells = run.exitScreen(), screen;
    for (size_t i = 0; i < cells.size(); i += 2) screen += cells[i];
    size_t report = screen.find("Changes were saved to ==> c:\\config.sys");
    size_t finding = screen.find("c:\\config.sys:1: error: DEVICE=C:\\DOS\\GONE.SYS: no such file");
    ASSERT_NE(report, std::string::npos) << screen;
    ASSERT_NE(finding, std::string::npos) << screen;
    EXPECT_GT(finding, report);
    EXPECT_NE(screen.find("1 file checked: 1 error, no warnings"), std::string::npos) << screen;
}

// More findings than rows below the report: as many as fit, then the
// summary, nothing scrolled: the banner and report stay where they were.
TEST(DosCheck, ManyFindingsAtExitLeaveTheBannerAndReportInPlace)
{
    std::string missing = dosbox::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dosbox::Run run(BOOTPAD_SOURCE_DIR "/examples/drive-c");
    for (char c = 'A'; c <= 'L'; c++) run.text(std::string(1, c) + "=1\n");
    run.keys({0x011B, 0x1C0D});
    ASSERT_TRUE(run.start("C:\\CONFIG.SYS")) << run.error();
    std::string cells = run.exitScreen();
    auto row = [&](int r) {
        std::string text;
        for (int column = 0; column < 80; column++) text += cells[(size_t)(r * 80 + column) * 2];
        return text;
    };
    EXPECT_NE(row(3).find("BOOTPAD start-up files"), std::string::npos) << row(3);
    EXPECT_EQ(row(15).rfind("Changes were saved to ==> c:\\config.sys", 0), 0u) << row(15);
    EXPECT_EQ(row(16).rfind("c:\\config.sys:1: warning: A=1: unknown directive", 0), 0u) << row(16);
    EXPECT_EQ(row(22).rfind("c:\\config.sys:7: warning: G=1: unknown directive", 0), 0u) << row(22);
    EXPECT_EQ(row(23).rfind("1 file checked: no errors, 12 warnings (all: BOOTPAD /C)", 0), 0u)
        << row(23);
}

}  // namespace
