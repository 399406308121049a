// Plain file helpers: existence, byte copy, backup, current folder, base name.
#include <cstdio>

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
    if (FileExists(path)) CopyFileBytes(path, path + ".BAK");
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
