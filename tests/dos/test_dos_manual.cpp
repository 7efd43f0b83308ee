// The examples of the DOS manual (BOOTPAD.TXT, "STARTING IT") run in
// DOSBox as they stand, with the file each changes read back.  BOOTPAD /? is
// DosOptions' test.  A new example there without a test here fails.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dos/support/dosbox.h"
#include "support/keys.h"

namespace {

using namespace keys;

const std::string SAMPLE_DRIVE = BOOTPAD_SOURCE_DIR "/examples/drive-c";

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The command of each line of STARTING IT that begins with BOOTPAD.
std::vector<std::string> manualExamples()
{
    std::istringstream in(slurp(BOOTPAD_SOURCE_DIR "/pkg/BOOTPAD.TXT.in"));
    std::vector<std::string> found;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != ' ') inSection = line == "STARTING IT";
        if (!inSection || line.rfind("  BOOTPAD", 0) != 0) continue;
        std::string command = line.substr(2, line.find("  ", 2) - 2);
        found.push_back(command);
    }
    return found;
}

TEST(DosManual, EveryExampleIsRun)
{
    EXPECT_EQ(manualExamples(), (std::vector<std::string>{"BOOTPAD", "BOOTPAD file", "BOOTPAD /?"}));
}

class DosManualE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = dosbox::missingTool();
        if (!missing.empty()) GTEST_SKIP() << missing;
    }
};

// BOOTPAD: CONFIG.SYS, then AUTOEXEC.BAT on the screen; F6 goes to
// CONFIG.SYS.
TEST_F(DosManualE2E, BootpadOpensConfigSysThenAutoexecBat)
{
    dosbox::Run run(SAMPLE_DRIVE);
    run.keys({F6});
    run.text("X");
    run.keys({ESC, ENTER});
    ASSERT_TRUE(run.start()) << run.error();
    EXPECT_EQ(run.exitStatus(), 1);
    std::string original = slurp(SAMPLE_DRIVE + "/CONFIG.SYS");
    EXPECT_EQ(run.readFile("CONFIG.SYS").substr(0, 8), "XDEVICE=");
    EXPECT_EQ(run.readFile("CONFIG.BAZ"), original);
    EXPECT_EQ(run.readFile("AUTOEXEC.BAT"), slurp(SAMPLE_DRIVE + "/AUTOEXEC.BAT"));
}

// BOOTPAD file: that one file, and a new file opens empty.
TEST_F(DosManualE2E, BootpadFileOpensThatFile)
{
    dosbox::Run run(SAMPLE_DRIVE);
    run.text("X");
    run.keys({ESC, ENTER});
    ASSERT_TRUE(run.start("C:\\DOS\\README.TXT")) << run.error();
    EXPECT_EQ(run.exitStatus(), 1);
    std::string original = slurp(SAMPLE_DRIVE + "/DOS/README.TXT");
    EXPECT_EQ(run.readFile("DOS/README.TXT"), "X" + original);
    EXPECT_EQ(run.readFile("DOS/README.BAZ"), original);
    EXPECT_FALSE(run.exists("CONFIG.BAZ"));

    dosbox::Run fresh(SAMPLE_DRIVE);
    fresh.text("FILES=40");
    fresh.keys({ESC, ENTER});
    ASSERT_TRUE(fresh.start("NEW.SYS")) << fresh.error();
    EXPECT_EQ(fresh.readFile("NEW.SYS"), "FILES=40\r\n");
}

}  // namespace
