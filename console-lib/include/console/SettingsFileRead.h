#pragma once
// The check before a console reads a settings file (configuration, setup, positions).
#include <string>

namespace console {

// False, after the log line "<what> NOT READ <file>: <reason>" (code 1), when something
// is at `file` that cannot be read whole: a FIFO, a device or a folder (refused at once,
// never waited on), or a file without read permission. The caller then keeps its values
// as if the file were absent. Nothing at the name: true and no line, since a missing
// file is the normal first start.
bool SettingsFileReadable(const std::string& what, const std::string& file);

}  // namespace console
