/*
 * Sets up a test environment. A StartupFolder switches the working directory into a fresh
 * temporary folder, starts the program log there, and routes tones and message boxes into vectors
 * the tests can read. Its destructor ends the log, removes both sinks and restores the previous
 * directory. LogLines and LogHas read the log back without time stamps. Fake() opens the scripted
 * library once for the whole run and hands back its control block.
 */
#include "TestSupport.h"

#include <dlfcn.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Sound.h"

namespace rt63test {

StartupFolder::StartupFolder()
    : boxes_(std::make_shared<std::vector<Box>>()), tones_(std::make_shared<std::vector<unsigned>>()) {
    path_ = folder_.Path().string();
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
    auto tones = tones_;
    platform::SetToneRecorder([tones](unsigned f, unsigned) { tones->push_back(f); });
    auto boxes = boxes_;
    inhouse::SetMessageBoxSink([boxes](const std::string& text, const std::string& caption, inhouse::BoxIcon) {
        boxes->push_back({text, caption});
    });
    LogProgramStart(false, "4.11", "Rt60PApp", "/SYSTEM/ERLOGS/", "Rt60PApp");
}

StartupFolder::~StartupFolder() {
    LogProgramEnd(false);
    inhouse::SetMessageBoxSink({});
    platform::SetToneRecorder({});
    std::filesystem::current_path(previous_);
}

std::vector<std::string> StartupFolder::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(File("Rt60PApp.Log")));
    std::string line;
    while (std::getline(in, line)) {
        // Log lines end in CRLF, so getline leaves a trailing '\r' to drop.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "%06d  DDD:HH:MM:SS.ssssss  text": keep the code and the text.
        if (line.size() >= 27)
            lines.push_back(line.substr(0, 6) + "  " + line.substr(std::min<size_t>(line.size(), 29)));
    }
    return lines;
}

bool StartupFolder::LogHas(const std::string& text, int code) const {
    char prefix[16];
    // A code of 255 gives the prefix "000255  ", matching the form LogLines produces.
    snprintf(prefix, sizeof prefix, "%06d  ", code);
    for (const auto& l : LogLines())
        if (l == prefix + text) return true;
    return false;
}

// For example, the default "full" gives RT63_FAKE_DIR + "/full/RT63DLL.so".
std::string FakeDll(const std::string& variant) { return std::string(RT63_FAKE_DIR) + "/" + variant + "/RT63DLL.so"; }

FakeRt63Control& Fake() {
    // Held open for the whole test run, so the control block outlives every model.
    static void* handle = dlopen(FakeDll().c_str(), RTLD_NOW);
    if (!handle) throw std::runtime_error(dlerror());
    // The control block is reached through an exported function, looked up by name on each call.
    auto block = reinterpret_cast<FakeRt63ControlFn>(dlsym(handle, kFakeRt63ControlName));
    return *block();
}

}  // namespace rt63test
