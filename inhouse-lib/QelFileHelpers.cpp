// Plain file helpers: existence, byte copy, backup, current folder, base name.
#include <string>

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"

bool FileExists(const std::string& path) { return !path.empty() && platform::GetFileAttributes(path).exists; }

bool DirectoryExists(const std::string& path) {
    if (path.empty()) return false;
    platform::FileAttributes a = platform::GetFileAttributes(path);
    return a.exists && a.directory;
}

platform::ReplaceResult CopyFileBytes(const std::string& source, const std::string& target) {
    std::string data;
    const platform::ReadResult read = platform::ReadRegularFile(source, data);
    if (!read)
        return {read.status == platform::ReadStatus::NotRegularFile ? platform::ReplaceStatus::NotRegularFile
                                                                    : platform::ReplaceStatus::Failed,
                read.error};
    return platform::ReplaceFileSafely(target, data);
}

platform::ReplaceResult BackupFile(const std::string& path) {
    if (!FileExists(path)) return {};
    // The copy replaces the old backup only once complete: a crash or a full disk
    // mid-copy leaves the previous backup whole.  It takes the source's mode (a private
    // file's backup stays private); an old read-only backup is still the program's own.
    std::string data;
    const platform::ReadResult read = platform::ReadRegularFile(path, data);
    if (!read)
        return {read.status == platform::ReadStatus::NotRegularFile ? platform::ReplaceStatus::NotRegularFile
                                                                    : platform::ReplaceStatus::Failed,
                read.error};
    return platform::ReplaceFileSafely(path + ".BAK", data,
                                       platform::ReplaceOptions{.refuseReadOnly = false, .mode = int(read.mode)});
}

bool ChangeToDirectory(const std::string& path) {
    // No drive letters here: the path alone names the folder.
    return !path.empty() && platform::ChangeDirectory(path);
}

std::string FileBaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}
