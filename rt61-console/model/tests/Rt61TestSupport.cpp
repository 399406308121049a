/*
 * Builds the test environment: a temporary current folder with its own program log, message boxes
 * captured into a list instead of shown, tones silenced, and the fake card library loaded by path.
 */
#include "Rt61TestSupport.h"

#include <dlfcn.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Sound.h"

namespace rt61test {

namespace {
std::string FakePath(bool withoutNowtime) { return withoutNowtime ? FAKE_RT61_NO_NOWTIME_PATH : FAKE_RT61_PATH; }
}  // namespace

// The folder is made current before the log starts, so the log file lands in it and LogText reads
// it as Rt61App.Log.
StartupFolder::StartupFolder() {
    path_ = folder_.Path().string();
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
    platform::SetToneRecorder([](unsigned, unsigned) {});
    inhouse::SetMessageBoxSink([this](const std::string& text, const std::string& caption, inhouse::BoxIcon) {
        boxes.push_back({text, caption});
    });
    LogProgramStart(false, "2.04", "Rt61App", "/SYSTEM/ERLOGS/", "Rt61App");
}

// Restoring the folder uses the error_code form so the destructor never throws; the temporary
// folder goes when its member is destroyed after this body.
StartupFolder::~StartupFolder() {
    LogProgramEnd(false);
    inhouse::SetMessageBoxSink({});
    platform::SetToneRecorder({});
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

std::string StartupFolder::InstallFake(bool withoutNowtime) {
    const std::string target = File("RT61DLL.so");
    std::filesystem::copy_file(FakePath(withoutNowtime), target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

std::string StartupFolder::LogText() const { return ReadFile(File("Rt61App.Log")); }

std::vector<std::string> StartupFolder::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(LogText());
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// RTLD_NOW resolves every symbol at once, and a failed load or a missing control export throws
// during the test's setup.
FakeLibrary::FakeLibrary(const std::string& installedPath) {
    handle_ = dlopen(installedPath.c_str(), RTLD_NOW);
    if (!handle_) throw std::runtime_error(std::string("cannot load the stand-in: ") + dlerror());
    auto control = reinterpret_cast<FakeRt61StateFn>(dlsym(handle_, "FakeRt61Control"));
    if (!control) throw std::runtime_error("stand-in without FakeRt61Control");
    state_ = control();
}

FakeLibrary::~FakeLibrary() {
    if (handle_) dlclose(handle_);
}

}  // namespace rt61test
