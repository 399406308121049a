#include "Rt61TestSupport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "QelWinSpeakerUnit.h"
#include "platform/Sound.h"

namespace rt61test {

namespace {
std::string FakePath(bool withoutNowtime) { return withoutNowtime ? FAKE_RT61_NO_NOWTIME_PATH : FAKE_RT61_PATH; }
}  // namespace

StartupFolder::StartupFolder() {
    char pattern[] = "/tmp/rt61test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
    platform::SetToneRecorder([](unsigned, unsigned) {});
    SetMessageBoxSink([this](const std::string& text, const std::string& caption, BoxIcon) {
        boxes.push_back({text, caption});
    });
    LogProgramStart(false, "2.04", "Rt61App", "/SYSTEM/ERLOGS/", "Rt61App");
}

StartupFolder::~StartupFolder() {
    LogProgramEnd(false);
    SetMessageBoxSink({});
    platform::SetToneRecorder({});
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace rt61test
