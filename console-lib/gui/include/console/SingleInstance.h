#pragma once
// One copy of a console per user. Called first thing in main, before the log or any file
// is touched.
#include <string>

namespace console {

inline constexpr int RunFailExitCode = 1;

// Takes the lock "Protect " + `programName` for the life of the process. When another
// copy holds it: the "RUN FAIL" box, then the process ends with RunFailExitCode.
void EnsureSingleInstance(const std::string& programName);

}  // namespace console
