#pragma once
// A real X display for one test: its own Xvfb on a free display number with openbox (a
// reparenting window manager), the suite's programs started on it as processes in
// temporary start-up folders, their windows found by process and driven from outside.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/Consoles.h"
#include "testsupport/Files.h"

namespace desktop {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Window {
    std::string id;  // X window id of the client, as xdotool prints it
    std::string title;
    Rect client;  // inside the frame, in screen coordinates
    Rect frame;   // with the window manager's decorations (_NET_FRAME_EXTENTS)
};

// The result of a helper command run to its end.
struct Output {
    int status = -1;
    std::string out, err;
};

class XDesktop {
public:
    // Starts Xvfb (width x height, `dpi`) and openbox and waits until both answer.
    XDesktop(int width = 1280, int height = 1024, int dpi = 96);
    ~XDesktop();  // stops both
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Problem() const { return problem_; }
    const std::string& Display() const { return display_; }  // ":N"

    // Runs a helper (xdotool, xprop, import ...) on this display to its end.
    Output Run(const std::string& program, const std::vector<std::string>& arguments) const;

    // The mapped top-level windows of a process, once at least `count` are there.
    std::vector<Window> WindowsOf(int pid, std::size_t count = 1,
                                  std::chrono::seconds limit = std::chrono::seconds(30)) const;
    // The first window of a process whose title contains `text`.
    std::optional<Window> WaitForWindow(int pid, const std::string& text,
                                        std::chrono::seconds limit = std::chrono::seconds(30)) const;
    std::optional<Window> Describe(const std::string& id) const;

    void Click(const Window& w, int clientX, int clientY, int button = 1) const;
    void Key(const Window& w, const std::string& keys) const;
    // The whole screen as PNG.
    bool Screenshot(const std::filesystem::path& png) const;
    // Ends the X server at once, as a crash would: its clients lose their connection.
    void KillServer();

private:
    testsupport::TempFolder home_{"xdesktop"};
    testsupport::ChildProcess server_;
    testsupport::ChildProcess manager_;
    std::string display_;
    bool ready_ = false;
    std::string problem_;
};

// One of the suite's programs, started in a fresh start-up folder on a display.
struct ProgramSpec {
    std::string program;                  // file name in the bin folder
    std::vector<std::string> companions;  // files copied from the bin folder beside it
};

// A console with its card library beside it.
inline ProgramSpec ConsoleSpec(const testsupport::ConsoleFiles& console) {
    return {console.program, {console.library}};
}

class Program {
public:
    explicit Program(const ProgramSpec& spec, std::vector<std::string> arguments = {});
    const std::filesystem::path& Folder() const { return folder_.Path(); }
    std::filesystem::path File(const std::string& name) const { return folder_ / name; }
    // Starts it on `desk` (or with no display at all when `desk` is null).
    bool Start(const XDesktop* desk, std::vector<std::pair<std::string, std::string>> extraEnvironment = {});
    testsupport::ChildProcess& Process() { return child_; }
    int Pid() const { return child_.Pid(); }
    // SIGTERM, then its end within `limit` (nothing: still running, then killed).
    std::optional<testsupport::ChildEnd> Terminate(std::chrono::seconds limit = std::chrono::seconds(20));
    void KeepFolder() { folder_.Keep(); }

private:
    ProgramSpec spec_;
    std::vector<std::string> arguments_;
    testsupport::TempFolder folder_;
    testsupport::ChildProcess child_;
};

// The value of `key` in `[section]` of a settings file's text; empty when missing.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key);

// File > the `entry`-th item (0: Save) of a main window with a menu bar, by keys once
// the menu is open.
void FileMenuEntry(const XDesktop& desk, const Window& main, int entry);

// Where a failed test leaves its screenshots: <build>/desktop-artifacts/<test name>/.
std::filesystem::path ArtifactFolder();

}  // namespace desktop
