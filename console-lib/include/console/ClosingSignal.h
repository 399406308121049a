#pragma once
// A termination signal raises ProgramClosing from the signal handler itself. The close
// that the signal asks for runs on the GUI thread, which may be stuck in a refresh pass
// or a start-up step of slow device calls; with the flag raised at once the device
// wrappers start no new call, so that pass ends after the call in flight and the close
// (files, log) follows promptly.
namespace console {

// Chains SIGTERM and SIGINT: the flag first, then the handlers installed before (the
// ones that close the main window), so call it after those. Once per process.
void RaiseClosingOnTerminationSignals();

// Whether such a signal has come. Starting the log clears ProgramClosing, so a signal
// that came before it would be forgotten and the start-up would make its slow device
// calls all the same: call KeepClosingAfterLogStart right after the log starts.
bool TerminationSignalled();
void KeepClosingAfterLogStart();

}  // namespace console
