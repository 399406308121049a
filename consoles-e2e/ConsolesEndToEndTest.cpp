// Each console, the real program with its real substitute card library, in a fresh
// start-up folder: started offscreen, ended by a signal, judged by the log, the
// configuration and positions files and the boxes it left.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "inhouse/IniProfile.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Consoles.h"
#include "testsupport/Files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr auto kLimit = 60s;  // for a start or an end, on a loaded machine
constexpr auto npos = std::string::npos;

struct Console {
    testsupport::ConsoleFiles files;
    const char* version;
    const char* simulatorName;  // what the substitute library calls itself
    const char* libraryWord;    // "RT61 DLL": the start of the box when the library failed to load
    bool failureLogsBoxText;    // the log line of that failure starts as the box does
    int channels;               // bitsync sections per card: BITSYNC_<card>, or BITSYNC_<card>_<channel>
    const char* bitRateKey;
    const char* defaultBitRate;  // of the first channel of a card
};

const Console kRt61{testsupport::kRt61Files, "2.04", "RT61 card simulator", "RT61 DLL", false, 2, "Bitrate", "1000000"};
const Console kRt60{testsupport::kRt60Files, "4.11", "RT63 card simulator", "RT63 DLL", true, 1, "BitRate", "1024000"};

void PrintTo(const Console& c, std::ostream* os) { *os << c.files.program; }

std::vector<std::string> BitsyncSections(const Console& c, int card) {
    const std::string base = "BITSYNC_" + std::to_string(card);
    if (c.channels == 1) return {base};
    std::vector<std::string> sections;
    for (int channel = 0; channel < c.channels; ++channel) sections.push_back(base + "_" + std::to_string(channel));
    return sections;
}

// The sections a console with `cards` cards writes to its configuration file, in order.
std::vector<std::string> ConfigurationSections(const Console& c, int cards) {
    std::vector<std::string> sections{"CommonArea"};
    for (int card = 0; card < cards; ++card)
        for (const std::string& s : BitsyncSections(c, card)) sections.push_back(s);
    for (int card = 0; card < cards; ++card) sections.push_back("IRIG_" + std::to_string(card));
    return sections;
}

// Whether a line of `log` carries `code` and its text starts with `text`.
bool Logged(const std::string& log, int code, const std::string& text) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%06d  ", code);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        const auto afterTime = line.find("  ", std::strlen(prefix));  // the time stamp has no blank
        if (afterTime != npos && line.compare(afterTime + 2, text.size(), text) == 0) return true;
    }
    return false;
}

// `text` with the value of `key` in `[section]` replaced by `value`.
std::string WithValue(std::string text, const std::string& section, const std::string& key, const std::string& value) {
    const auto start = text.find("[" + section + "]\r\n");
    const auto at = start == npos ? npos : text.find("\r\n" + key + "=", start);
    if (at == npos || at > text.find("\r\n[", start)) {
        ADD_FAILURE() << "no " << key << " in [" << section << "]:\n" << text;
        return text;
    }
    const auto valueAt = at + 2 + key.size() + 1;
    return text.replace(valueAt, text.find("\r\n", valueAt) - valueAt, value);
}

// A console's start-up folder, as on a station: the log folder, the card library with two
// simulated cards, and the copies of the console started in it.
class StartupFolder {
public:
    explicit StartupFolder(const Console& console) : c(console) {
        fs::create_directories(folder / "SYSTEM" / "ERLOGS");
        // A lock of the folder's own: consoles started by other tests run beside this one.
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(fs::path(SUITE_BIN_DIR) / c.files.library, File(c.files.library));
        WriteFile(File(c.files.simulatorIni), "[Simulator]\r\nCards=2\r\nSeed=7\r\n");  // the same cards every run
    }

    fs::path File(const std::string& name) const { return folder / name; }
    std::string Text(const std::string& name) const { return ReadFile(File(name)); }
    std::string Log() const { return ReadFile(log); }
    std::string Dialogs() const { return Text("dialogs.txt"); }

