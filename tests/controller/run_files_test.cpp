// The files of runs when the disk is full or the log directory holds names
// that the controller did not make: run lines stay whole, and nothing is
// written through a name that is taken.
#include "gui_support.h"

namespace {

class RunFilesTest : public TGuiTest {
protected:
    // The stand-in plays `script` when started with this start path.
    static void Script(const std::string& initial, const std::string& script) {
        WriteFile("script-" + initial + ".txt", script);
    }
};

const std::string kRunStamps = std::string(kStartStamp) + " - " + kStartStamp + " ";

TEST_F(RunFilesTest, ARunLineThatFitsOnlyInPartIsTakenBackAndTheNextOneFollowsWhole) {
    ASSERT_TRUE(toc_.WriteLine("an earlier run line"));
    Script("E", "line E;EN;3;1\ntouch printed\nhang\n");
    StartRun("E", "S");
    ASSERT_TRUE(WaitForFile("printed"));
    controller_->OnTick();
    {
        // Room for ten bytes of the run line; the log's end line fits.
        const TFileSizeLimit full(21 + 10);
        ASSERT_TRUE(full.active());
        Click(TGadget::stopButton);
    }
    EXPECT_EQ(ReadFile("log/toc.txt"), "an earlier run line\r\n");
    EXPECT_EQ(ReadFile("log/log1.txt"), "E;EN;3;1\r\n# stopped\r\n");
    ASSERT_EQ(Messages().size(), 1);
    const std::string text = Messages()[0]->text().toStdString();
    EXPECT_NE(text.find("Failed to write to 'log/toc.txt'."), std::string::npos) << text;
    EXPECT_NE(text.find(kRunStamps + "E-EN (log/log1.txt) [stopped]: 3"), std::string::npos) << text;

    Script("S", "hang\n");
    StartRun("S", "W");
    Click(TGadget::stopButton);
    EXPECT_EQ(ReadFile("log/toc.txt"),
              "an earlier run line\r\n" + kRunStamps + "S-S (log/log2.txt) [stopped]: 0\r\n");
}

TEST_F(RunFilesTest, ALogFileIsNeverOpenedThroughANameThatIsTaken) {
    // A link that leads nowhere, and a file of another run.
    std::filesystem::create_symlink("../elsewhere.txt", "log/log1.txt");
    WriteFile("log/log2.txt", "another run\r\n");
    controller_.reset();
    window_.reset();
    Build(KIVO_FAKE_WORKER, 1);
    Script("E", "line E;EN;1;1\ntouch printed\nhang\n");
    StartRun("E", "S");
    ASSERT_TRUE(WaitForFile("printed"));
    controller_->OnTick();
    Click(TGadget::stopButton);
    EXPECT_EQ(Worker(0).logFiles, (std::vector<std::string>{"log/log3.txt", "log/log4.txt"}));
    EXPECT_EQ(ReadFile("log/log3.txt"), "E;EN;1;1\r\n");
    EXPECT_EQ(ReadFile("log/log4.txt"), "# stopped\r\n");
    EXPECT_EQ(ReadFile("log/log2.txt"), "another run\r\n");
    EXPECT_FALSE(Exists("elsewhere.txt"));
}

}  // namespace
