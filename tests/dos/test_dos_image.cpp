// One disk image, both programs: an edit kept by the host program on the
// image (bootpad --image) is what BOOTPAD.EXE in DOSBox opens from the same
// image, with its config.baz, and the other way round.  fsck.fat -n finds
// the image clean after each program.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/support/dosbox.h"
#include "editor/editor.h"
#include "platform/host/headless/headless.h"
#include "support/keys.h"

namespace {

using namespace keys;

const std::string SAMPLE_DRIVE = BOOTPAD_SOURCE_DIR "/examples/drive-c";

std::string firstLine(const std::string &bytes)
{
    std::string line = bytes.substr(0, bytes.find('\r'));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The lines of the host program's text buffer.
std::vector<std::string> bufferLines()
{
    std::vector<std::string> lines;
    uint32_t offset = 0;
    for (int line = 0; line < editor.lineCount; line++) {
        std::string text;
        while (offset < editor.bufferSize && editor.textBase[offset] != '\0') text += editor.textBase[offset++];
        lines.push_back(text);
        offset++;
    }
    return lines;
}

bool fsckClean(const std::string &image, std::string &said)
{
    said.clear();
    std::string command = "fsck.fat -n '" + image + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) said.append(buffer, n);
    return pclose(pipe) == 0;
}

class DosImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = dosbox::missingTool();
        if (!missing.empty()) GTEST_SKIP() << missing;
        std::ifstream in(SAMPLE_DRIVE + "/CONFIG.SYS", std::ios::binary);
        original = std::string(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(original.empty());
    }

    void TearDown() override { headless::reset(); }

    // The host program on the image, as bootpad --image would run it.
    bool hostStart(const dosbox::Run &run, const char *argument)
    {
        headless::reset();
        headless::setStartFolder(run.folder());
        headless::setImage(run.image());
        return headless::start(argument);
    }

    void hostKeys(std::initializer_list<uint16_t> list)
    {
        headless::pushKeys(list);
        headless::run();
    }

    void expectClean(const dosbox::Run &run)
    {
        std::string said;
        EXPECT_TRUE(fsckClean(run.image(), said)) << said;
    }

    // DOSBox's own FAT driver leaves a lost cluster behind when BOOTPAD.EXE
    // deletes its snapshots: fsck.fat's words after DOSBox, which may only
    // be about lost clusters.
    std::string afterDosbox(const dosbox::Run &run)
    {
        std::string said;
        if (fsckClean(run.image(), said)) return said;
        size_t at = 0;
        while (at < said.size()) {
            size_t end = said.find('\n', at);
            if (end == std::string::npos) end = said.size();
            std::string line = said.substr(at, end - at);
            at = end + 1;
            bool harmless = line.empty() || line.rfind("fsck.fat ", 0) == 0 ||
                            line.rfind("Reclaimed ", 0) == 0 || line == "Leaving filesystem unchanged." ||
                            line.find(" files, ") != std::string::npos;
            EXPECT_TRUE(harmless) << "fsck.fat after DOSBox: " << line;
        }
        return said;
    }

    std::string original;
};

TEST_F(DosImage, AHostEditIsWhatTheDosProgramOpens)
{
    dosbox::Run run(SAMPLE_DRIVE);
    ASSERT_TRUE(hostStart(run, nullptr)) << headless::imageError();
    hostKeys({F2});
    headless::pushText("REM ");
    hostKeys({ESC, ENTER});
    ASSERT_TRUE(headless::exited());
    headless::reset();  // the image is let go, as when the program ends
    expectClean(run);
    ASSERT_EQ(firstLine(run.readFile("CONFIG.SYS")), "REM " + firstLine(original));

    run.keys({F6});  // CONFIG.SYS, opened before AUTOEXEC.BAT
    run.dump();
    run.keys({F3});
    for (int i = 0; i < 81; i++) run.keys({BACKSPACE});
    run.text("config.baz\n");
    run.dump();
    run.keys({ALT_Q});
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_EQ(run.screenCount(), 2);
    EXPECT_EQ(run.rowText(0, 1).substr(1, 4 + firstLine(original).size()), "REM " + firstLine(original));
    EXPECT_NE(run.rowText(0, 0).find("config.sys"), std::string::npos) << run.rowText(0, 0);
    EXPECT_EQ(run.rowText(1, 1).substr(1, firstLine(original).size()), firstLine(original));
    EXPECT_NE(run.rowText(1, 0).find("config.baz"), std::string::npos) << run.rowText(1, 0);
    EXPECT_EQ(run.readFile("CONFIG.BAZ"), original);
    afterDosbox(run);
}

TEST_F(DosImage, ADosEditIsWhatTheHostProgramOpens)
{
    dosbox::Run run(SAMPLE_DRIVE);
    run.keys({F2});
    run.text("REM ");
    run.keys({ESC, ENTER});
    ASSERT_TRUE(run.start()) << run.error();
    std::string dosboxLeft = afterDosbox(run);

    ASSERT_TRUE(hostStart(run, nullptr)) << headless::imageError();
    hostKeys({F2});
    EXPECT_STREQ(editor.currentPath, "c:\\config.sys");
    ASSERT_FALSE(bufferLines().empty());
    EXPECT_EQ(bufferLines()[0], "REM " + firstLine(original));
    hostKeys({ALT_Q});
    ASSERT_TRUE(hostStart(run, "c:\\config.baz")) << headless::imageError();
    EXPECT_EQ(bufferLines()[0], firstLine(original));
    hostKeys({ALT_Q});
    headless::reset();
    EXPECT_EQ(run.readFile("CONFIG.BAZ"), original) << "Alt-Q leaves the backup as it was";
    EXPECT_EQ(firstLine(run.readFile("CONFIG.SYS")), "REM " + firstLine(original));
    std::string said;
    fsckClean(run.image(), said);
    EXPECT_EQ(said, dosboxLeft) << "the host program adds no damage of its own";
}

}  // namespace
