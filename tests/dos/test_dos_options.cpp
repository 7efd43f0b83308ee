// BOOTPAD /? in DOSBox: the usage in DOS terms on standard output, no file
// touched, ERRORLEVEL 0.
#include <gtest/gtest.h>

#include <string>

#include "dos/support/dosbox.h"

namespace {

// Judges a run with /? by three things read back after it ends: the exit status, the text of the
// last screen and the recorded DOS calls.
TEST(DosOptions, SlashQuestionMarkShowsTheUsage)
{
    std::string missing = dosbox::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dosbox::Run run(BOOTPAD_SOURCE_DIR "/examples/drive-c");
    ASSERT_TRUE(run.start("/?")) << run.error();
    EXPECT_EQ(run.exitStatus(), 0);
    std::string screen = run.exitScreen(), text;
    // Cells are pairs of character and attribute byte, so the even offsets alone give searchable
    // text.
    for (size_t i = 0; i < screen.size(); i += 2) text += screen[i];
    for (const char *part : {"BOOTPAD " BOOTPAD_VERSION " edits", "BOOTPAD [[drive:][path]filename]",
                             "F2 CONFIG.SYS", "Alt+Q", "ED~n.TMP", "filename.BAZ", "ERRORLEVEL"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    // AH, the high byte of AX, holds the DOS function number.
    for (const dosbox::Call &call : run.calls())
        EXPECT_EQ(call.ax >> 8 == 0x3C || call.ax >> 8 == 0x41 || call.ax >> 8 == 0x56, false)
            << "no file made, deleted or renamed: AX=" << std::hex << call.ax;
}

}  // namespace