    ChildProcess& Start() {
        testsupport::ChildOptions options;
        options.program = fs::path(SUITE_BIN_DIR) / c.files.program;
        options.folder = folder;
        // Boxes answered and written down, and nothing of the test's own SUITE_ settings.
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("SUITE_", 0) == 0) options.unsetEnvironment.push_back(v.substr(0, v.find('=')));
        }
        options.setEnvironment = {{"QT_QPA_PLATFORM", "offscreen"},
                                  {"SUITE_AUTO_DIALOGS", "1"},
                                  {"SUITE_DIALOG_LOG", File("dialogs.txt").string()},
                                  {"XDG_RUNTIME_DIR", File("run").string()}};
        started_.push_back(std::make_unique<ChildProcess>());
        EXPECT_TRUE(started_.back()->Start(options)) << started_.back()->Error();
        return *started_.back();
    }

    // Until the log holds `text`; false when the console ended or the limit passed first.
    bool WaitForLog(ChildProcess& console, const std::string& text) {
        for (const auto end = std::chrono::steady_clock::now() + kLimit; std::chrono::steady_clock::now() < end;) {
            if (Log().find(text) != npos) return true;
            if (!console.Running()) break;
            std::this_thread::sleep_for(50ms);
        }
        return Log().find(text) != npos;
    }

    // Exit status, or -1 while it still runs after the limit.
    static int WaitForExit(ChildProcess& console) {
        const auto end = console.Wait(kLimit);
        return end ? end->Status() : -1;
    }

    // Ends the console with `signal` once it is `settled` into its run; its exit status.
    int End(ChildProcess& console, int signal, std::chrono::milliseconds settled = 500ms) {
        std::this_thread::sleep_for(settled);
        EXPECT_TRUE(console.Signal(signal));
        return WaitForExit(console);
    }

    // What the console says when its library is missing.
    std::string MissingLibrary() const {
        return "The DLL " + File(c.files.library).string() + " Does NOT exist.  Ensure It exists!!";
    }

    const Console& c;
    testsupport::TempFolder temp{"consolee2e"};
    const fs::path folder = temp.Path();
    fs::path log = folder / c.files.log;

private:
    std::vector<std::unique_ptr<ChildProcess>> started_;  // killed at the end if still running
};

class EndToEnd : public ::testing::TestWithParam<Console> {
protected:
    const Console& c = GetParam();
    StartupFolder run{c};
};

TEST_P(EndToEnd, ReopensWindowsRefusesASecondCopySavesOnSigtermAndTheNextStartReadsItBack) {
    WriteFile(run.File(c.files.positions),
              "[Position Area Main]\r\nLeft=140\r\nTop=150\r\n"
              "[Card Position Area CardNum_1]\r\nCard 2_left=310\r\nCard 2_top=60\r\nCard 2_WasVisible=YES\r\n");
    ChildProcess& first = run.Start();
    ASSERT_TRUE(run.WaitForLog(first, "Found 2 in the machine.")) << first.Stderr();
    // Let start-up finish (the card window opens after the inventory) and a few ticks run.
    std::this_thread::sleep_for(1500ms);
    const std::string logBefore = run.Log();

    ChildProcess& second = run.Start();
    EXPECT_NE(StartupFolder::WaitForExit(second), 0);
    const std::string boxes = run.Dialogs();
    EXPECT_NE(boxes.find("[RUN FAIL] ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!"), npos) << boxes;
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(run.Log().substr(0, logBefore.size()), logBefore);  // the first one's log is left alone

    ASSERT_EQ(run.End(first, SIGTERM, 0ms), 0) << first.Stderr();
    const std::string log = run.Log();
    EXPECT_EQ(log.find("000000  "), 0u) << log;
    for (const std::string& line : {std::string("------------------PROGRAM START--------------------"),
                                    "Program Version " + std::string(c.version),
                                    std::string(">>>>>>>>>>>>>>>>>   PC INFO  <<<<<<<<<<<<<<<<<<<<<<"),
                                    std::string(">>>>>>>>>>>>>>>>> END PC INFO <<<<<<<<<<<<<<<<<<<<<<"),
                                    "Card library " + run.File(c.files.library).string() +
                                        " loaded: " + c.simulatorName + ", it SIMULATES the cards",
                                    std::string("------------------PROGRAM END--------------------")})
        EXPECT_TRUE(Logged(log, 0, line)) << line << "\n" << log;
    EXPECT_EQ(log.find("PROGRAM START"), log.rfind("PROGRAM START"));
    EXPECT_EQ(log.find(c.libraryWord), npos) << log;

    const fs::path config = run.File(c.files.configuration);
    EXPECT_EQ(run.Text(c.files.configuration).find("[CommonArea]\r\nLastSetupFile=\r\n"), 0u);
    EXPECT_EQ(inhouse::inifile::SectionNames(config.string()), ConfigurationSections(c, 2));
    const fs::path positions = run.File(c.files.positions);
    EXPECT_EQ(
        inhouse::inifile::SectionNames(positions.string()),
        (std::vector<std::string>{"Position Area Main", "Card Position Area CardNum_0", "Card Position Area CardNum_1",
                                  "Card Position Area CardNum_2", "Card Position Area CardNum_3"}));
    const std::string places = ReadFile(positions);
    EXPECT_NE(places.find("[Position Area Main]\r\nLeft=140\r\nTop=150\r\n"), npos) << places;
    // Card 2's window reopened where it was and was still open at the end; no other was.
    EXPECT_NE(places.find("Card 2_left=310\r\nCard 2_top=60\r\nCard 2_WasVisible=YES\r\n"), npos);
    EXPECT_NE(places.find("Card 1_WasVisible=NO"), npos);
    EXPECT_NE(places.find("Card 4_WasVisible=NO"), npos);

    // The next start sends card 2 what the configuration holds, and keeps it.
    const std::string section = BitsyncSections(c, 1).front();
    EXPECT_EQ(inhouse::inifile::GetProfileString(config.string(), section, c.bitRateKey, ""), c.defaultBitRate);
    WriteFile(config, WithValue(ReadFile(config), section, c.bitRateKey, "2048000"));
    fs::remove(run.log);  // so the wait below reads the new run's log only
    ChildProcess& again = run.Start();
    ASSERT_TRUE(run.WaitForLog(again, "Found 2 in the machine.")) << again.Stderr();
    ASSERT_EQ(run.End(again, SIGINT, 800ms), 0) << again.Stderr();
    EXPECT_EQ(inhouse::inifile::GetProfileString(config.string(), section, c.bitRateKey, ""), "2048000");
    EXPECT_EQ(inhouse::inifile::GetProfileString(config.string() + ".BAK", section, c.bitRateKey, ""), "2048000");
    EXPECT_NE(run.Text(c.files.positions).find("Card 2_WasVisible=YES"), npos);
}

