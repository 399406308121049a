/*
 * Runs a private Xvfb and openbox for one test, then drives programs on that display through
 * command-line X helpers started with DISPLAY set to it. Everything learned about windows comes
 * from parsing those helpers' text output: WindowsOf lists a process's visible framed windows,
 * Describe measures each one, and WaitUntil polling retries until the expected windows appear.
 * Program copies a binary and its companions into its own temporary folder and starts it with a
 * trimmed environment pointing at the display. Calls are only useful once the constructor has left
 * Ready() true, since display_ is empty until then.
 */
#include "desktop/XDesktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

namespace desktop {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Checks done every 50 ms until it holds or limit passes; at the deadline it asks once more, so a
// condition met during the last sleep still counts, and a zero limit checks twice without
// sleeping.
template <typename F>
bool WaitUntil(F done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Reads the integer right after the first occurrence of name; a missing name or non-numeric text
// gives 0. E.g. "Width: 640" with "Width:" gives atoi(" 640") = 640.
int Field(const std::string& text, const std::string& name) {
    const auto at = text.find(name);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + name.size());
}

}  // namespace

XDesktop::XDesktop(int width, int height, int dpi) {
    testsupport::ChildOptions xvfb;
    xvfb.program = "/usr/bin/Xvfb";
    // The server picks a free display number itself and writes it to our stdout.
    xvfb.arguments = {"-displayfd",
                      "1",
                      "-screen",
                      "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24",
                      "-dpi",
                      std::to_string(dpi),
                      "-nolisten",
                      "tcp",
                      "-noreset"};
    // With -noreset the server keeps running when its last client disconnects, so one program
    // ending does not reset the display for the next.
    if (!server_.Start(xvfb)) {
        problem_ = server_.Error();
        return;
    }
    // The wait also ends when Xvfb exits; if it wrote nothing, the number below comes out empty
    // and that case is reported.
    if (!WaitUntil([&] { return server_.Stdout().find('\n') != std::string::npos || !server_.Running(); }, 20s)) {
        problem_ = "Xvfb named no display: " + server_.Stderr();
        return;
    }
    // The display number is the text before the first newline, e.g. "99\n" gives ":99".
    const std::string number = server_.Stdout().substr(0, server_.Stdout().find('\n'));
    if (number.empty()) {
        problem_ = "Xvfb ended: " + server_.Stderr();
        return;
    }
    display_ = ":" + number;

    testsupport::ChildOptions wm;
    wm.program = "/usr/bin/openbox";
    wm.arguments = {"--sm-disable"};
    // openbox gets the temporary home and a config folder under it, so it reads no configuration
    // from the user's own home.
    wm.folder = home_.Path();
    wm.setEnvironment = {
        {"DISPLAY", display_}, {"HOME", home_.Path().string()}, {"XDG_CONFIG_HOME", (home_ / "config").string()}};
    if (!manager_.Start(wm)) {
        problem_ = manager_.Error();
        return;
    }
    // Ready once it has announced itself on the root window.
    if (!WaitUntil(
            [&] {
                // xprop prints "window id" only once the window manager has set this property on
                // the root window.
                return Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos;
            },
            20s)) {
        problem_ = "openbox did not start: " + manager_.Stderr();
        return;
    }
    // Set only here, after both processes answer; each early return instead leaves problem_ saying
    // why.
    ready_ = true;
}

// The window manager stops before the server, each with SIGTERM and a 5 s grace before it is
// killed.
XDesktop::~XDesktop() {
    manager_.Signal(SIGTERM);
    if (!manager_.Wait(5s)) manager_.Kill();
    server_.Signal(SIGTERM);
    if (!server_.Wait(5s)) server_.Kill();
}

