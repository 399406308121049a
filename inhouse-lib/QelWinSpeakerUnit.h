#pragma once
// The program's error log and banners, library globals, speaker sounds, file helpers,
// process utilities and the standard-string formatters.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "inhouse/FairGate.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelTimersUnit.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace platform {
class NamedMutex;
}

namespace inhouse {

// ---- Message boxes ---------------------------------------------------------------
// The library has no GUI: the program installs a sink that shows the box.  Without a
// sink no box appears.
enum class BoxIcon { Information, Error, Warning };
using MessageBoxSink = std::function<void(const std::string& text, const std::string& caption, BoxIcon)>;
void SetMessageBoxSink(MessageBoxSink sink);
void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon);

// ---- Error log -------------------------------------------------------------------
using ErrorLogObserver = std::function<void(const std::string& line)>;

inline constexpr std::size_t kErrorLogPathLimit = 255;    // characters of a log path
inline constexpr std::size_t kErrorLogLineLimit = 16383;  // characters of one line with CR LF

}  // namespace inhouse

class qelerrorlog final : private inhouse::FairGate::Turn {
public:
    // No name: "ErrorLog.Log".  The file is created empty at once.  A path over 255
    // characters is refused: nothing is created and every line is dropped.  Only a regular
    // file is used (never a link, FIFO or device at the name); a log that cannot be opened
    // is said on stderr with the reason.  The null device is taken as it is (a caller that
    // keeps the lines through the observer names it).  A log left at the name is first kept
    // as <name>.1 (one generation, its mode kept; the new log takes the same mode).
    explicit qelerrorlog(const char* fileName = nullptr, inhouse::ErrorLogObserver observer = {});
    ~qelerrorlog();  // LogProgramEnd closes the file first; a file still open is closed here
    qelerrorlog(const qelerrorlog&) = delete;
    qelerrorlog& operator=(const qelerrorlog&) = delete;

    // One line "%06d  DDD:HH:MM:SS.ssssss  text[remark]\r\n"; dropped when the mutex is
    // not had within 100 ms or the file cannot be opened.  A line over the limit is cut
    // (the CR LF is kept).
    void WriteLine(const std::string& text, int32_t code);
    void CloseFile();

    double TimeNow();                              // the log clock's reading (-1 when busy)
    Ctimerclass* Clock() { return clock_.get(); }  // replaced when it fails: do not keep
    const std::string& Path() const { return path_; }
    const std::string& MutexName() const;
    bool PathRefused() const { return pathRefused_; }
    std::string LastLine() const;  // the last assembled line (with CR LF)

private:
    // A turn of the gate holds the named mutex; the whole wait is 100 ms.
    bool Begin(std::chrono::milliseconds left) override;
    void End() override;
    int OpenLog();  // emptied regular file, or -1 (said once on stderr)
    // Under a turn: assembles and writes one line; the line too when `observed` is given.
    bool WriteInTurn(const std::string& text, int32_t code, std::string* observed);

    inhouse::FairGate gate_;
    std::unique_ptr<platform::NamedMutex> mutex_;
    std::mutex clockGuard_;  // the clock is read by ErrorLogTimeNow on other threads
    std::unique_ptr<Ctimerclass> clock_;
    inhouse::ErrorLogObserver observer_;
    uint8_t observerSet_ = 0;
    int fd_ = -1;
    char lastByte_ = '\n';  // of what reached the file: not a line end after a cut line
    bool openFailureSaid_ = false;
    std::string path_;
    unsigned mode_ = 0644;  // of the log this run replaced, kept by the new one
    bool pathRefused_ = false;
    std::string line_;
};

// ---- Library globals -------------------------------------------------------------
namespace inhouse {

struct ScreenSizeType {
    int32_t width = 0;
    int32_t height = 0;
};
struct WindowHandle {
    std::uintptr_t value = 0;
};

}  // namespace inhouse

extern std::string StartupDirectory;            // current folder at LogProgramStart
extern std::atomic<bool> ProgramClosing;        // raised once at exit; timers and threads poll it
extern inhouse::ScreenSizeType ScreenSize;      // desktop size, stored when a form is kept on it
extern inhouse::WindowHandle MainWindowHandle;  // stored only; nothing reads it
extern std::unique_ptr<qelerrorlog> TheErrorLog;
class qelspeakerclass;
extern std::unique_ptr<qelspeakerclass> TheSpeaker;

