// Library globals, program banners and the log entry points.
#include "inhouse/QelWinSpeakerUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <shared_mutex>

#include "QelInternal.h"
#include "platform/Files.h"

// Read by both log path builders and by ReturnToStartupFolder before every line; LogProgramStart
// sets it.
std::string StartupDirectory;
std::atomic<bool> ProgramClosing{false};
inhouse::ScreenSizeType ScreenSize;
inhouse::WindowHandle MainWindowHandle;
std::unique_ptr<qelerrorlog> TheErrorLog;

namespace {

using inhouse::BoxIcon;
using inhouse::MessageBoxSink;
using inhouse::ShowMessageBox;
using inhouse::WindowHandle;

// Guards TheErrorLog's creation and destruction against lines written by other threads.
std::shared_mutex& LogLifecycle() {
    // Taken shared to write lines and read the log clock, and exclusive to swap or drop
    // TheErrorLog and the folder handle.
    static std::shared_mutex m;
    return m;
}

std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}
// Read and replaced only under HookMutex.
MessageBoxSink& BoxSink() {
    static MessageBoxSink sink;
    return sink;
}

const char* StartBanner(bool isDll) {
    return isDll ? "--------------------DLL START----------------------"
                 : "------------------PROGRAM START--------------------";
}

// An open handle on the start-up folder: returning to it before every line is then a
// cheap fchdir instead of a path walk.  Valid while its path equals StartupDirectory.
struct StartupFolder {
    std::string path;
    // The fd is -1 when no handle is open; ReturnToStartupFolder then walks the path instead.
    int fd = -1;
};
StartupFolder g_startupFolder;  // guarded by LogLifecycle

void ForgetStartupFolder() {
    if (g_startupFolder.fd >= 0) ::close(g_startupFolder.fd);
    g_startupFolder = StartupFolder{};
}

// The new log is built before the lock is taken and the old one is closed after it is released, so
// other threads wait only for the pointer swap.
void OpenLog(const std::string& path) {
    auto log = std::make_unique<qelerrorlog>(path.c_str());
    std::unique_ptr<qelerrorlog> old;
    {
        std::unique_lock<std::shared_mutex> lock(LogLifecycle());
        old = std::move(TheErrorLog);
        TheErrorLog = std::move(log);
        ForgetStartupFolder();
        // If open fails the fd stays -1 and each line falls back to ChangeToDirectory.
        g_startupFolder.fd = ::open(StartupDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        g_startupFolder.path = StartupDirectory;
    }
    if (old) old->CloseFile();
}

// Caller holds LogLifecycle (shared or exclusive).
void ReturnToStartupFolder() {
    // The path check catches a StartupDirectory changed after the handle was opened. fchdir
    // changes the current folder of the whole process.
    if (g_startupFolder.fd >= 0 && g_startupFolder.path == StartupDirectory && ::fchdir(g_startupFolder.fd) == 0)
        return;
    ChangeToDirectory(StartupDirectory);
}

// The port's folders use "/"; a caller's Windows-style sub-folder means the same place.
std::string ForwardSlashes(const char* text) {
    // A null sub-folder becomes empty; "\SYSTEM\ERLOGS\" becomes "/SYSTEM/ERLOGS/".
    std::string s = text ? text : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

void WriteBanners(bool isDll, const std::string& version) {
    LogMessage(StartBanner(isDll), 0);
    LogMessage((isDll ? "DLL Version " : "Program Version ") + version, 0);
}

}  // namespace

namespace inhouse::detail {
bool WriteToErrorLog(const std::string& text, int32_t code) {
    // Unlike LogMessage, this does not return to the start-up folder first.
    std::shared_lock<std::shared_mutex> lock(LogLifecycle());
    if (!TheErrorLog) return false;
    TheErrorLog->WriteLine(text, code);
    return true;
}
}  // namespace inhouse::detail

namespace inhouse {

void SetMessageBoxSink(MessageBoxSink sink) {
    std::lock_guard<std::mutex> lock(HookMutex());
    BoxSink() = std::move(sink);
}

void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
    // The sink is copied under the lock and called outside it, so HookMutex is not held while a
    // box is shown.
    MessageBoxSink sink;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        sink = BoxSink();
    }
    if (sink) sink(text, caption, icon);
}

}  // namespace inhouse

