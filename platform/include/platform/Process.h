#pragma once
// Processes: own id, priority class, child processes started from an argument vector.
#include <string>
#include <vector>

namespace platform {

int CurrentProcessId();

enum class PriorityClass { Idle, Normal, High, Realtime };
bool SetProcessPriorityClass(PriorityClass cls);

struct ChildProcess {
    int pid = 0;  // 0: none
};

// Starts `program` with `arguments` (argv[1..]), never through a shell; the child
// inherits no descriptors beyond stdin/stdout/stderr.  `idle` lowers its priority.
bool StartProcess(const std::string& program, const std::vector<std::string>& arguments, bool idle,
                  ChildProcess& child);
// Ends the child (SIGTERM, then SIGKILL if it lingers) and reaps it.
bool TerminateProcess(ChildProcess& child);
bool ProcessIsRunning(const ChildProcess& child);

// The signals that ask a program to end: SIGTERM, SIGINT, SIGHUP and SIGQUIT.  Blocks them
// in the calling thread and so in every thread it starts afterwards: called first in main,
// before any library starts a thread, no thread can be ended by one; they wait, pending,
// until WaitForTerminationSignal takes them.  Child processes start with them unblocked.
void BlockTerminationSignals();
// Waits until one of them is pending and takes it; returns its number.
int WaitForTerminationSignal();

}  // namespace platform
