// Each console's files under what an operator's station meets: a kill -9 seconds after a
// change, a configuration the user may not read, a card missing for several runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <thread>

#include "desktop/XDesktop.h"
#include "testsupport/Consoles.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using desktop::IniValue;
using desktop::Program;
using desktop::ProgramSpec;
using desktop::XDesktop;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// One row per console the suite runs against: the names of its files, where its channel 1 bit rate
// sits in the configuration, card 2's section names and where to click for the bit-rate prompt.
struct Console {
    const char* name;
    ProgramSpec spec;
    const char* simulatorIni;
    const char* log;
    const char* positions;
    const char* configuration;
    const char* bitRateKey;  // channel 1 of card 1: section and key
    const char* bitRateSection;
    // Three slots for card 2's section names; a console with fewer fills the rest with nullptr,
    // and each loop over them skips the null ones.
    const char* card2Sections[3];
    int bitRateX;  // the bit-rate value in the card window (client x, tried ys)
    // Candidate client ys, tried in this order at bitRateX until one opens the "Input Range"
    // prompt.
    std::array<int, 4> bitRateYs;
};

// The two consoles spell the key differently ("Bitrate" against "BitRate") and name their sections
// differently, so tests read every name from here.
const Console kConsoles[] = {
    {"Rt61P",
     desktop::ConsoleSpec(testsupport::kRt61Files),
     testsupport::kRt61Files.simulatorIni,
     testsupport::kRt61Files.log,
     testsupport::kRt61Files.positions,
     testsupport::kRt61Files.configuration,
     "Bitrate",
     "BITSYNC_0_0",
     {"BITSYNC_1_0", "BITSYNC_1_1", "IRIG_1"},
     167,
     {58, 64, 52, 70}},
    {"Rt60P",
     desktop::ConsoleSpec(testsupport::kRt60Files),
     testsupport::kRt60Files.simulatorIni,
     testsupport::kRt60Files.log,
     testsupport::kRt60Files.positions,
     testsupport::kRt60Files.configuration,
     "BitRate",
     "BITSYNC_0",
     {"BITSYNC_1", "IRIG_1", nullptr},
     150,
     {92, 86, 98, 80}},
};

// Lets gtest print a parameter as its console name instead of the struct's raw bytes.
void PrintTo(const Console& c, std::ostream* os) { *os << c.name; }

// The whole of `[section]` as the file has it (empty when missing).
std::string SectionText(const std::string& text, const std::string& section) {
    // Finds the header by text, so `section` must be the exact bracketed name.
    const auto s = text.find("[" + section + "]");
    if (s == std::string::npos) return {};
    // The section ends just before the next header; the `+ 2` keeps its closing CRLF. For
    // "[A]\r\nx=1\r\n[B]\r\n" and "A", s is 0 and next is 8, so the result is the first 10
    // characters, "[A]\r\nx=1\r\n". A last section runs to the end of the text.
    const auto next = text.find("\r\n[", s);
    return text.substr(s, next == std::string::npos ? std::string::npos : next + 2 - s);
}

// A positions file with card 1's window visible at 300,100, so the console opens that window at
// start and Windows() can find two windows.
const char* const kCard1Open =
    "[Position Area Main]\r\nLeft=20\r\nTop=20\r\n"
    "[Card Position Area CardNum_0]\r\nCard 1_left=300\r\nCard 1_top=100\r\nCard 1_WasVisible=YES\r\n";