bool BuildLogFilePath(const char* name, const char* subDirectory, const char* fallback, std::string& out) {
    out.clear();
    // This fails only when all three names are null. A null name with an existing folder gives
    // folder + ".Log".
    if (!name && !subDirectory && !fallback) return false;
    std::string fallbackName = fallback ? fallback : "LogFile";
    std::string sub = ForwardSlashes(subDirectory);
    if (!sub.empty()) {
        // The sub-folder is appended with no separator: StartupDirectory /opt/app, sub
        // /SYSTEM/ERLOGS/ and name Rt61App give /opt/app/SYSTEM/ERLOGS/Rt61App.Log. If that folder
        // is missing, the fallback Rt61App gives Rt61App.Log in the current folder.
        std::string folder = StartupDirectory + sub;
        if (DirectoryExists(folder))
            out = folder + (name ? name : "") + ".Log";
        else
            out = fallbackName + ".Log";
    } else {
        out = fallbackName + ".Log";
    }
    return true;
}

bool BuildLogFilePath(const char* name, const char* subDirectory, std::string& out) {
    out.clear();
    if (!name) return false;
    std::string sub = ForwardSlashes(subDirectory);
    // A null or missing sub-folder both give StartupDirectory + "/". With sub "/" the folder is
    // StartupDirectory + "/" either way.
    if (subDirectory && DirectoryExists(StartupDirectory + sub))
        out = StartupDirectory + sub;
    else
        out = StartupDirectory + "/";
    out += name;
    out += ".Log";
    return true;
}

void LogProgramStart(bool isDll, const std::string& version, const char* logName, const char* logSubDirectory,
                     const char* fallbackName) {
    MainWindowHandle = WindowHandle{};
    // StartupDirectory is set before BuildLogFilePath and OpenLog, which both read it.
    StartupDirectory = platform::CurrentDirectory();
    std::string path;
    if (BuildLogFilePath(logName, logSubDirectory, fallbackName, path)) OpenLog(path);
    // The banners go through LogMessage, so they are dropped when no log was opened.
    WriteBanners(isDll, version);
    inhouse::detail::CreateSpeaker();
    ProgramClosing = false;
}

void LogProgramStart(bool isDll, const std::string& version, WindowHandle mainWindow, const char* logName,
                     const char* logSubDirectory) {
    MainWindowHandle = mainWindow;
    StartupDirectory = platform::CurrentDirectory();
    ProgramClosing = false;
    std::string path;
    if (BuildLogFilePath(logName, logSubDirectory, path)) OpenLog(path);
    WriteBanners(isDll, version);
    inhouse::detail::CreateSpeaker();
}

void LogMessage(const char* text, int32_t code) { LogMessage(std::string(text ? text : ""), code); }

void LogMessage(const std::string& text, int32_t code) {
    std::shared_lock<std::shared_mutex> lock(LogLifecycle());
    // Each line first returns the process to the start-up folder, under the shared lock so the
    // folder handle cannot be closed meanwhile.
    ReturnToStartupFolder();
    if (TheErrorLog) TheErrorLog->WriteLine(text, code);
}

void LogErrorMessage(const std::string& text, int32_t code, bool showBox) {
    // The alarm comes before the line, and the box after it.
    SpeakerAlarm();
    LogMessage(text, code);
    if (showBox) ShowMessageBox(text, "ERROR", BoxIcon::Error);
}

void LogProgramEnd(bool isDll) {
    const char* banner = isDll ? "--------------------DLL END----------------------"
                               : "------------------PROGRAM END--------------------";
    // The speaker is destroyed first. The end banner is written while the log still exists; then
    // the log is taken under the exclusive lock and closed outside it.
    inhouse::detail::DestroySpeaker();
    LogMessage(banner, 0);
    std::unique_ptr<qelerrorlog> log;
    {
        std::unique_lock<std::shared_mutex> lock(LogLifecycle());
        log = std::move(TheErrorLog);
        ForgetStartupFolder();
    }
    if (log) log->CloseFile();
}

double ErrorLogTimeNow() {
    {
        std::shared_lock<std::shared_mutex> lock(LogLifecycle());
        // This may give -1 when the log clock is busy. The lock is released before falling back to
        // SecondsOfYearNow.
        if (TheErrorLog) return TheErrorLog->TimeNow();
    }
    return SecondsOfYearNow();
}