// Runs /usr/bin/<program> with DISPLAY set to this server and waits up to 30 s; status stays -1
// when it cannot start or Wait gives no end, while out and err still hold what it wrote.
Output XDesktop::Run(const std::string& program, const std::vector<std::string>& arguments) const {
    testsupport::ChildProcess child;
    testsupport::ChildOptions options;
    options.program = fs::path("/usr/bin") / program;
    options.arguments = arguments;
    options.setEnvironment = {{"DISPLAY", display_}};
    Output result;
    if (!child.Start(options)) {
        result.err = child.Error();
        return result;
    }
    const auto end = child.Wait(30s);
    result.status = end ? end->Status() : -1;
    result.out = child.Stdout();
    result.err = child.Stderr();
    return result;
}

// Returns nullopt only when xwininfo fails, e.g. for a window already gone; a window without
// _NET_FRAME_EXTENTS keeps all extents 0, so its frame equals its client rectangle.
std::optional<Window> XDesktop::Describe(const std::string& id) const {
    const Output info = Run("xwininfo", {"-id", id});
    if (info.status != 0) return std::nullopt;
    Window w;
    w.id = id;
    w.client = {Field(info.out, "Absolute upper-left X:"), Field(info.out, "Absolute upper-left Y:"),
                Field(info.out, "Width:"), Field(info.out, "Height:")};
    std::string name = Run("xdotool", {"getwindowname", id}).out;
    while (!name.empty() && name.back() == '\n') name.pop_back();
    w.title = name;
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const std::string extents = Run("xprop", {"-id", id, "_NET_FRAME_EXTENTS"}).out;
    int l = 0, r = 0, t = 0, b = 0;
    const auto eq = extents.find('=');
    if (eq != std::string::npos) std::sscanf(extents.c_str() + eq + 1, " %d , %d , %d , %d", &l, &r, &t, &b);
    // E.g. client at (100, 50), 640x480, with extents 1, 1, 20, 1 gives frame (99, 30, 642, 501).
    w.frame = {w.client.x - l, w.client.y - t, w.client.width + l + r, w.client.height + t + b};
    return w;
}

