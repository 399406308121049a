#pragma once
// The check before a console reads a settings file (configuration, setup, positions).
#include <string>

namespace console {

// False, after the log line "<what> NOT READ <file>: <reason>" (code 1), when something
// is at `file` that cannot be read whole: a FIFO, a device or a folder (refused at once,
// never waited on), or a file without read permission or with a read error. The caller
// then keeps its values as if the file were absent. Nothing at the name: true and no
// line, since a missing file is the normal first start.
//
// With `keepIfUnread`, a file that is there but could not be read (not a FIFO or folder,
// whose saves are refused anyway) is left exactly as it is for the rest of the run: every
// save of it through this library answers SaveResult::Kept, and the log line says so.
bool SettingsFileReadable(const std::string& what, const std::string& file, bool keepIfUnread = false);

// Whether `file` is such a file, kept as it is this run.
bool KeptUnread(const std::string& file);

}  // namespace console
