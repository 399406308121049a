// Process priority and the companion program (the log viewer) started by the sniffer.
#include "inhouse/QelWinSpeakerUnit.h"

namespace {

using inhouse::ChildProgram;

}  // namespace

// When both flags are set, high wins and realtime is not tried. The log line's code is 0 on
// success and 1 on failure.
void SetProcessPriority(bool high, bool realtime) {
    platform::PriorityClass cls = platform::PriorityClass::Normal;
    const char* name = "NORMAL";
    if (high) {
        cls = platform::PriorityClass::High;
        name = "HIGH";
    } else if (realtime) {
        cls = platform::PriorityClass::Realtime;
        name = "REALTIME";
    }
    if (platform::SetProcessPriorityClass(cls))
        LogMessage(std::string("SETTING PRIORITY OF APPLICATION TO ") + name, 0);
    else
        LogMessage(std::string("COULD NOT SET PRIORITY OF APPLICATION TO ") + name, 1);
}

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool lowPriority,
                ChildProgram& holder) {
    // The child is started into a local, so `holder` keeps what it held when the name is empty or
    // the start fails.
    ChildProgram child;
    if (program.empty() || !platform::StartProcess(program, arguments, lowPriority, child)) return false;
    holder = child;
    return true;
}

bool RunProgram(const std::string& program, const std::string& commandLine, bool lowPriority, ChildProgram& holder) {
    std::vector<std::string> arguments;
    // An empty command line gives no argument at all, not one empty argument.
    if (!commandLine.empty()) arguments.push_back(commandLine);
    return RunProgram(program, arguments, lowPriority, holder);
}

void KillProgram(ChildProgram& holder) {
    // A pid of 0 is taken as no child, so nothing is terminated.
    if (holder.pid == 0) return;
    try {
        platform::TerminateProcess(holder);
    } catch (...) {
    }
    // The holder is emptied even when termination threw, since the catch swallows the exception.
    holder = ChildProgram{};
}