// Each test makes its own desktop; Prepare records the programs it was given so TearDown can keep
// their folders when the test fails.
class FileSafety : public ::testing::TestWithParam<Console> {
protected:
    void StartDesktop() {
        desk_ = std::make_unique<XDesktop>();
        ASSERT_TRUE(desk_->Ready()) << desk_->Problem();
    }
    // Makes the log folder and writes a simulator file with the card count and a fixed seed of 7.
    void Prepare(Program& p, int cards = 2) {
        const Console& c = GetParam();
        programs_.push_back(&p);
        fs::create_directories(p.File("SYSTEM/ERLOGS"));
        WriteFile(p.File(c.simulatorIni), "[Simulator]\r\nCards=" + std::to_string(cards) + "\r\nSeed=7\r\n");
    }
    // The main window and card 1's, once both are up.
    bool Windows(int pid, desktop::Window& main, desktop::Window& card) {
        const auto windows = desk_->WindowsOf(pid, 2);
        if (windows.size() != 2) return false;
        // The card window is taken to be the one with the taller client area; on equal heights the
        // second window becomes the card.
        const bool firstIsCard = windows[0].client.height > windows[1].client.height;
        card = windows[firstIsCard ? 0 : 1];
        main = windows[firstIsCard ? 1 : 0];
        return true;
    }
    // Starts the program and polls its log every 100 ms, up to 300 times (30 s), for " in the
    // machine."; it goes on to terminate even if the line never shows. It then requires exit
    // status 0.
    void RunAndTerminate(Program& p) {
        ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
        const std::string log = p.File(GetParam().log);
        for (int i = 0; i < 300 && ReadFile(log).find(" in the machine.") == std::string::npos; ++i)
            std::this_thread::sleep_for(100ms);
        std::this_thread::sleep_for(1s);
        const auto end = p.Terminate();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->Status(), 0) << p.Process().Stderr();
    }
    // On failure, saves a screenshot to the artifact folder and keeps every recorded program's
    // folder for inspection.
    void TearDown() override {
        if (HasFailure() && desk_ && desk_->Ready()) desk_->Screenshot(desktop::ArtifactFolder() / "screen.png");
        for (Program* p : programs_)
            if (HasFailure()) p->KeepFolder();
    }

    std::unique_ptr<XDesktop> desk_;
    std::vector<Program*> programs_;
};

// A bit rate typed, then kill -9 three seconds later: the configuration holds it, and the
// next start uses it. A window moved the same.
TEST_P(FileSafety, WhatTheOperatorDidSurvivesAKill9) {
    const Console& c = GetParam();
    StartDesktop();
    Program p(c.spec);
    Prepare(p);
    // The card window must be open so that Windows() finds both windows.
    WriteFile(p.File(c.positions), kCard1Open);
    ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
    desktop::Window main, card;
    ASSERT_TRUE(Windows(p.Pid(), main, card)) << p.Process().Stderr();
    std::this_thread::sleep_for(1s);

    // An idle console writes nothing.
    const auto configTime = fs::last_write_time(p.File(c.positions));
    // Three idle seconds: the positions file's time must not change, and no configuration file may
    // appear, since nothing has been changed yet.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(fs::last_write_time(p.File(c.positions)), configTime) << "an idle console wrote its positions";
    EXPECT_FALSE(fs::exists(p.File(c.configuration))) << "an idle console wrote its configuration";

    std::optional<desktop::Window> prompt;
    // The click lands at a different height on each console's layout, so each candidate y gets 2 s
    // to bring up the prompt.
    for (int y : c.bitRateYs) {
        desk_->Click(card, c.bitRateX, y);
        if ((prompt = desk_->WaitForWindow(p.Pid(), "Input Range", 2s))) break;
    }
    ASSERT_TRUE(prompt) << "no bit-rate prompt";
    // Selecting the current value first makes the typed digits replace it instead of being added
    // to it.
    desk_->Key(*prompt, "ctrl+a");
    desk_->Run("xdotool", {"type", "--delay", "50", "2345678"});
    desk_->Key(*prompt, "Return");
    std::this_thread::sleep_for(500ms);
    // --sync waits for the move. The window manager may place the frame elsewhere than 410,220, so
    // the checks use the frame Describe reports.
    desk_->Run("xdotool", {"windowmove", "--sync", card.id, "410", "220"});
    const auto moved = desk_->Describe(card.id);
    ASSERT_TRUE(moved);
    std::this_thread::sleep_for(3s);
    // SIGKILL runs no exit code, so the files can only hold what the console wrote by itself
    // within the 3 s after the changes.
    p.Process().Kill();

    const std::string config = ReadFile(p.File(c.configuration));
    EXPECT_EQ(IniValue(config, c.bitRateSection, c.bitRateKey), "2345678") << config;
    const std::string positions = ReadFile(p.File(c.positions));
    EXPECT_EQ(IniValue(positions, "Card Position Area CardNum_0", "Card 1_left"), std::to_string(moved->frame.x))
        << positions;
    EXPECT_EQ(IniValue(positions, "Card Position Area CardNum_0", "Card 1_top"), std::to_string(moved->frame.y));
    EXPECT_EQ(IniValue(positions, "Card Position Area CardNum_0", "Card 1_WasVisible"), "YES");

    // The next start works with it (and its exit writes it back).
    ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
    ASSERT_TRUE(Windows(p.Pid(), main, card)) << p.Process().Stderr();
    EXPECT_EQ(card.frame.x, moved->frame.x);
    EXPECT_EQ(card.frame.y, moved->frame.y);
    std::this_thread::sleep_for(1s);
    const auto end = p.Terminate();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Status(), 0);
    EXPECT_EQ(IniValue(ReadFile(p.File(c.configuration)), c.bitRateSection, c.bitRateKey), "2345678");
}

