// Plain file helpers: existence, byte copy, backup, current folder, base name.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "QelWinSpeakerUnit.h"
#include "platform/Files.h"

bool FileExists(const std::string& path) { return !path.empty() && platform::GetFileAttributes(path).exists; }

bool DirectoryExists(const std::string& path) {
    if (path.empty()) return false;
    platform::FileAttributes a = platform::GetFileAttributes(path);
    return a.exists && a.directory;
}

void CopyFileBytes(const std::string& source, const std::string& target) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return;
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return;
    }
    char block[8192];
    for (;;) {
        size_t n = std::fread(block, 1, sizeof block, in);
        if (n > 0 && std::fwrite(block, 1, n, out) != n) break;
        if (n < sizeof block) break;
    }
    std::fclose(out);
    std::fclose(in);
}

void BackupFile(const std::string& path) {
    if (!FileExists(path)) return;
    // Copied beside the backup and renamed over it, only when complete: a crash or a full
    // disk mid-copy leaves the previous backup whole.
    const std::string backup = path + ".BAK";
    const std::string partial = backup + ".~" + std::to_string(::getpid());
    CopyFileBytes(path, partial);
    std::error_code sourceError, copyError;
    const auto sourceSize = std::filesystem::file_size(path, sourceError);
    const auto copySize = std::filesystem::file_size(partial, copyError);
    if (sourceError || copyError || sourceSize != copySize || std::rename(partial.c_str(), backup.c_str()) != 0)
        std::remove(partial.c_str());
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