// Rebuilds the list on each poll, dropping 1-pixel windows and unframed ones; at the deadline it
// returns whatever it found, possibly fewer than count, so callers must check the size.
std::vector<Window> XDesktop::WindowsOf(int pid, std::size_t count, std::chrono::seconds limit) const {
    std::vector<Window> found;
    WaitUntil(
        [&] {
            found.clear();
            std::istringstream ids(Run("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}).out);
            for (std::string id; std::getline(ids, id);)
                if (auto w = Describe(id); w && w->client.width > 1 && w->frame.width > w->client.width)
                    found.push_back(*w);  // framed: a real top-level window, not a helper
            return found.size() >= count;
        },
        limit);
    return found;
}

// Each poll takes one WindowsOf snapshot with a zero limit and keeps the first window whose title
// contains text; nullopt if none appears within limit.
std::optional<Window> XDesktop::WaitForWindow(int pid, const std::string& text, std::chrono::seconds limit) const {
    std::optional<Window> hit;
    WaitUntil(
        [&] {
            for (const Window& w : WindowsOf(pid, 1, 0s))
                if (w.title.find(text) != std::string::npos) {
                    hit = w;
                    return true;
                }
            return false;
        },
        limit);
    return hit;
}

// The offset is the client origin recorded when the window was described, so a window moved since
// then gets the click elsewhere; --sync waits for the pointer before clicking.
void XDesktop::Click(const Window& w, int clientX, int clientY, int button) const {
    Run("xdotool", {"mousemove", "--sync", std::to_string(w.client.x + clientX), std::to_string(w.client.y + clientY),
                    "click", std::to_string(button)});
}

// windowactivate --sync waits until the window is active so the keys reach it; --clearmodifiers
// releases held modifiers for the duration of the keys.
void XDesktop::Key(const Window& w, const std::string& keys) const {
    Run("xdotool", {"windowactivate", "--sync", w.id, "key", "--clearmodifiers", keys});
}

bool XDesktop::Screenshot(const fs::path& png) const {
    // The destination folder is created first, so a new artifact folder can be written into
    // directly.
    fs::create_directories(png.parent_path());
    return Run("import", {"-window", "root", png.string()}).status == 0;
}

// Each companion comes from the bin folder when present there, else from the path as given, and
// lands under its file name; copy_file throws if a source is missing or the target already exists.
Program::Program(const ProgramSpec& spec, std::vector<std::string> arguments)
    : spec_(spec), arguments_(std::move(arguments)), folder_("desktop-" + spec.program) {
    const fs::path bin = SUITE_BIN_DIR;
    fs::copy_file(bin / spec.program, folder_ / spec.program);
    for (const auto& c : spec.companions)
        fs::copy_file(fs::exists(bin / c) ? bin / c : fs::path(c), folder_ / fs::path(c).filename());
    fs::create_directories(folder_ / "run");
    // Owner-only access (0700), as the XDG base directory rules require of XDG_RUNTIME_DIR, which
    // Start points here.
    fs::permissions(folder_ / "run", fs::perms::owner_all, fs::perm_options::replace);
}

bool Program::Start(const XDesktop* desk, std::vector<std::pair<std::string, std::string>> extraEnvironment) {
    testsupport::ChildOptions options;
    options.program = folder_ / spec_.program;
    options.arguments = arguments_;
    options.folder = folder_.Path();
    // Real dialogs, the real platform, our own instance lock and no user settings.
    options.unsetEnvironment = {"QT_QPA_PLATFORM", "SUITE_AUTO_DIALOGS", "SUITE_DIALOG_LOG", "WAYLAND_DISPLAY",
                                "DISPLAY"};
    // HOME and the runtime directory are the program's own folder; DISPLAY comes back only with a
    // desk, and extra variables are appended after these.
    options.setEnvironment = {{"XDG_RUNTIME_DIR", (folder_ / "run").string()}, {"HOME", folder_.Path().string()}};
    if (desk) options.setEnvironment.emplace_back("DISPLAY", desk->Display());
    for (auto& e : extraEnvironment) options.setEnvironment.push_back(std::move(e));
    return child_.Start(options);
}

std::optional<testsupport::ChildEnd> Program::Terminate(std::chrono::seconds limit) {
    child_.Signal(SIGTERM);
    auto end = child_.Wait(limit);
    if (!end) child_.Kill();
    return end;
}

// Searches only from the first "[section]" to the next line starting with "["; the key must begin
// a line and the value stops before CR or LF. E.g. "[Simulator]\r\nCards=2\r\n" with Cards gives
// "2".
std::string IniValue(const std::string& text, const std::string& section, const std::string& key) {
    const auto s = text.find("[" + section + "]");
    if (s == std::string::npos) return {};
    const auto next = text.find("\n[", s);
    const std::string body = text.substr(s, next == std::string::npos ? std::string::npos : next - s);
    std::smatch m;
    if (std::regex_search(body, m, std::regex("\n" + key + "=([^\r\n]*)"))) return m[1];
    return {};
}

void XDesktop::KillServer() {
    // Kills without waiting for the server to end; ready_ is false from then on.
    server_.Kill();
    ready_ = false;
}

// Clicks at (16, 8) on the menu bar, waits 400 ms for the menu, then sends entry+1 Down presses
// and Return in one xdotool call, e.g. entry 0 sends "key Down Return"; unlike Key, no window is
// activated first.
void FileMenuEntry(const XDesktop& desk, const Window& main, int entry) {
    desk.Click(main, 16, 8);
    std::this_thread::sleep_for(400ms);
    std::vector<std::string> keys(std::size_t(entry + 1), "Down");
    keys.insert(keys.begin(), "key");
    keys.push_back("Return");
    desk.Run("xdotool", keys);
}

fs::path ArtifactFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The name is suite.test, or "run" outside a running test; '/' from parameterized names
    // becomes '_' so it stays one path component.
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "run";
    for (char& c : name)
        if (c == '/') c = '_';
    return fs::path(SUITE_DESKTOP_ARTIFACTS) / name;
}

}  // namespace desktop