// A configuration this user may not read (mode 0200) stays byte for byte through a run,
// with one log line; the run works on defaults.
TEST_P(FileSafety, AConfigurationThatCannotBeReadIsLeftAsItIs) {
    const Console& c = GetParam();
    // Switching to another user and chowning the files both need root.
    if (::geteuid() != 0) GTEST_SKIP() << "runs the console as nobody, which needs root";
    StartDesktop();
    Program p(c.spec);
    Prepare(p);
    const std::string saved =
        "[CommonArea]\r\nLastSetupFile=\r\n[" + std::string(c.bitRateSection) + "]\r\n" + c.bitRateKey + "=1234567\r\n";
    const fs::path config = p.File(c.configuration);
    WriteFile(config, saved);
    WriteFile(p.File(c.positions), kCard1Open);
    // As an ordinary user: root reads any file.
    const uid_t nobody = 65534;
    // lchown changes the entries themselves, not the targets of any links; the folder itself is
    // chowned next.
    for (const auto& e : fs::recursive_directory_iterator(p.Folder()))
        ASSERT_EQ(::lchown(e.path().c_str(), nobody, nobody), 0) << e.path();
    ASSERT_EQ(::chown(p.Folder().c_str(), nobody, nobody), 0);
    // Mode 0200: its owner, nobody, may write the file but not read it.
    fs::permissions(config, fs::perms::owner_write, fs::perm_options::replace);

    testsupport::ChildProcess child;
    testsupport::ChildOptions options;
    options.program = "/usr/bin/setpriv";
    // setpriv sets real and effective uid and gid to 65534 and drops supplementary groups before
    // running the console from its folder.
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                         (p.Folder() / c.spec.program).string()};
    options.folder = p.Folder();
    options.unsetEnvironment = {"QT_QPA_PLATFORM", "SUITE_AUTO_DIALOGS", "SUITE_DIALOG_LOG", "WAYLAND_DISPLAY",
                                "XAUTHORITY"};
    // HOME and the runtime folder point into the nobody-owned program folder; DISPLAY is the
    // test's X server.
    options.setEnvironment = {{"XDG_RUNTIME_DIR", (p.Folder() / "run").string()},
                              {"HOME", p.Folder().string()},
                              {"DISPLAY", desk_->Display()}};
    ASSERT_TRUE(child.Start(options)) << child.Error();
    const fs::path log = p.File(c.log);
    for (int i = 0; i < 300 && ReadFile(log).find(" in the machine.") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(ReadFile(log).find(" in the machine."), std::string::npos) << child.Stderr();
    std::this_thread::sleep_for(2s);
    // A change, so the writer has something to write too.
    desktop::Window main, card;
    ASSERT_TRUE(Windows(child.Pid(), main, card)) << child.Stderr();
    // Moving the card window makes the console have positions to save.
    desk_->Run("xdotool", {"windowmove", "--sync", card.id, "350", "180"});
    std::this_thread::sleep_for(3s);
    child.Signal(SIGTERM);
    // SIGTERM lets the console run its normal exit; it gets up to 20 s.
    const auto end = child.Wait(20s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Status(), 0) << child.Stderr();

    // Restores owner read before the file's contents are compared.
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_EQ(ReadFile(config), saved);
    // No backup may be made from a file the console could not read.
    EXPECT_FALSE(fs::exists(p.File(std::string(c.configuration) + ".BAK")));
    const std::string text = ReadFile(log);
    const std::string line = std::string("CONFIGURATION FILE NOT READ ") + config.string() + ": permission denied";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(config.string()), text.rfind(config.string())) << "more than one line about it\n" << text;
    EXPECT_NE(text.find("PROGRAM END"), std::string::npos);
}

