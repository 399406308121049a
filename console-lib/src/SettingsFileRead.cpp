/*
 * Reads a settings file whole before its keys are read and logs why it could not be read. It also
 * keeps a process-wide set of files that failed their read, so their saves can answer Kept for the
 * rest of the run.
 */
#include "console/SettingsFileRead.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"

namespace console {

namespace {

std::mutex keptMutex;
// A function-local static, so the set exists on first use from any thread; keptMutex guards every
// access to it.
std::set<std::string>& Kept() {
    static std::set<std::string> files;
    return files;
}

// Names are normalised lexically, so "a/./b.ini" and "a/b.ini" share one entry, while relative and
// absolute forms of one file do not.
std::string Key(const std::string& file) { return std::filesystem::path(file).lexically_normal().string(); }

}  // namespace

bool SettingsFileReadable(const std::string& what, const std::string& file, bool keepIfUnread) {
    std::string content;
    const platform::ReadResult read = platform::ReadRegularFile(file, content);
    if (read.ok() || read.status == platform::ReadStatus::Missing) return true;
    // Only a Failed read is added to the set; other refusals are logged and not kept.
    if (keepIfUnread && read.status == platform::ReadStatus::Failed) {
        {
            std::lock_guard<std::mutex> lock(keptMutex);
            Kept().insert(Key(file));
        }
        LogMessage(what + " NOT READ " + file + ": " + read.Reason() +
                       "; defaults used, the file is left as it is this run",
                   1);
        return false;
    }
    LogMessage(what + " NOT READ " + file + ": " + read.Reason(), 1);
    return false;
}

bool KeptUnread(const std::string& file) {
    std::lock_guard<std::mutex> lock(keptMutex);
    return Kept().count(Key(file)) != 0;
}

}  // namespace console
