#include "console/SingleInstance.h"

#include <unistd.h>

#include <cstdio>

#include "DialogsService.h"
#include "platform/SingleInstance.h"

namespace console {

void EnsureSingleInstance(const std::string& programName) {
    static platform::SingleInstanceGuard guard;  // held until the process ends
    const platform::SingleInstanceStatus status = guard.TryAcquire("Protect " + programName);
    if (status == platform::SingleInstanceStatus::Acquired) return;
    if (status == platform::SingleInstanceStatus::AlreadyRunning) {
        Dialogs().Message(AlreadyRunningText, RunFailCaption, DialogButtons::Ok, DialogIcon::Error);
    } else {
        // No lock of our own: running anyway could put a second copy on the same cards and
        // files. The log is not started (another copy may be writing it), so the reason
        // goes to standard error as well as into the box.
        const std::string why = NoLockText + guard.Reason();
        std::fprintf(stderr, "%s: %s\n", programName.c_str(), why.c_str());
        std::fflush(stderr);
        Dialogs().Message(why, RunFailCaption, DialogButtons::Ok, DialogIcon::Error);
    }
    // No exit handlers or static destructors: this copy has started nothing to end.
    ::_exit(RunFailExitCode);
}

}  // namespace console