// Console rule: folder StartupDirectory + subDirectory when it exists, else fallback
// (default "LogFile") + ".Log" relative to the current folder.
bool BuildLogFilePath(const char* name, const char* subDirectory, const char* fallback, std::string& out);
// Sniffer rule: StartupDirectory + subDirectory when it exists, else StartupDirectory + "/".
bool BuildLogFilePath(const char* name, const char* subDirectory, std::string& out);

// Console form: e.g. (false, "2.04", "Rt61App", "/SYSTEM/ERLOGS/", "Rt61App").
void LogProgramStart(bool isDll, const std::string& version, const char* logName, const char* logSubDirectory,
                     const char* fallbackName);
// Sniffer form: e.g. (false, "2.1430", handle, "Slotscan_1430", "/").
void LogProgramStart(bool isDll, const std::string& version, inhouse::WindowHandle mainWindow, const char* logName,
                     const char* logSubDirectory);
void LogMessage(const char* text, int32_t code);
void LogMessage(const std::string& text, int32_t code);
// Alarm, the line, and the "ERROR" box when showBox is set.
void LogErrorMessage(const std::string& text, int32_t code, bool showBox);
void LogProgramEnd(bool isDll);
// The log clock's time of year (SecondsOfYearNow when there is no log).
double ErrorLogTimeNow();

// ---- Standard-string formatters --------------------------------------------------
// "%<width-decimals>.<decimals>f" with every blank removed; "INVALID" on failure.
std::string FormatFixedCompact(double value, int width, int decimals);
std::string FormatTimeOfYear(double secondsOfYear);       // "%03d:%02d:%02d:%06.3f" or "XXX:XX:XX:XX.XXX"
std::string FormatTimeOfYearMicro(double secondsOfYear);  // "%03d:%02d:%02d:%09.6f" or "XXX:XX:XX:XX.XXXXXX"

// ---- Speaker ---------------------------------------------------------------------
class qelspeakerclass {
public:
    qelspeakerclass();
    ~qelspeakerclass();
    qelspeakerclass(const qelspeakerclass&) = delete;
    qelspeakerclass& operator=(const qelspeakerclass&) = delete;

    void Tone(unsigned frequencyHz, unsigned durationMs);  // below 37 Hz plays as 37 Hz
    void TwoTone();                                        // 800 Hz 50 ms, 700 Hz 50 ms
    void Buzz();                                           // 100 Hz 50 ms, 250 Hz 10 ms
    void Alarm();                                          // buzz, 100 ms pause, buzz
    void Chime();                                          // 880, 1320, 1760, 2200 Hz, 100 ms each
    void Click();                                          // 1 Hz for 1 ms (plays as 37 Hz)
};

// Create TheSpeaker on first use; callable from any thread.
void SpeakerTwoTone();
void SpeakerAlarm();
void SpeakerChime();
void SpeakerTick();

// ---- File helpers ----------------------------------------------------------------
bool FileExists(const std::string& path);  // a file or a folder
bool DirectoryExists(const std::string& path);
// Both through platform::ReplaceFileSafely: the target is replaced whole or not at all.
// A missing or unreadable source does nothing.
platform::ReplaceResult CopyFileBytes(const std::string& source, const std::string& target);
// path + ".BAK", replacing an older one, with the source's mode; ok when path is missing.
platform::ReplaceResult BackupFile(const std::string& path);
bool ChangeToDirectory(const std::string& path);
std::string FileBaseName(const std::string& path);  // no folder, no extension

// ---- Process utilities -----------------------------------------------------------
namespace inhouse {
using ChildProgram = platform::ChildProcess;
}  // namespace inhouse
// Logs "SETTING PRIORITY OF APPLICATION TO ..." (0) or "COULD NOT SET ..." (1).
void SetProcessPriority(bool high, bool realtime);
// Starts the program with an argument vector (never a shell); idle priority when
// lowPriority.  On success the child goes into `holder`.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool lowPriority,
                inhouse::ChildProgram& holder);
// The command line as one argument (none when empty): a log viewer given a log path.
bool RunProgram(const std::string& program, const std::string& commandLine, bool lowPriority,
                inhouse::ChildProgram& holder);
void KillProgram(inhouse::ChildProgram& holder);  // ends the child and empties the holder
