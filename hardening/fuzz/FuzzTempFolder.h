#pragma once
// One private folder per fuzzing process, removed at exit, so parallel jobs never share files.
#include <cstdlib>
#include <filesystem>
#include <string>

struct FuzzTempFolderHolder {
    std::string path;
    FuzzTempFolderHolder() {
        path = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
        if (!::mkdtemp(path.data())) std::abort();
    }
    ~FuzzTempFolderHolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline const std::string& FuzzTempFolder() {
    static const FuzzTempFolderHolder folder;
    return folder.path;
}
