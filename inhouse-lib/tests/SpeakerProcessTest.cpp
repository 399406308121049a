/*
 * Checks the speaker sounds by recording their tones instead of playing them, including when
 * several threads play at once. Also covers the process helpers that log priority changes and
 * start and stop child programs. The fixture's recorder takes a mutex because tones can arrive
 * from any thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"
#include "platform/Sound.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;

namespace {

using Tones = std::vector<std::pair<unsigned, unsigned>>;

class SpeakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetToneRecorder([this](unsigned f, unsigned d) {
            std::lock_guard<std::mutex> lock(m);
            tones.emplace_back(f, d);
        });
    }
    void TearDown() override { platform::SetToneRecorder(nullptr); }
    std::mutex m;
    Tones tones;
};

TEST_F(SpeakerTest, SoundSequences) {
    struct Row {
        void (*play)();
        Tones expected;
    } rows[] = {
        {SpeakerTwoTone, {{800, 50}, {700, 50}}},
        {SpeakerAlarm, {{100, 50}, {250, 10}, {0, 100}, {100, 50}, {250, 10}}},
        {SpeakerChime, {{880, 100}, {1320, 100}, {1760, 100}, {2200, 100}}},
        {SpeakerTick, {{37, 1}}},
    };
    for (const auto& r : rows) {
        tones.clear();
        r.play();
        EXPECT_EQ(tones, r.expected);
    }
    tones.clear();
    qelspeakerclass speaker;
    // A frequency of 10 is expected to be recorded as 37, while 440 and a zero duration pass
    // through unchanged. Buzz gives the first two tones of the alarm.
    speaker.Tone(10, 5);
    speaker.Tone(440, 0);
    speaker.Buzz();
    EXPECT_EQ(tones, (Tones{{37, 5}, {440, 0}, {100, 50}, {250, 10}}));
}

TEST_F(SpeakerTest, SoundsFromManyThreadsDoNotInterleave) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([] { SpeakerTwoTone(); });
    for (auto& t : threads) t.join();
    ASSERT_EQ(tones.size(), 8u);
    // Four two-tones give eight tones with 800 at every even index, which shows each pair played
    // without another thread's tone in between.
    for (size_t i = 0; i < 8; i += 2) EXPECT_EQ(tones[i], (std::pair<unsigned, unsigned>{800, 50}));
}

TEST(ProcessUtilsTest, PriorityIsLogged) {
    TempFolder folder;
    std::string cwd = platform::CurrentDirectory();
    // The log is written to the current directory, so the test moves into the temporary folder and
    // restores the previous directory after LogProgramEnd. The log takes its name from the fourth
    // argument plus ".Log".
    ChangeToDirectory(folder.Path());
    LogProgramStart(false, "2.1430", inhouse::WindowHandle{}, "Slotscan_1430", "/");
    SetProcessPriority(false, false);
    SetProcessPriority(true, false);
    SetProcessPriority(false, false);
    LogProgramEnd(false);
    platform::ChangeDirectory(cwd);
    std::string all = ReadFile(folder / "Slotscan_1430.Log");
    EXPECT_NE(all.find("  SETTING PRIORITY OF APPLICATION TO NORMAL\r\n"), std::string::npos);
    bool high = all.find("  SETTING PRIORITY OF APPLICATION TO HIGH\r\n") != std::string::npos;
    bool failed = all.find("  COULD NOT SET PRIORITY OF APPLICATION TO HIGH\r\n") != std::string::npos;
    EXPECT_NE(high, failed);  // exactly one outcome line for the request
    // Raising the priority can be refused; in that case the test also expects the text "000001  "
    // somewhere in the log.
    if (failed) {
        EXPECT_NE(all.find("000001  "), std::string::npos);
    }
}

TEST(ProcessUtilsTest, RunAndKill) {
    inhouse::ChildProgram holder;
    KillProgram(holder);  // empty holder: nothing
    EXPECT_EQ(holder.pid, 0);
    EXPECT_FALSE(RunProgram("/no/such/program", "x", false, holder));
    EXPECT_EQ(holder.pid, 0);
    EXPECT_FALSE(RunProgram("", std::vector<std::string>{}, false, holder));

    ASSERT_TRUE(RunProgram("/bin/sleep", "30", true, holder));
    EXPECT_NE(holder.pid, 0);
    EXPECT_TRUE(platform::ProcessIsRunning(holder));
    // A copy is taken because KillProgram clears the holder's pid. The copy still names the
    // process, so the test can check that it stopped.
    inhouse::ChildProgram copy = holder;
    KillProgram(holder);
    EXPECT_EQ(holder.pid, 0);
    EXPECT_FALSE(platform::ProcessIsRunning(copy));
}

}  // namespace
