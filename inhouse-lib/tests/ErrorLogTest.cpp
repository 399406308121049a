/*
 * These tests cover qelerrorlog and the global log functions built on it. They check the line
 * format, the keeping of the last run's file as ".1", and the per-log mutex. They also check the
 * rules for dropping a line: a busy mutex, a file that will not open, or a path that is not a
 * regular file of the log's own. Further tests cover the cut at kErrorLogLineLimit, the clock
 * remarks, path building, start and end banners, message boxes and tones, and writers on several
 * threads. The fixture ends any program log, clears the box and tone sinks, and restores the
 * working directory after each test, because LogProgramStart installs globals and changes folder.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"
#include "platform/NamedMutex.h"
#include "platform/Sound.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

using inhouse::BoxIcon;
using inhouse::kErrorLogLineLimit;
using inhouse::kMaxSecondsOfYear;
using inhouse::SetMessageBoxSink;
using inhouse::WindowHandle;

// A log line split into its parts: "%06d  DDD:HH:MM:SS.ssssss  text\r\n".
struct LogLine {
    // Seconds holds the nine characters "SS.ssssss", for example "05.123456".
    std::string code, day, seconds, text;
};

// Returns false when the range runs past the string's end, so a short line fails instead of being
// read past its end.
bool Digits(const std::string& s, size_t at, size_t n) {
    if (at + n > s.size()) return false;
    for (size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool ParseLogLine(const std::string& line, LogLine& out) {
    size_t gap = line.find("  ");
    // The minimum is the code, two blanks, the 19-character timestamp, two blanks and CR LF. An
    // empty text gives 8 + 19 + 4 = 31 characters for a six-digit code, as LineFormat expects.
    if (gap == std::string::npos || line.size() < gap + 2 + 19 + 4) return false;
    out.code = line.substr(0, gap);
    // The code needs at least six characters, all digits after an optional leading minus, so
    // "-00001" and "123456789" both pass.
    bool codeOk =
        out.code.size() >= 6 && Digits(out.code, out.code[0] == '-' ? 1 : 0, out.code.size() - (out.code[0] == '-'));
    const size_t t = gap + 2;  // "DDD:HH:MM:SS.ssssss"
    bool timeOk = Digits(line, t, 3) && line[t + 3] == ':' && Digits(line, t + 4, 2) && line[t + 6] == ':' &&
                  Digits(line, t + 7, 2) && line[t + 9] == ':' && Digits(line, t + 10, 2) && line[t + 12] == '.' &&
                  Digits(line, t + 13, 6) && line.compare(t + 19, 2, "  ") == 0;
    bool endOk = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
    out.day = line.substr(t, 3);
    out.seconds = line.substr(t + 10, 9);
    // The text is what lies between the two blanks after the timestamp and the closing CR LF. The
    // fields are filled even when the line fails to parse.
    out.text = line.substr(t + 21, line.size() - t - 23);
    return codeOk && timeOk && endOk;
}

// Splits the file into lines that keep their CR LF. A last piece with no CR LF is taken whole as
// the final line.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string all = ReadFile(path);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find("\r\n", pos);
        if (end == std::string::npos) end = all.size() - 2;
        lines.push_back(all.substr(pos, end + 2 - pos));
        pos = end + 2;
    }
    return lines;
}

// Holds a named mutex from another thread until released.
class MutexHolder {
public:
    // Returns only once the other thread has taken the mutex, so the caller's next write is sure
    // to find it busy.
    explicit MutexHolder(const std::string& name) {
        thread_ = std::thread([this, name] {
            platform::NamedMutex m(name);
            if (m.Wait(1000)) held_ = true;
            while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m.Release();
        });
        while (!held_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~MutexHolder() {
        // The mutex is released on the thread that took it, before the join.
        release_ = true;
        thread_.join();
    }

private:
    std::thread thread_;
    std::atomic<bool> held_{false}, release_{false};
};

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override { cwd = platform::CurrentDirectory(); }
    void TearDown() override {
        LogProgramEnd(false);
        SetMessageBoxSink(nullptr);
        platform::SetToneRecorder(nullptr);
        platform::ChangeDirectory(cwd);
    }
    TempFolder folder;
    std::string cwd;
};

// Codes are zero-padded to six characters. A negative code keeps its minus within the six, and a
// wider code is printed in full. LastLine returns the last line written, with its CR LF.
TEST_F(ErrorLogTest, LineFormat) {
    std::string path = folder / "Rt61App.Log";
    qelerrorlog log(path.c_str());
    log.WriteLine("Program Version 2.04", 0);
    log.WriteLine("", 1);
    log.WriteLine("negative", -1);
    log.WriteLine("big", 123456789);
    log.CloseFile();
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 4u);
    LogLine m;
    ASSERT_TRUE(ParseLogLine(lines[0], m)) << lines[0];
    EXPECT_EQ(m.code, "000000");
    EXPECT_EQ(m.text, "Program Version 2.04");
    int day = std::stoi(m.day);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 366);
    EXPECT_LT(std::stod(m.seconds), 60.0);
    EXPECT_EQ(lines[1].substr(0, 8), "000001  ");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "  \r\n");  // empty text: two blanks, CR LF
    EXPECT_EQ(lines[1].size(), 8 + 19 + 4u);
    EXPECT_EQ(lines[2].substr(0, 8), "-00001  ");
    EXPECT_EQ(lines[3].substr(0, 11), "123456789  ");
    EXPECT_EQ(log.LastLine(), lines[3]);
    // The two negative cases show that the parser insists on six fraction digits and a closing CR
    // LF.
    EXPECT_FALSE(ParseLogLine("000000  123:10:04:05.12345  short fraction\r\n", m));
    EXPECT_FALSE(ParseLogLine("000000  123:10:04:05.123456  no line end", m));
}

// The default name "ErrorLog.Log" is relative to the current folder. Opening the log moves the old
// file to ".1" and leaves an empty one. The first line empties the file again, so text written in
// between is gone.
TEST_F(ErrorLogTest, FileIsEmptiedAtStartAndAtTheFirstLine) {
    std::string path = folder / "ErrorLog.Log";
    WriteFile(path, "left from the last run\r\n");
    ChangeToDirectory(folder.Path());
    qelerrorlog log;  // default name, relative to the current folder
    EXPECT_EQ(log.Path(), "ErrorLog.Log");
    EXPECT_EQ(ReadFile(path), "");
    WriteFile(path, "written in between\r\n");
    log.WriteLine("first", 0);
    log.CloseFile();
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("first"), std::string::npos);
    EXPECT_EQ(ReadFile(path + ".1"), "left from the last run\r\n");  // the previous run's record
}

// Only one generation is kept: ".1" is overwritten by the last run. Both the kept file and the
// fresh one keep mode 0600.
TEST_F(ErrorLogTest, ThePreviousLogIsKeptOneGenerationWithItsMode) {
    const std::string path = folder / "Rt61App.Log";
    WriteFile(path + ".1", "two runs ago\r\n");
    WriteFile(path, "last run\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    { qelerrorlog log(path.c_str()); }
    EXPECT_EQ(ReadFile(path + ".1"), "last run\r\n");
    EXPECT_EQ(ReadFile(path), "");
    struct stat kept {
    }, fresh{};
    ASSERT_EQ(::stat((path + ".1").c_str(), &kept), 0);
    ASSERT_EQ(::stat(path.c_str(), &fresh), 0);
    EXPECT_EQ(kept.st_mode & 0777, 0600u);
    EXPECT_EQ(fresh.st_mode & 0777, 0600u);

    // Nothing is kept of what is not a log of its own (a link's target stays untouched),
    // and a first run keeps nothing.
    const std::string victim = folder / "victim";
    WriteFile(victim, "precious");
    const std::string link = folder / "Linked.Log";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    // The refusal message for the link goes to stderr; capturing it keeps it out of the test
    // output.
    testing::internal::CaptureStderr();
    { qelerrorlog log(link.c_str()); }
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(link + ".1"));
    { qelerrorlog log((folder / "New.Log").c_str()); }
    EXPECT_FALSE(std::filesystem::exists(folder / "New.Log.1"));
}

// The name is "ERRORLOGGING_" followed by the file's base name without folder or extension, then
// the process id.
TEST_F(ErrorLogTest, MutexNameHoldsBaseNameAndProcessId) {
    std::string path = folder / "Rt61App.Log";
    qelerrorlog log(path.c_str());
    EXPECT_EQ(log.MutexName(), "ERRORLOGGING_Rt61App" + std::to_string(::getpid()));
}

// While another thread holds the log's mutex, the line is dropped and the observer is not called,
// so only the two kept lines are observed.
TEST_F(ErrorLogTest, BusyMutexDropsTheLineAndSkipsTheObserver) {
    std::string path = folder / "a.Log";
    int observed = 0;
    qelerrorlog log(path.c_str(), [&](const std::string&) { ++observed; });
    log.WriteLine("kept", 0);
    {
        MutexHolder busy(log.MutexName());
        log.WriteLine("dropped", 0);
    }
    log.WriteLine("kept again", 0);
    log.CloseFile();
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("kept again"), std::string::npos);
    EXPECT_EQ(observed, 2);
}

// Each write tries to open the file again. The line written before the folder exists is lost, and
// the one after is written.
TEST_F(ErrorLogTest, UnopenableFileDropsLinesUntilItOpens) {
    std::string path = folder / "later/x.Log";
    qelerrorlog log(path.c_str());
    log.WriteLine("lost", 0);
    std::filesystem::create_directory(folder / "later");
    log.WriteLine("found", 0);
    log.CloseFile();
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("found"), std::string::npos);

    WriteFile(folder / "plainfile", "x");
    // A path under a regular file can never open. The file itself stays as it was.
    std::string underFile = folder / "plainfile/x.Log";  // a folder that can never be
    qelerrorlog broken(underFile.c_str());
    broken.WriteLine("nowhere", 0);
    EXPECT_EQ(ReadFile(folder / "plainfile"), "x");
}

// A symbolic link, a FIFO and a second hard link each refuse to open. For each path, stderr gets
// one message with the path and the reason word, however many lines are written. Afterwards the
// target is unchanged and the link is still a link.
TEST_F(ErrorLogTest, OnlyARegularFileOfItsOwnIsWrittenAndARefusalIsSaid) {
    const std::string victim = folder / "victim";
    WriteFile(victim, "precious");
    const std::string link = folder / "Slotscan_1430.Log";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    const std::string fifo = folder / "fifo.Log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string hard = folder / "hard.Log";
    ASSERT_EQ(::link(victim.c_str(), hard.c_str()), 0);

    struct Row {
        std::string path;
        const char* why;
    } rows[] = {{link, "link"}, {fifo, "regular"}, {hard, "regular"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        testing::internal::CaptureStderr();
        {
            qelerrorlog log(r.path.c_str());
            log.WriteLine("through", 0);
            log.WriteLine("again", 0);
            log.CloseFile();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(r.path + ": the log could not be opened"), std::string::npos) << said;
        EXPECT_NE(said.find(r.why), std::string::npos) << said;
        EXPECT_EQ(said.find("opened", said.find("opened") + 1), std::string::npos) << "said more than once: " << said;
    }
    EXPECT_EQ(ReadFile(victim), "precious");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Runs in a child process because it lowers the file-size limit. SIGXFSZ is ignored so a write
// past the limit fails instead of ending the process. With 40 bytes of room the 100-character line
// is cut partway, "lost" finds no room, and once the limit is lifted "after" must begin right
// after a CR LF.
TEST_F(ErrorLogTest, ALineCutByAFullDiskIsNotGluedToTheNext) {
    const std::string path = folder / "full.Log";
    const auto end = testsupport::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        qelerrorlog log(path.c_str());
        log.WriteLine("whole", 0);
        const off_t room = static_cast<off_t>(ReadFile(path).size()) + 40;
        rlimit full{static_cast<rlim_t>(room), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &full);
        log.WriteLine("cut " + std::string(100, 'c'), 1);
        log.WriteLine("lost", 2);
        rlimit space{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &space);
        log.WriteLine("after", 3);
        log.CloseFile();
        return 0;
    });
    ASSERT_EQ(end.Status(), 0);
    const std::string all = ReadFile(path);
    ASSERT_NE(all.find("cut "), std::string::npos) << "the disk did not fill mid-line";
    EXPECT_EQ(all.find("lost"), std::string::npos);
    const size_t after = all.find("000003  ");
    ASSERT_NE(after, std::string::npos) << all;
    EXPECT_EQ(all.compare(after - 2, 2, "\r\n"), 0) << all;
    LogLine parsed;
    EXPECT_TRUE(ParseLogLine(all.substr(after), parsed));
    EXPECT_EQ(parsed.text, "after");
}

// The 300-character file name is refused at construction, and writes to that log are dropped
// without a message.
TEST_F(ErrorLogTest, OverlongPathIsRefusedAndOverlongLineIsCut) {
    std::string longPath = folder.Path().string() + "/" + std::string(300, 'p') + ".Log";
    qelerrorlog refused(longPath.c_str());
    EXPECT_TRUE(refused.PathRefused());
    refused.WriteLine("x", 0);  // dropped quietly

    std::string path = folder / "cut.Log";
    qelerrorlog log(path.c_str());
    log.WriteLine(std::string(20000, 'z'), 0);
    // 16383 − 2 − 29 leaves room for the text. The 29 is the six-digit code with two blanks (8),
    // the timestamp (19) and two blanks; the 2 is CR LF. The whole line is 16383 characters, the
    // limit the next checks compare with. The 20000-character line is cut to the same length and
    // still ends in its own character plus CR LF.
    log.WriteLine(std::string(16383 - 2 - 29, 'y'), 0);  // exactly fits
    log.CloseFile();
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), kErrorLogLineLimit);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "z\r\n");
    EXPECT_EQ(lines[1].size(), kErrorLogLineLimit);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "y\r\n");
}

TEST_F(ErrorLogTest, ClockRemarks) {
    std::string path = folder / "clock.Log";
    qelerrorlog log(path.c_str());
    // The counter is static because a lambda without captures cannot reach a local. Setting it
    // equal to counterAtRestart makes the elapsed time zero, so each line's time is baseTime
    // itself.
    static int64_t counter = 1000;
    log.Clock()->counterSource = [] { return counter; };
    log.Clock()->counterAtRestart = 1000;
    // kMaxSecondsOfYear is accepted and printed as day 367 at midnight. One microsecond more
    // resets the timer, appends the reinit remark, and the line no longer shows day 367.
    log.Clock()->baseTime = kMaxSecondsOfYear;  // exactly the bound: accepted
    log.WriteLine("at bound", 0);
    log.Clock()->baseTime = kMaxSecondsOfYear + 0.000001;
    log.WriteLine("past bound", 0);
    {
        // With the clock's own mutex held elsewhere, the line still gets a well-formed time from
        // CPU time and carries that remark.
        MutexHolder busy(log.Clock()->MutexName());
        log.WriteLine("clock busy", 0);
    }
    log.CloseFile();
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "000000  367:00:00:00.000000  at bound\r\n");
    EXPECT_NE(lines[1].find("past bound  >>>> HAD TO REINIT ErrorLog TIMER\r\n"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find("367:"), std::string::npos);
    EXPECT_NE(lines[2].find("clock busy  >>>> HAD TO USE THE CPU TIME\r\n"), std::string::npos) << lines[2];
    LogLine m;
    EXPECT_TRUE(ParseLogLine(lines[2], m)) << lines[2];
}

// The four-argument form takes name, folder and fallback. Null arguments give false and an empty
// result. A folder missing under StartupDirectory falls back to the relative fallback name, or to
// "LogFile.Log" when there is no fallback, and an empty folder goes straight to the fallback.
// Backslashes in the folder become slashes.
TEST_F(ErrorLogTest, BuildLogFilePathRules) {
    StartupDirectory = folder.Path();
    std::string out = "stale";
    EXPECT_FALSE(BuildLogFilePath(nullptr, nullptr, nullptr, out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(BuildLogFilePath("Rt61App", "/SYSTEM/ERLOGS/", "Rt61App", out));
    EXPECT_EQ(out, "Rt61App.Log");  // folder missing: fallback, relative
    EXPECT_TRUE(BuildLogFilePath("Rt61App", "/SYSTEM/ERLOGS/", nullptr, out));
    EXPECT_EQ(out, "LogFile.Log");
    EXPECT_TRUE(BuildLogFilePath("Rt61App", "", "Fb", out));
    EXPECT_EQ(out, "Fb.Log");
    std::filesystem::create_directories(folder / "SYSTEM/ERLOGS");
    EXPECT_TRUE(BuildLogFilePath("Rt61App", "/SYSTEM/ERLOGS/", "Rt61App", out));
    EXPECT_EQ(out, folder.Path().string() + "/SYSTEM/ERLOGS/Rt61App.Log");
    EXPECT_TRUE(BuildLogFilePath("Rt61App", "\\SYSTEM\\ERLOGS\\", "Rt61App", out));
    EXPECT_EQ(out, folder.Path().string() + "/SYSTEM/ERLOGS/Rt61App.Log");

    // The three-argument form needs a name. A folder of "/", a missing folder or a null folder all
    // put the log directly in the start-up folder.
    EXPECT_FALSE(BuildLogFilePath(nullptr, "/", out));
    EXPECT_TRUE(BuildLogFilePath("Slotscan_1430", "/", out));
    EXPECT_EQ(out, folder.Path().string() + "/Slotscan_1430.Log");
    EXPECT_TRUE(BuildLogFilePath("Slotscan_1430", "/nope/", out));
    EXPECT_EQ(out, folder.Path().string() + "/Slotscan_1430.Log");
    EXPECT_TRUE(BuildLogFilePath("S", nullptr, out));
    EXPECT_EQ(out, folder.Path().string() + "/S.Log");
}

TEST_F(ErrorLogTest, ProgramStartAndEndBanners) {
    std::filesystem::create_directories(folder / "SYSTEM/ERLOGS");
    ChangeToDirectory(folder.Path());
    ProgramClosing = true;
    // LogProgramStart clears ProgramClosing, takes the current folder as StartupDirectory, and
    // creates both the log and the speaker.
    LogProgramStart(false, "2.04", "Rt61App", "/SYSTEM/ERLOGS/", "Rt61App");
    EXPECT_FALSE(ProgramClosing);
    EXPECT_EQ(std::filesystem::canonical(StartupDirectory), std::filesystem::canonical(folder.Path()));
    ASSERT_TRUE(TheErrorLog);
    ASSERT_TRUE(TheSpeaker);
    EXPECT_NEAR(ErrorLogTimeNow(), SecondsOfYearNow(), 5.0);

    platform::ChangeDirectory("/");
    // LogMessage changes back into the start-up folder before writing, so the relative log path
    // still resolves.
    LogMessage("an event", 5);  // back in the start-up folder first
    EXPECT_EQ(std::filesystem::canonical(platform::CurrentDirectory()), std::filesystem::canonical(folder.Path()));
    // After LogProgramEnd, the log and speaker are gone and later messages are ignored. The file
    // holds the start banner, the version, the event with code 5, and the end banner.
    LogProgramEnd(false);
    EXPECT_FALSE(TheErrorLog);
    EXPECT_FALSE(TheSpeaker);
    LogMessage("after the end", 0);  // no log: nothing, no crash

    auto lines = Lines(folder / "SYSTEM/ERLOGS/Rt61App.Log");
    ASSERT_EQ(lines.size(), 4u);
    const char* texts[] = {"------------------PROGRAM START--------------------", "Program Version 2.04", "an event",
                           "------------------PROGRAM END--------------------"};
    for (size_t i = 0; i < 4; ++i) {
        LogLine m;
        ASSERT_TRUE(ParseLogLine(lines[i], m)) << lines[i];
        EXPECT_EQ(m.text, texts[i]);
    }
    EXPECT_EQ(lines[2].substr(0, 6), "000005");
}

TEST_F(ErrorLogTest, SnifferAndDllForms) {
    ChangeToDirectory(folder.Path());
    // The DLL form takes a window handle, stores it in MainWindowHandle, and writes DLL banners
    // instead of program ones.
    LogProgramStart(true, "2.1430", WindowHandle{42}, "Slotscan_1430", "/");
    EXPECT_EQ(MainWindowHandle.value, 42u);
    LogProgramEnd(true);
    auto lines = Lines(folder / "Slotscan_1430.Log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("  --------------------DLL START----------------------\r\n"), std::string::npos);
    EXPECT_NE(lines[1].find("  DLL Version 2.1430\r\n"), std::string::npos);
    EXPECT_NE(lines[2].find("  --------------------DLL END----------------------\r\n"), std::string::npos);

    // Console form without the sub-folder: fallback name in the start-up folder.
    LogProgramStart(false, "4.11", "Rt60PApp", "/SYSTEM/ERLOGS/", "Rt60PApp");
    LogProgramEnd(false);
    EXPECT_EQ(Lines(folder / "Rt60PApp.Log").size(), 3u);
}

struct Box {
    std::string text, caption;
    BoxIcon icon;
};

// Boxes and tones go to recorders instead of the screen and sound device.
TEST_F(ErrorLogTest, ErrorAndInfoBoxesAndSourceLines) {
    std::vector<Box> boxes;
    SetMessageBoxSink([&](const std::string& t, const std::string& c, BoxIcon i) { boxes.push_back({t, c, i}); });
    std::vector<std::pair<unsigned, unsigned>> tones;
    platform::SetToneRecorder([&](unsigned f, unsigned d) { tones.emplace_back(f, d); });

    ChangeToDirectory(folder.Path());
    // Without a log, LogInfo writes no line and shows no box, while LogInfoLine still shows its
    // box with CR LF added to the text.
    LogInfo("no log yet", 0, true);    // neither line nor box without a log
    LogInfoLine("line box", 0, true);  // the box comes whether or not a log exists
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "line box\r\n");
    EXPECT_EQ(boxes[0].caption, "INFO");

    LogProgramStart(false, "2.04", "Rt61App", "", "Rt61App");
    tones.clear();
    LogErrorMessage("device failed", 255, true);
    LogInfo("info", 0, true);
    LogInfo("quiet", 0, false);
    LogWithSource("/src/dev/ProgRt61Unit.cpp", 123, "ApplySetup", "SetRt61Setup failed", 255);
    LogInfoLine("spaced", 0, false);
    LogProgramEnd(false);

    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].caption, "ERROR");
    EXPECT_EQ(boxes[1].icon, BoxIcon::Error);
    EXPECT_EQ(boxes[2].caption, "INFO");
    EXPECT_EQ(boxes[2].icon, BoxIcon::Information);
    // After start, the recorded tones must be exactly this five-step sequence. A false last
    // argument writes the line without a box.
    const std::vector<std::pair<unsigned, unsigned>> alarm = {{100, 50}, {250, 10}, {0, 100}, {100, 50}, {250, 10}};
    EXPECT_EQ(tones, alarm);

    std::string all = ReadFile(folder / "Rt61App.Log");
    EXPECT_NE(all.find("000255  "), std::string::npos);
    EXPECT_NE(all.find("  device failed\r\n"), std::string::npos);
    EXPECT_NE(all.find("  quiet\r\n"), std::string::npos);
    // The source form keeps only the file's base name, with line and function, in brackets before
    // the text. LogInfoLine adds an empty line after its text.
    EXPECT_NE(all.find("  [ProgRt61Unit.cpp:123 ApplySetup()] SetRt61Setup failed\r\n"), std::string::npos);
    EXPECT_NE(all.find("  spaced\r\n\r\n"), std::string::npos);
    EXPECT_EQ(all.find("no log yet"), std::string::npos);
}

// Each of the 8000 lines has its own text, so the set size matching the line count, start and end
// lines included, shows that none was lost or written twice.
TEST_F(ErrorLogTest, FourThreadsLoseNoLine) {
    ChangeToDirectory(folder.Path());
    LogProgramStart(false, "2.04", "Rt61App", "", "Rt61App");
    constexpr int kThreads = 4, kPerThread = 2000;
    std::vector<std::thread> writers;
    std::atomic<bool> stop{false};
    // Read at the pace of the console's timer thread. A reader spinning on the clock holds
    // its guard most of the time; preempted there on a loaded machine, it keeps a writer
    // from the clock past the log's 100 ms, and the line is dropped as the log's rules say.
    std::thread clockReader([&] {
        while (!stop) {
            EXPECT_GT(ErrorLogTimeNow(), 0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                LogMessage("thread " + std::to_string(t) + " line " + std::to_string(i), t);
        });
    for (auto& w : writers) w.join();
    stop = true;
    clockReader.join();
    LogProgramEnd(false);
    auto lines = Lines(folder / "Rt61App.Log");
    ASSERT_EQ(lines.size(), 3u + kThreads * kPerThread);
    std::set<std::string> seen;
    for (const auto& l : lines) {
        LogLine m;
        ASSERT_TRUE(ParseLogLine(l, m)) << l;
        seen.insert(m.text);
    }
    EXPECT_EQ(seen.size(), lines.size());
}

}  // namespace
