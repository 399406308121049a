/*
 * Copies one of three built variants of RT61DLL.so into a fresh temporary folder, writes
 * RT61SIM.INI beside it when text is given, loads that copy with dlopen and looks up each entry
 * point into a public function-pointer member. A failed copy or load stores the reason in error_
 * and returns early, leaving handle_ and every pointer null, so Loaded() reports false.
 */
#include "SimLibrary.h"

#include <dlfcn.h>

#include <filesystem>

namespace fs = std::filesystem;

SimLibrary::SimLibrary(const std::string& iniText, Build build) {
    // WithoutIrigNowtime is the last branch of this chain: any value other than Normal or Unnamed
    // picks the no-irig-nowtime variant.
    const fs::path built = build == Build::Normal ? fs::path(SUITE_BIN_DIR) / "RT61DLL.so"
                           : build == Build::Unnamed
                               ? fs::path(SUITE_BIN_DIR) / "variants" / "unnamed" / "RT61DLL.so"
                               : fs::path(SUITE_BIN_DIR) / "variants" / "no-irig-nowtime" / "RT61DLL.so";
    folder_ = temp_.Path().string();
    path_ = folder_ + "/RT61DLL.so";
    std::error_code ec;
    // The error_code overload reports failure instead of throwing; by default the destination must
    // not exist yet, which the fresh folder ensures.
    fs::copy_file(built, path_, ec);
    if (ec) {
        error_ = "cannot copy " + built.string() + ": " + ec.message();
        return;
    }
    if (!iniText.empty()) testsupport::WriteFile(temp_ / "RT61SIM.INI", iniText);
    // RTLD_NOW binds every symbol at load time, so an unresolved reference fails here; RTLD_LOCAL
    // keeps this copy's symbols from satisfying other loaded libraries.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = dlerror();
        return;
    }
    // A symbol the chosen build does not export leaves its member null, because Symbol passes on
    // dlsym's null.
    open = Get<devapi::Rt61ApiOpenFn>(devapi::kRt61ApiOpen);
    close = Get<devapi::Rt61ApiCloseFn>(devapi::kRt61ApiClose);
    irigStatus = Get<devapi::Rt61ApiGetIrigStatusFn>(devapi::kRt61ApiGetIrigStatus);
    irigNowtime = Get<devapi::Rt61ApiGetIrigNowtimeFn>(devapi::kRt61ApiGetIrigNowtime);
    loadIrig = Get<devapi::Rt61ApiLoadIrigSetupFn>(devapi::kRt61ApiLoadIrigSetup);
    readQuality = Get<devapi::ReadRt61LaFspEsnoStatusFn>(devapi::kReadRt61LaFspEsnoStatus);
    readVolts = Get<devapi::ReadRt61VoltsStatusFn>(devapi::kReadRt61VoltsStatus);
    readSetupInForce = Get<devapi::ReadRt61CurrentSetupStatusFn>(devapi::kReadRt61CurrentSetupStatus);
    readBert = Get<devapi::ReadRt61RxBertStatusFn>(devapi::kReadRt61RxBertStatus);
    readDetector = Get<devapi::ReadRt61ExtendedStatusFn>(devapi::kReadRt61ExtendedStatus);
    readGpio = Get<devapi::ReadRt61GpioStatusFn>(devapi::kReadRt61GpioStatus);
    setGpio = Get<devapi::SetRt61GpioSetupFn>(devapi::kSetRt61GpioSetup);
    setSetup = Get<devapi::SetRt61SetupFn>(devapi::kSetRt61Setup);
}

SimLibrary::~SimLibrary() {
    if (handle_) dlclose(handle_);
}

void* SimLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

int32_t SimLibrary::Open(int32_t* first, int32_t* second) {
    uint8_t unused = 0xAA;
    // Starts at -1 so a library that never writes the count makes Open return -1; the entry
    // point's own return code is discarded.
    int32_t count = -1;
    int32_t f[devapi::kRt61MaxReportedCards] = {};
    int32_t s[devapi::kRt61MaxReportedCards] = {};
    // Null caller arrays are replaced by local scratch arrays sized kRt61MaxReportedCards.
    open(&unused, &count, first ? first : f, second ? second : s);
    return count;
}

devapi::Rt61BitsyncSetup ValidSetup(int32_t inputSelect) {
    devapi::Rt61BitsyncSetup s{};
    s.InputSelect = inputSelect;
    s.Bitrate = 1'000'000;
    s.LoopBw = 3;
    s.BertPatternSelect = 11;
    s.BertUserPatLengthMinus1 = 31;
    s.BertUserPattern[0] = 0xFE;
    s.BertUserPattern[1] = 0x6B;
    s.BertUserPattern[2] = 0x28;
    s.BertUserPattern[3] = 0x40;
    return s;
}
