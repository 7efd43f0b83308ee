// The machine BOOTPAD.EXE starts on: the CPU it needs, the display page it
// is started on and the memory DOS has left for it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "dos/support/dosbox.h"
#include "support/keys.h"

namespace {

using namespace keys;

const std::string SAMPLE_DRIVE = BOOTPAD_SOURCE_DIR "/examples/drive-c";

class DosMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = dosbox::missingTool();
        if (!missing.empty()) GTEST_SKIP() << missing;
    }

    static std::string screenText(const std::string &cells)
    {
        std::string text;
        for (size_t at = 0; at + 1 < cells.size(); at += 2) {
            text += cells[at];
            if (at / 2 % 80 == 79) text += '\n';
        }
        return text;
    }
};

// AS286.EXE is BOOTPAD.EXE whose CPU check answers as on a 286: one line,
// status 1, and not a file touched.
TEST_F(DosMachine, BelowA386ItSaysSoAndEnds)
{
    dosbox::Run run(SAMPLE_DRIVE);
    run.setProgram("AS286.EXE");
    run.keys({F2, ch('x'), ESC, ENTER});
    ASSERT_TRUE(run.start()) << run.error();
    EXPECT_EQ(run.exitStatus(), 1);
    std::string screen = screenText(run.exitScreen());
    EXPECT_NE(screen.find("BOOTPAD needs an 80386 or later."), std::string::npos) << screen;
    for (const dosbox::Call &call : run.calls())
        EXPECT_EQ(call.ax >> 8, 0x4C) << std::hex << call.ax << " " << call.path;
    EXPECT_EQ(run.list().size(), dosbox::Run(SAMPLE_DRIVE).list().size());
}

// Started on page 1: the edit screen is on the page shown, and at the end
// page 1 is active again with the last screen on it.
TEST_F(DosMachine, StartedOnPageOneItShowsPageZeroAndGivesPageOneBack)
{
    dosbox::Run run(SAMPLE_DRIVE);
    run.before("d:\\testaid P 1");
    run.dump();
    run.keys({ALT_Q});
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_EQ(run.screenCount(), 1);
    EXPECT_EQ(run.activePage(0), 0);
    EXPECT_NE(run.rowText(0, 0).find("autoexec.bat"), std::string::npos) << run.rowText(0, 0);
    EXPECT_EQ(run.activePage(-1), 1);
    std::string last = screenText(run.exitScreen());
    EXPECT_NE(last.find("Goodbye"), std::string::npos) << last;
}

// TESTAID M leaves that many KB free for bootpad.  Below the whole data
// segment DOS gives bootpad all it has, which leaves nothing for the
// open-file table: "Insufficient memory" through the exit sequence.  Below
// the header's minimum DOS itself refuses.  Either way no file changes.
TEST_F(DosMachine, TooLittleMemoryEndsCleanly)
{
    dosbox::Run plenty(SAMPLE_DRIVE);
    plenty.before("d:\\testaid M 160");
    plenty.dump();
    plenty.keys({ALT_Q});
    ASSERT_TRUE(plenty.start()) << plenty.error();
    EXPECT_NE(plenty.rowText(0, 0).find("autoexec.bat"), std::string::npos)
        << "160 KB are enough: " << plenty.rowText(0, 0);

    dosbox::Run tight(SAMPLE_DRIVE);
    tight.before("d:\\testaid M 90");
    tight.keys({F2, ch('x'), ESC, ENTER});
    ASSERT_TRUE(tight.start()) << tight.error();
    EXPECT_EQ(tight.exitStatus(), 1);
    std::string last = screenText(tight.exitScreen());
    EXPECT_NE(last.find("Insufficient memory"), std::string::npos) << last;
    EXPECT_EQ(tight.list(), dosbox::Run(SAMPLE_DRIVE).list());
    EXPECT_EQ(tight.readFile("CONFIG.SYS"), plenty.readFile("CONFIG.SYS"));

    dosbox::Run refused(SAMPLE_DRIVE);
    refused.before("d:\\testaid M 40");
    refused.keys({F2, ch('x'), ESC, ENTER});
    EXPECT_FALSE(refused.start());
    EXPECT_EQ(refused.exitStatus(), -1) << "bootpad never ran";
    for (const dosbox::Call &call : refused.calls()) ADD_FAILURE() << std::hex << call.ax << " " << call.path;
    EXPECT_EQ(refused.list(), dosbox::Run(SAMPLE_DRIVE).list());
}

// With DOS memory for the text buffer and the open-file table but not for
// every listing entry, the Open File dialog lists what fits and leaves the
// rest out, and the run ends as usual with nothing changed.  With plenty End
// in the file pane shows the last nine files of the 1,500.
TEST_F(DosMachine, ListingsShortOfMemoryLeaveEntriesOut)
{
    char pattern[] = "/tmp/bootpad-short-XXXXXX";
    std::string drive = mkdtemp(pattern);
    std::string command = "cp -r '" + SAMPLE_DRIVE + "/.' '" + drive + "' && mkdir '" + drive +
                          "/MANY' && cd '" + drive +
                          "/MANY' && for n in $(seq -f '%04g' 0 1499); do echo x > F$n.TXT; done";
    ASSERT_EQ(system(command.c_str()), 0);
    struct Case {
        const char *memory;
        bool complete;
    };
    for (Case c : {Case{"", true}, Case{"d:\\testaid M 130", false}}) {
        dosbox::Run run(drive);
        if (c.memory[0]) run.before(c.memory);
        run.before("cd c:\\MANY");
        run.keys({F3, TAB, TAB, TAB, END});
        run.dump();
        run.keys({ESC, ALT_Q});
        ASSERT_TRUE(run.start("", 60)) << run.error();
        ASSERT_EQ(run.screenCount(), 1);
        std::string screen = screenText(run.screen(0));
        EXPECT_NE(screen.find("Files Open:"), std::string::npos) << screen;
        // The listing keeps the first entries DOS finds, in directory order;
        // sorted, a short one shows gaps among the last names.
        int lastNames = 0;
        for (int n = 1491; n <= 1499; n++)
            if (screen.find("f" + std::to_string(n) + ".txt") != std::string::npos) lastNames++;
        if (c.complete)
            EXPECT_EQ(lastNames, 9) << screen;
        else
            EXPECT_LT(lastNames, 9) << c.memory << "\n" << screen;
        EXPECT_EQ(run.exitStatus(), 1);
        EXPECT_EQ(run.list(), dosbox::Run(drive).list());
    }
    command = "rm -rf '" + drive + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

}  // namespace
