#pragma once
// Whole-file reads and writes and a private temporary folder for tests.
#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// The file's bytes; empty when it cannot be read (a test compares the text anyway).
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file with `bytes`; false when it could not be written whole.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A fresh folder under the system's temporary folder, removed with everything in it at
// the end of its scope, also when a test left read-only files or folders behind.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "suite");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Keeps the folder after the scope (for artifacts of a failed test).
    void Keep() { keep_ = true; }

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

}  // namespace testsupport
