#pragma once
// One copy of a console per user. Called first thing in main, before the log or any file
// is touched.
#include <string>

namespace console {

inline constexpr int RunFailExitCode = 1;
inline constexpr const char* RunFailCaption = "RUN FAIL";
inline constexpr const char* AlreadyRunningText = "ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!";
// Followed by the guard's reason (which folders and lock files were refused, and why).
inline constexpr const char* NoLockText = "CANNOT MAKE SURE THE PROGRAM RUNS ONLY ONCE.  ";

// Takes the lock "Protect " + `programName` for the life of the process. When another
// copy holds it, or when no lock of this user's own can be had (never run unguarded):
// the "RUN FAIL" box, then the process ends with RunFailExitCode. In the second case
// the reason also goes to standard error.
void EnsureSingleInstance(const std::string& programName);

}  // namespace console