// Also without its log folder, so the log goes to the start-up folder itself.
TEST_P(EndToEnd, WithoutItsLibraryItStillRunsAndSaysWhy) {
    fs::remove(run.File(c.files.library));
    fs::remove_all(run.File("SYSTEM"));
    run.log = run.File(fs::path(c.files.log).filename());
    const std::string reason = run.MissingLibrary();
    const std::string box = std::string(c.libraryWord) + " FAILED TO LOAD " + reason;
    ChildProcess& console = run.Start();
    ASSERT_TRUE(run.WaitForLog(console, reason)) << run.Log() << console.Stderr();
    ASSERT_EQ(run.End(console, SIGTERM), 0) << console.Stderr();
    const std::string log = run.Log();
    EXPECT_TRUE(Logged(log, 255, c.failureLogsBoxText ? box : reason)) << log;
    EXPECT_TRUE(Logged(log, 255, std::string(c.libraryWord) + " not loaded")) << log;
    EXPECT_TRUE(Logged(log, 0, "------------------PROGRAM END--------------------")) << log;
    EXPECT_EQ(log.find("Card library "), npos);
    EXPECT_NE(run.Dialogs().find("[FATAL ERROR] " + box), npos) << run.Dialogs();
}

// Every card section the operator saved (more cards than this machine has), and an older
// backup: a run that cannot reach the cards must not lose either.
TEST_P(EndToEnd, TwoRunsWithoutTheLibraryOrWithoutCardsKeepEveryCardSection) {
    std::string saved = "[CommonArea]\r\nLastSetupFile=\r\n";
    for (int card = 0; card < 4; ++card) {
        const std::vector<std::string> sections = BitsyncSections(c, card);
        for (size_t channel = 0; channel < sections.size(); ++channel)
            saved += "[" + sections[channel] + "]\r\n" + c.bitRateKey + "=" +
                     std::to_string(1000 + card * 10 + static_cast<int>(channel)) + "\r\n";
    }
    for (int card = 0; card < 4; ++card) saved += "[IRIG_" + std::to_string(card) + "]\r\nSourceFormat=IRIG A\r\n";
    const std::string backup = saved + "[OLDER]\r\nx=1\r\n";
    WriteFile(run.File(c.files.configuration), saved);
    WriteFile(run.File(std::string(c.files.configuration) + ".BAK"), backup);

    struct Case {
        const char* name;
        bool library;  // last: it removes the library
        std::string started;
    } cases[] = {{"no cards", true, "No cards found."}, {"no library", false, run.MissingLibrary()}};
    WriteFile(run.File(c.files.simulatorIni), "[Simulator]\r\nCards=0\r\nSeed=7\r\n");
    for (const Case& k : cases) {
        if (!k.library) fs::remove(run.File(c.files.library));
        for (int round = 0; round < 2; ++round) {
            fs::remove(run.log);
            ChildProcess& console = run.Start();
            ASSERT_TRUE(run.WaitForLog(console, k.started)) << k.name << "\n" << run.Log() << console.Stderr();
            ASSERT_EQ(run.End(console, SIGTERM), 0) << k.name << "\n" << console.Stderr();
            EXPECT_EQ(run.Text(c.files.configuration), saved) << k.name << " run " << round;
            EXPECT_EQ(run.Text(std::string(c.files.configuration) + ".BAK"), backup) << k.name << " run " << round;
            EXPECT_TRUE(Logged(run.Log(), 0, "------------------PROGRAM END--------------------")) << k.name;
        }
    }
}

