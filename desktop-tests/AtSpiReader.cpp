/*
 * Starts a private D-Bus session daemon on a socket inside its own temporary folder, then the
 * AT-SPI bus launcher on that session, and keeps running the Python tree reader until it finds the
 * registry; Ready and Problem report how that went. Once the reader is ready, Tree runs the same
 * script for one process and parses its tab-separated output into nodes. Texts picks one window's
 * showing subtree out of the whole tree, and ValueAfter finds the text that follows a caption in
 * that list.
 */
#include "desktop/AtSpiReader.h"

#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

namespace desktop {
namespace {

using namespace std::chrono_literals;

// Empty fields are kept. getline drops a trailing empty field, so it is added back: "a\tb\t" gives
// {"a", "b", ""}. An empty line gives no fields.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

}  // namespace

AtSpiReader::AtSpiReader(const XDesktop& desk) : desk_(desk) {
    const std::filesystem::path socket = folder_.Path() / "bus";
    sessionAddress_ = "unix:path=" + socket.string();
    testsupport::ChildOptions session;
    session.program = "/usr/bin/dbus-daemon";
    session.arguments = {"--session", "--nofork", "--address=" + sessionAddress_};
    if (!session_.Start(session)) {
        problem_ = "dbus-daemon did not start: " + session_.Error();
        return;
    }
    // Waits up to 100 × 50 ms, 5 s in all, for the daemon's socket to appear. If it never does,
    // the launcher is still started and the readiness probe below records the failure.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(50ms);
    testsupport::ChildOptions launcher;
    launcher.program = "/usr/libexec/at-spi-bus-launcher";
    launcher.arguments = {"--launch-immediately"};
    launcher.setEnvironment = {{"DBUS_SESSION_BUS_ADDRESS", sessionAddress_},
                               {"DISPLAY", desk.Display()},
                               {"HOME", folder_.Path().string()},
                               {"XDG_RUNTIME_DIR", folder_.Path().string()}};
    if (!launcher_.Start(launcher)) {
        problem_ = "at-spi-bus-launcher did not start: " + launcher_.Error();
        return;
    }
    // Ready once the reader finds the registry: an empty desktop answers with status 2.
    for (int i = 0; i < 100; ++i) {
        // At most 100 probes, each allowed 10 s to finish, with 100 ms between them.
        testsupport::ChildProcess probe;
        testsupport::ChildOptions options;
        options.program = "/usr/bin/python3";
        options.arguments = {std::string(SUITE_SOURCE_DIR) + "/desktop-tests/atspi-tree.py", "0", "0"};
        options.setEnvironment = {{"DBUS_SESSION_BUS_ADDRESS", sessionAddress_}, {"DISPLAY", desk.Display()}};
        if (probe.Start(options))
            if (const auto end = probe.Wait(10s); end && (end->Status() == 0 || end->Status() == 2)) {
                ready_ = true;
                return;
            }
        std::this_thread::sleep_for(100ms);
    }
    problem_ = "no accessibility bus: " + launcher_.Stderr();
}

AtSpiReader::~AtSpiReader() {
    for (testsupport::ChildProcess* child : {&launcher_, &session_}) {
        // A child that never started has no positive pid and is skipped. The launcher is stopped
        // before the session daemon it talks to, and each child gets 10 s after SIGTERM before
        // Kill.
        if (child->Pid() <= 0) continue;
        child->Signal(SIGTERM);
        if (!child->Wait(10s)) child->Kill();
    }
}

std::vector<std::pair<std::string, std::string>> AtSpiReader::Environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", sessionAddress_}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

std::vector<AccessibleNode> AtSpiReader::Tree(int pid) const {
    testsupport::ChildProcess reader;
    testsupport::ChildOptions options;
    options.program = "/usr/bin/python3";
    options.arguments = {std::string(SUITE_SOURCE_DIR) + "/desktop-tests/atspi-tree.py", std::to_string(pid), "5"};
    options.setEnvironment = {{"DBUS_SESSION_BUS_ADDRESS", sessionAddress_}, {"DISPLAY", desk_.Display()}};
    std::vector<AccessibleNode> tree;
    if (!reader.Start(options)) return tree;
    const auto end = reader.Wait(30s);
    // A reader that cannot start, runs past 30 s or exits nonzero yields an empty tree, the same
    // result as a process that is not on the bus.
    if (!end || end->Status() != 0) return tree;
    std::istringstream lines(reader.Stdout());
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = Split(line, '\t');
        // Lines with fewer than six fields are dropped, and fields past the sixth are ignored.
        if (f.size() < 6) continue;
        AccessibleNode n;
        n.depth = std::stoi(f[0]);
        n.role = f[1];
        n.name = f[2];
        n.description = f[3];
        for (const std::string& s : Split(f[4], ',')) n.states.insert(s);
        n.value = f[5];
        tree.push_back(n);
    }
    return tree;
}

std::vector<std::string> AtSpiReader::Texts(const std::string& title) const {
    const std::vector<AccessibleNode> tree = Tree(0);
    for (std::size_t w = 0; w < tree.size(); ++w) {
        // Only depth-1 objects are windows. rfind(title, 0) == 0 tests for a prefix, and the first
        // matching window wins.
        if (tree[w].depth != 1 || tree[w].name.rfind(title, 0) != 0) continue;
        std::vector<std::string> out{tree[w].name};
        int hiddenFrom = -1;  // depth of a hidden object whose subtree is left out
        // The loop stops at the next object of depth 1 or less, which is the next window. For
        // example, a hidden page at depth 3 skips its children at depths 4 and 5; the next object
        // at depth 3 or less resets hiddenFrom and is checked itself.
        for (std::size_t i = w + 1; i < tree.size() && tree[i].depth > 1; ++i) {
            if (hiddenFrom >= 0 && tree[i].depth > hiddenFrom) continue;
            hiddenFrom = -1;
            if (!tree[i].Has("showing")) {
                hiddenFrom = tree[i].depth;
                continue;
            }
            // A value label reads as a button named by its caption with its value as the
            // description; the caption's own label comes just before it, so the value stands
            // in the button's place.
            const bool valueLabel = tree[i].role == "push button" && !tree[i].description.empty();
            out.push_back(valueLabel ? tree[i].description : tree[i].name);
        }
        return out;
    }
    return {};
}

std::string ValueAfter(const std::vector<std::string>& texts, const std::string& caption, int nth) {
    // The post-decrement lets nth skip earlier matches: with nth 1, the second occurrence of the
    // caption is used. A caption that is the last text never matches, and if only empty texts
    // follow it, the result is empty.
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
        if (texts[i] == caption && nth-- == 0) {
            // The value is the next non-empty text (frames between have no name).
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                if (!texts[j].empty()) return texts[j];
        }
    return {};
}

}  // namespace desktop
