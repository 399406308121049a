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

}  // namespace platform
