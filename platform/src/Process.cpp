#include "Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Clock.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace platform {

int CurrentProcessId() { return int(getpid()); }

namespace {

int NiceValue(PriorityClass cls) {
    switch (cls) {
    case PriorityClass::Idle: return 19;
    case PriorityClass::Normal: return 0;
    case PriorityClass::High: return -10;
    case PriorityClass::Realtime: return -20;
    }
    return 0;
}

// Runs in the forked child before exec: async-signal-safe calls only.
void PrepareChild(bool idle) {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        long max = sysconf(_SC_OPEN_MAX);
        if (max < 0 || max > 65536) max = 65536;
        for (int fd = 3; fd < max; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // A blocked or ignored signal would survive exec and make the child deaf to SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
    if (idle) setpriority(PRIO_PROCESS, 0, NiceValue(PriorityClass::Idle));
}

bool ReapedWithin(int pid, unsigned ms) {
    for (unsigned waited = 0;; waited += 10) {
        int rc = waitpid(pid, nullptr, WNOHANG);
        if (rc == pid || (rc < 0 && errno == ECHILD)) return true;
        if (waited >= ms) return false;
        SleepMilliseconds(10);
    }
}

}  // namespace

bool SetProcessPriorityClass(PriorityClass cls) {
    // Linux keeps a nice value per thread; the class belongs to the whole process,
    // so every thread gets it.  Threads started later inherit it from their creator.
    const int nice = NiceValue(cls);
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return setpriority(PRIO_PROCESS, 0, nice) == 0;
    bool ok = true;
    bool any = false;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        any = true;
        errno = 0;
        if (setpriority(PRIO_PROCESS, id_t(std::atoi(e->d_name)), nice) != 0 && errno != ESRCH) ok = false;
    }
    closedir(tasks);
    return any ? ok : setpriority(PRIO_PROCESS, 0, nice) == 0;
}

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments, bool idle,
                  ChildProcess& child) {
    if (program.empty()) return false;
    // Everything the child needs is built before fork: it may not allocate afterwards.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The exec result comes back through a close-on-exec pipe: an empty read means exec worked.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;

    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        PrepareChild(idle);
        execv(program.c_str(), argv.data());
        int err = errno;
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }

    close(report[1]);
    int err = 0;
    ssize_t n;
    while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n > 0) {
        waitpid(pid, nullptr, 0);
        return false;
    }
    child.pid = int(pid);
    return true;
}

bool TerminateProcess(ChildProcess& child) {
    if (child.pid <= 0) return false;
    const int pid = child.pid;
    child.pid = 0;
    kill(pid, SIGTERM);
    if (ReapedWithin(pid, 2000)) return true;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

bool ProcessIsRunning(const ChildProcess& child) {
    if (child.pid <= 0) return false;
    // WNOWAIT leaves an ended child as a zombie, so its pid cannot be reused before
    // TerminateProcess reaps it.
    siginfo_t info{};
    if (waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

namespace {

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    return set;
}

}  // namespace

void BlockTerminationSignals() {
    const sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitForTerminationSignal() {
    const sigset_t set = TerminationSet();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    return sig;
}

}  // namespace platform
