#pragma once
// Shared by the console's tests: a fresh start-up folder with its own log, the
// recording library stand-in, and the message boxes the code asked for.
#include <string>
#include <vector>

#include "FakeRt61Library.h"
#include "testsupport/Files.h"

namespace rt61test {

struct Box {
    std::string text;
    std::string caption;
};

class StartupFolder {
public:
    StartupFolder();   // makes a temporary folder current, starts the log, records boxes
    ~StartupFolder();  // ends the log, goes back, removes the folder
    StartupFolder(const StartupFolder&) = delete;
    StartupFolder& operator=(const StartupFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Copies the stand-in library in as RT61DLL.so and returns its full name.
    std::string InstallFake(bool withoutNowtime = false);
    std::string LogText() const;
    std::vector<std::string> LogLines() const;
    std::vector<Box> boxes;

private:
    testsupport::TempFolder folder_{"rt61test"};
    std::string path_;
    std::string previous_;
};

// Holds the installed stand-in loaded (so the model's load gets this very instance) and
// gives its state, which tests set before the model opens the library.
class FakeLibrary {
public:
    explicit FakeLibrary(const std::string& installedPath);
    ~FakeLibrary();
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;
    FakeRt61State& operator*() { return *state_; }
    FakeRt61State* operator->() { return state_; }

private:
    void* handle_ = nullptr;
    FakeRt61State* state_ = nullptr;
};

using testsupport::ReadFile;
using testsupport::WriteFile;

}  // namespace rt61test
