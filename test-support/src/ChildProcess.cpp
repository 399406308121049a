/*
 * Starts a program or a forked function body as a child process, waits for it with a time limit,
 * signals or kills it, and reports how it ended. Start spawns the program with stdin from
 * /dev/null and with stdout and stderr in two files of a fresh temporary folder, which Stdout and
 * Stderr read back. Fork runs a body in a copy of the test process and sets no output files. Both
 * call Reset first, which refuses while a child still runs and otherwise drops the previous run's
 * folder and end. Wait and Kill reap the child once and keep its end in end_, after which Signal
 * refuses.
 */
#include "testsupport/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "testsupport/Files.h"

extern char** environ;

namespace testsupport {
namespace fs = std::filesystem;

namespace {

// True only for an entry of the form "name=...": with name HOME, "HOME=/h" matches but
// "HOMEDIR=/x" does not, because the character right after the name must be '='.
bool NamedIn(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

// A normal exit gives exited with its code; a signal death gives the signal number and code 0.
ChildEnd FromStatus(int status) {
    ChildEnd end;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : 0;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

}  // namespace

// Inherited entries named in either list are dropped, then each set pair is appended in order.
// With HOME=/h and PATH=/bin inherited, HOME unset and PROBE_VALUE set to x=y, the result is
// PATH=/bin then PROBE_VALUE=x=y.
std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
    std::vector<std::string> env;
    auto overridden = [&](const std::string& entry) {
        for (const auto& name : options.unsetEnvironment)
            if (NamedIn(entry, name)) return true;
        for (const auto& [name, value] : options.setEnvironment)
            if (NamedIn(entry, name)) return true;
        return false;
    };
    if (options.inheritEnvironment)
        for (char** e = environ; e && *e; ++e)
            if (!overridden(*e)) env.emplace_back(*e);
    for (const auto& [name, value] : options.setEnvironment) env.push_back(name + "=" + value);
    return env;
}

ChildProcess::ChildProcess() = default;

// A child still running when its owner goes away is killed and reaped, so it does not outlive the
// test; then the output files and their folder are removed, with errors ignored.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !end_) Kill();
    std::error_code ec;
    if (!outFile_.empty()) {
        fs::remove(outFile_, ec);
        fs::remove(errFile_, ec);
        fs::remove(outFile_.parent_path(), ec);
    }
}

bool ChildProcess::Reset() {
    if (pid_ > 0 && !end_) {
        error_ = "still running";
        return false;
    }
    // Started again after its end (a program's next run): fresh output.
    if (!outFile_.empty()) {
        std::error_code ec;
        fs::remove_all(outFile_.parent_path(), ec);
        outFile_.clear();
        errFile_.clear();
    }
    pid_ = -1;
    end_.reset();
    return true;
}

bool ChildProcess::Start(const ChildOptions& options) {
    if (!Reset()) return false;
    std::string pattern = (fs::temp_directory_path() / "child-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error_ = std::string("no folder for the output: ") + std::strerror(errno);
        return false;
    }
    outFile_ = fs::path(pattern) / "stdout";
    errFile_ = fs::path(pattern) / "stderr";

    std::vector<std::string> env = ChildEnvironment(options);
    std::vector<char*> envp;
    // These pointer vectors point into env and args, which must stay alive until posix_spawn
    // returns.
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = options.program.string();
    std::vector<std::string> args = options.arguments;
    // The program path doubles as argv[0]; posix_spawn, unlike posix_spawnp, does not search PATH.
    std::vector<char*> argv{program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    // Only the three standard descriptors reach the program, as with the platform's start.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // A signal the test blocked or ignored would survive exec and make the child deaf to it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    // On failure rc is the error number itself, not errno. The output folder stays behind until
    // the next Reset or the destructor removes it.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error_ = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    pid_ = int(pid);
    end_.reset();
    return true;
}

bool ChildProcess::Fork(const std::function<int()>& body) {
    if (!Reset()) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        error_ = std::string("cannot fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // _exit: the copy must not run the test's atexit handlers or flush its buffers twice.
        int code = 1;
        try {
            // An escaping exception ends the copy with code 1 instead of unwinding into the test's
            // frames.
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    pid_ = int(pid);
    return true;
}

ChildEnd RunInChild(const std::function<int()>& body, std::chrono::milliseconds limit) {
    ChildProcess child;
    if (!child.Fork(body)) return ChildEnd{true, 127, 0};
    // A body still running at the limit is killed, so the caller gets an end either way.
    if (auto end = child.Wait(limit)) return *end;
    return child.Kill();
}

// A zero-limit Wait polls once without blocking; once the end is recorded, this stays false.
bool ChildProcess::Running() { return pid_ > 0 && !Wait(std::chrono::milliseconds(0)); }

// Refused once the end is recorded, since a reaped pid may already belong to another process.
bool ChildProcess::Signal(int signal) { return pid_ > 0 && !end_ && ::kill(pid_, signal) == 0; }

// Polls waitpid with WNOHANG every 10 ms until the child ends or the limit passes; a 200 ms limit
// gives about 20 polls and then nullopt. The first reaped end is cached and returned by every
// later call.
std::optional<ChildEnd> ChildProcess::Wait(std::chrono::milliseconds limit) {
    if (end_ || pid_ <= 0) return end_;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
        if (rc == pid_) {
            end_ = FromStatus(status);
            return end_;
        }
        if (rc < 0 && errno != EINTR) return end_;
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ChildEnd ChildProcess::Kill() {
    if (pid_ <= 0) return {};
    if (!end_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // Blocking wait, retried on EINTR, so the killed child is reaped and leaves no zombie.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        end_ = FromStatus(status);
    }
    return *end_;
}

// Reads the file as it stands, so a running child's output may be partial; a forked child has no
// file and reads as empty.
std::string ChildProcess::Stdout() const { return outFile_.empty() ? std::string() : ReadFile(outFile_); }
std::string ChildProcess::Stderr() const { return errFile_.empty() ? std::string() : ReadFile(errFile_); }

}  // namespace testsupport