// Card 2's setup survives two runs without card 2, in the file and in its backup.
TEST_P(FileSafety, AMissingCardKeepsItsSetups) {
    const Console& c = GetParam();
    StartDesktop();
    Program p(c.spec);
    // A first run with two cards writes card 2's sections, which become the reference text.
    Prepare(p, 2);
    RunAndTerminate(p);
    const std::string twoCards = ReadFile(p.File(c.configuration));
    for (const char* section : c.card2Sections) {
        if (!section) continue;
        ASSERT_FALSE(SectionText(twoCards, section).empty()) << section << "\n" << twoCards;
    }

    WriteFile(p.File(c.simulatorIni), "[Simulator]\r\nCards=1\r\nSeed=7\r\n");
    // Two one-card runs: the second run's backup is made from the file the first one-card run
    // saved, so card 2's sections must survive both the save and the backup twice.
    for (int run = 1; run <= 2; ++run) {
        RunAndTerminate(p);
        const std::string now = ReadFile(p.File(c.configuration));
        const std::string backup = ReadFile(p.File(std::string(c.configuration) + ".BAK"));
        for (const char* section : c.card2Sections) {
            if (!section) continue;
            EXPECT_EQ(SectionText(now, section), SectionText(twoCards, section)) << "run " << run << " " << section;
            EXPECT_EQ(SectionText(backup, section), SectionText(twoCards, section))
                << "backup, run " << run << " " << section;
        }
    }
}

// The backup copies the file itself or says why not; leftovers of a killed save are
// removed at start.
TEST_P(FileSafety, TheBackupAndTheLeftoversOfAKilledSave) {
    const Console& c = GetParam();
    StartDesktop();
    const std::string bak = std::string(c.configuration) + ".BAK";
    // A child that exits at once supplies the pid of an ended process. The leftover name,
    // configuration + ".~<pid>_0", is shaped like a temporary file left by a save killed part-way.
    testsupport::ChildProcess gone;
    ASSERT_TRUE(gone.Fork([] { return 0; }));
    const std::string leftover = std::string(c.configuration) + ".~" + std::to_string(gone.Pid()) + "_0";
    gone.Wait(10s);

    // A link at the configuration's name: the save replaces the link, no copy of its target.
    Program linked(c.spec);
    Prepare(linked);
    // The link's target gets mode 0640 and content of its own, so any copy or overwrite of it
    // would show.
    WriteFile(linked.File("private"), "[CommonArea]\r\nsecret=1\r\n");
    fs::permissions(linked.File("private"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    fs::create_symlink(linked.File("private"), linked.File(c.configuration));
    // A truncated write, as a killed save would leave it.
    WriteFile(linked.File(leftover), "[CommonArea]\r\nLastSe");
    RunAndTerminate(linked);
    EXPECT_FALSE(fs::exists(linked.File(bak))) << "the link was followed";
    EXPECT_EQ(ReadFile(linked.File("private")), "[CommonArea]\r\nsecret=1\r\n");
    // The save writes a file of its own at the configuration's name instead of writing through the
    // link.
    EXPECT_FALSE(fs::is_symlink(linked.File(c.configuration)));
    EXPECT_FALSE(fs::exists(linked.File(leftover))) << "the leftover temporary stayed";
    std::string log = ReadFile(linked.File(c.log));
    EXPECT_NE(log.find("BACKUP NOT MADE " + linked.File(bak).string() + ": " + linked.File(c.configuration).string() +
                       " is a link, not followed"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("LEFTOVER TEMPORARY FILE REMOVED " + linked.File(leftover).string()), std::string::npos);

    // A folder at the backup's name: logged, and the configuration is saved all the same.
    Program blocked(c.spec);
    Prepare(blocked);
    WriteFile(blocked.File(c.configuration), "[CommonArea]\r\nLastSetupFile=\r\n");
    // A directory at the backup's name blocks the copy.
    fs::create_directory(blocked.File(bak));
    RunAndTerminate(blocked);
    log = ReadFile(blocked.File(c.log));
    EXPECT_NE(log.find("BACKUP NOT MADE " + blocked.File(bak).string() + ": not a regular file"), std::string::npos)
        << log;
    // The hand-written file had no bit-rate section, so finding one proves the console saved its
    // configuration despite the failed backup.
    EXPECT_FALSE(SectionText(ReadFile(blocked.File(c.configuration)), c.bitRateSection).empty());
}

// Names each instance after its console, for example
// Consoles/FileSafety.AMissingCardKeepsItsSetups/Rt60P.
INSTANTIATE_TEST_SUITE_P(Consoles, FileSafety, ::testing::ValuesIn(kConsoles),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
