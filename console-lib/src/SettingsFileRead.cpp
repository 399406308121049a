#include "console/SettingsFileRead.h"

#include "QelWinSpeakerUnit.h"
#include "platform/Files.h"

namespace console {

bool SettingsFileReadable(const std::string& what, const std::string& file) {
    std::string content;
    const platform::ReadResult read = platform::ReadRegularFile(file, content);
    if (read.ok() || read.status == platform::ReadStatus::Missing) return true;
    LogMessage(what + " NOT READ " + file + ": " + read.Reason(), 1);
    return false;
}

}  // namespace console
