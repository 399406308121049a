#pragma once
// Shared test scaffolding: a fresh start-up folder with a running log, recorded tones and
// recorded message boxes, and access to the scripted device library.
#include <memory>
#include <string>
#include <vector>

#include "FakeRt63Dll.h"
#include "rt63/progrt63class.h"
#include "testsupport/Files.h"

namespace rt63test {

struct Box {
    std::string text;
    std::string caption;
};

// Creates a temporary folder, makes it current and starts the program log there.
// The destructor ends the log and removes the folder.
class StartupFolder {
public:
    StartupFolder();
    ~StartupFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> LogLines() const;  // "code  text" with the time stamp removed
    bool LogHas(const std::string& text, int code) const;
    const std::vector<Box>& Boxes() const { return *boxes_; }
    const std::vector<unsigned>& Tones() const { return *tones_; }  // frequencies, 0 = pause

private:
    testsupport::TempFolder folder_{"rt63test"};
    std::string path_;
    std::string previous_;
    std::shared_ptr<std::vector<Box>> boxes_;
    std::shared_ptr<std::vector<unsigned>> tones_;
};

std::string FakeDll(const std::string& variant = "full");  // path of a scripted library
FakeRt63Control& Fake();                                   // control block of the library loaded from FakeDll("full")
using testsupport::ReadFile;
using testsupport::WriteFile;

}  // namespace rt63test
