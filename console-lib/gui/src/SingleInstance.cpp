#include "console/SingleInstance.h"

#include <unistd.h>

#include "DialogsService.h"
#include "platform/SingleInstance.h"

namespace console {

void EnsureSingleInstance(const std::string& programName) {
    static platform::SingleInstanceGuard guard;  // held until the process ends
    if (guard.Acquire("Protect " + programName)) return;
    Dialogs().Message("ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!", "RUN FAIL", DialogButtons::Ok,
                      DialogIcon::Error);
    // No exit handlers or static destructors: this copy has started nothing to end.
    ::_exit(RunFailExitCode);
}

}  // namespace console
