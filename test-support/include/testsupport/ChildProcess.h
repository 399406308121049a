#pragma once
// A program started as a child of the test: in a folder of its own, with a chosen
// environment and argument vector, never through a shell; its stdout and stderr are
// collected into files the test reads at any time.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ChildOptions {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // argv[1..]
    std::filesystem::path folder;        // current folder of the child; empty: the test's
    bool inheritEnvironment = true;
    std::vector<std::pair<std::string, std::string>> setEnvironment;  // name, value
    std::vector<std::string> unsetEnvironment;                        // names
};

struct ChildEnd {
    bool exited = false;  // false: ended by a signal
    int code = 0;         // exit code when `exited`
    int signal = 0;       // the signal otherwise
    // The shell's convention: the exit code, or 128 + signal.
    int Status() const { return exited ? code : 128 + signal; }
};

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();  // a child still running is killed and reaped
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False with Error() set when the program could not be started.  A child that has
    // ended may be started again; its output starts afresh.
    bool Start(const ChildOptions& options);
    // Runs `body` in a forked copy of the test instead, which ends with body's result:
    // for what another process holds or sees, or for a limit (file size, user, priority)
    // the test process itself must not take.  Its output stays the test's own.
    bool Fork(const std::function<int()>& body);
    bool Running();
    int Pid() const { return pid_; }
    const std::string& Error() const { return error_; }

    // Sends `signal` to a child that has not been reaped; false otherwise.
    bool Signal(int signal);
    // Its end, or nothing while it still runs after `limit`.
    std::optional<ChildEnd> Wait(std::chrono::milliseconds limit);
    // SIGKILL, then reaped.
    ChildEnd Kill();

    std::string Stdout() const;
    std::string Stderr() const;

private:
    bool Reset();  // false while a child still runs

    int pid_ = -1;
    std::optional<ChildEnd> end_;
    std::string error_;
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
};

// Runs `body` as ChildProcess::Fork does and waits for its end; a child still running
// after `limit` is killed, so a body that blocks fails the test instead of hanging it.
ChildEnd RunInChild(const std::function<int()>& body,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(60000));

// The environment of this process with `options`' changes applied, as NAME=value.
std::vector<std::string> ChildEnvironment(const ChildOptions& options);

}  // namespace testsupport