TEST_P(EndToEnd, AnExitSaveThatFailsIsLoggedWithTheFileAndTheReason) {
    fs::create_directory(run.File(c.files.configuration));  // a folder where the configuration goes
    ChildProcess& console = run.Start();
    ASSERT_TRUE(run.WaitForLog(console, "Found 2 in the machine.")) << console.Stderr();
    ASSERT_EQ(run.End(console, SIGTERM), 0) << console.Stderr();
    const std::string log = run.Log();
    EXPECT_NE(
        log.find("CONFIGURATION FILE NOT SAVED " + run.File(c.files.configuration).string() + ": not a regular file"),
        npos)
        << log;
    EXPECT_TRUE(Logged(log, 0, "------------------PROGRAM END--------------------")) << log;
    EXPECT_EQ(run.Dialogs().find("SAVE FAILED"), npos);  // no box at exit
}

INSTANTIATE_TEST_SUITE_P(Consoles, EndToEnd, ::testing::Values(kRt61, kRt60),
                         [](const auto& row) { return std::string(row.param.files.program); });

// Rt61P's start-up sends every open card window's setups in the card order (IRIG, channel
// 1, channel 2), each channel's setup at least 100 ms after the send before it, as the
// simulator's call log shows (the Rt63 substitute keeps no call log).
TEST(Rt61PEndToEnd, StartUpSendsInOrderAndSpacedAsTheCardsCallLogShows) {
    StartupFolder run(kRt61);
    WriteFile(run.File(kRt61.files.simulatorIni), "[Simulator]\r\nCards=4\r\nSeed=3\r\nCallLog=calls.txt\r\n");
    std::string positions;
    for (int card = 0; card < 4; ++card)
        positions += "[Card Position Area CardNum_" + std::to_string(card) + "]\r\nCard " + std::to_string(card + 1) +
                     "_WasVisible=YES\r\n";
    WriteFile(run.File(kRt61.files.positions), positions);
    auto setups = [&] {
        const std::string text = run.Text("calls.txt");
        int n = 0;
        for (auto at = text.find("SetRt61Setup"); at != npos; at = text.find("SetRt61Setup", at + 1)) ++n;
        return n;
    };
    ChildProcess& console = run.Start();
    for (const auto end = std::chrono::steady_clock::now() + kLimit;
         setups() < 8 && console.Running() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(50ms);
    ASSERT_GE(setups(), 8) << console.Stderr();
    ASSERT_EQ(run.End(console, SIGTERM, 0ms), 0) << console.Stderr();

    struct Call {
        double ms;
        std::string name;
        int card, channel;
    };
    std::vector<Call> sent;
    std::istringstream in(run.Text("calls.txt"));
    for (Call call; in >> call.ms >> call.name >> call.card >> call.channel;)
        if (call.name != "SetRt61GpioSetup") sent.push_back(call);  // the GPIO record goes with each setup
    ASSERT_GE(sent.size(), 12u);
    for (int card = 0; card < 4; ++card) {
        const Call* step = &sent[static_cast<size_t>(card) * 3];
        EXPECT_EQ(step[0].name, "Rt61ApiLoadIrigSetup") << card;
        EXPECT_EQ(step[0].card, card);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(step[1 + ch].name, "SetRt61Setup") << card;
            EXPECT_EQ(step[1 + ch].card, card);
            EXPECT_EQ(step[1 + ch].channel, ch);
            EXPECT_GE(step[1 + ch].ms - step[ch].ms, 99.0) << "card " << card << " channel " << ch;
        }
    }
}

}  // namespace
