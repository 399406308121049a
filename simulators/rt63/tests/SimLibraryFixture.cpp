/*
 * Gives each test its own loaded copy of a built RT63DLL.so. The constructor copies the chosen
 * build into a fresh temporary folder, optionally writes RT63SIM.INI beside it, opens the copy
 * with dlopen and looks up the API entry points by name into the public function pointers.
 * OpenCards then drives the bound open call, the destructor unloads the copy, and
 * ConsoleDefaultSetup builds the setup record tests send.
 */
#include "SimLibraryFixture.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace rt63simtest {

namespace fs = std::filesystem;

// folder_ must be set first, because Path() is built from it for the copy and the dlopen below.
SimLibrary::SimLibrary(const std::optional<std::string>& ini, Build build) {
    folder_ = temp_.Path().string();
    // Main and Unnamed pick their own files; any other value, here NoFspCount, takes the
    // no-fsp-count variant.
    const fs::path built = build == Build::Main      ? fs::path(SUITE_BIN_DIR) / "RT63DLL.so"
                           : build == Build::Unnamed ? fs::path(SUITE_BIN_DIR) / "variants/unnamed/RT63DLL.so"
                                                     : fs::path(SUITE_BIN_DIR) / "variants/no-fsp-count/RT63DLL.so";
    // With default options copy_file throws if the target exists, so it relies on the temporary
    // folder being fresh.
    fs::copy_file(built, Path());
    // A nullopt ini writes no file, so the library starts with no RT63SIM.INI in its folder.
    if (ini && !testsupport::WriteFile(temp_ / "RT63SIM.INI", *ini))
        throw std::runtime_error("cannot write RT63SIM.INI");
    // RTLD_NOW resolves all of the library's undefined symbols here, so an unresolved dependency
    // fails at this call and not at a later API call.
    handle_ = ::dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("dlopen failed: ") + ::dlerror());

    open = reinterpret_cast<devapi::Rt63ApiOpenFn>(Symbol(devapi::kRt63ApiOpen));
    close = reinterpret_cast<devapi::Rt63ApiCloseFn>(Symbol(devapi::kRt63ApiClose));
    irigStatus = reinterpret_cast<devapi::Rt63ApiGetIrigStatusFn>(Symbol(devapi::kRt63ApiGetIrigStatus));
    irigNowtime = reinterpret_cast<devapi::Rt63ApiGetIrigNowtimeFn>(Symbol(devapi::kRt63ApiGetIrigNowtime));
    loadIrigSetup = reinterpret_cast<devapi::Rt63ApiLoadIrigSetupFn>(Symbol(devapi::kRt63ApiLoadIrigSetup));
    maxInputSource =
        reinterpret_cast<devapi::Rt63ApiGetBitsyncMaxInputSourceFn>(Symbol(devapi::kRt63ApiGetBitsyncMaxInputSource));
    bitsyncStatus = reinterpret_cast<devapi::Rt63ApiGetBitsyncStatusFn>(Symbol(devapi::kRt63ApiGetBitsyncStatus));
    loadBitsyncSetup = reinterpret_cast<devapi::Rt63ApiLoadBitsyncSetupFn>(Symbol(devapi::kRt63ApiLoadBitsyncSetup));
    bitsyncOptions = reinterpret_cast<devapi::Rt63ApiGetBitsyncOptionsFn>(Symbol(devapi::kRt63ApiGetBitsyncOptions));
    programmedBitRate = reinterpret_cast<devapi::Rt63ApiGetBitsyncProgrammedBitRateFn>(
        Symbol(devapi::kRt63ApiGetBitsyncProgrammedBitRate));
    operationalStatus = reinterpret_cast<devapi::Rt63ApiGetBitSyncOperationalStatusFn>(
        Symbol(devapi::kRt63ApiGetBitSyncOperationalStatus));
    bit = reinterpret_cast<devapi::Rt63ApiGetBITFn>(Symbol(devapi::kRt63ApiGetBIT));
    bitCount =
        reinterpret_cast<devapi::Rt63ApiGetLinkAnalysisBitCountFn>(Symbol(devapi::kRt63ApiGetLinkAnalysisBitCount));
    errorCount =
        reinterpret_cast<devapi::Rt63ApiGetLinkAnalysisErrorCountFn>(Symbol(devapi::kRt63ApiGetLinkAnalysisErrorCount));
    offsetFrequency =
        reinterpret_cast<devapi::Rt63ApiGetGetOffsetFrequencyFn>(Symbol(devapi::kRt63ApiGetGetOffsetFrequency));
    signalVoltage = reinterpret_cast<devapi::Rt63ApiGetSignalVoltageFn>(Symbol(devapi::kRt63ApiGetSignalVoltage));
    estimatedEsNo = reinterpret_cast<devapi::Rt63ApiGetEstimatedEsNoFn>(Symbol(devapi::kRt63ApiGetEstimatedEsNo));
    linkAnalysisStatus = reinterpret_cast<devapi::Rt63ApiGetLinkAnalysisOperationalStatusFn>(
        Symbol(devapi::kRt63ApiGetLinkAnalysisOperationalStatus));
    setQuickReact =
        reinterpret_cast<devapi::Rt63ApiSetBitsyncQuickReactModeFn>(Symbol(devapi::kRt63ApiSetBitsyncQuickReactMode));
}

SimLibrary::~SimLibrary() {
    if (handle_) ::dlclose(handle_);
}

// dlsym answers null for a name the library does not export, so that function pointer stays null.
void* SimLibrary::Symbol(const char* name) const { return ::dlsym(handle_, name); }

// count starts at -1, so an open that reports success without setting it returns -1.
int32_t SimLibrary::OpenCards() {
    uint8_t unused = 0;
    int32_t count = -1;
    int32_t bitsyncs[devapi::kRt63MaxReportedCards] = {};
    int32_t second[devapi::kRt63MaxReportedCards] = {};
    if (open(&unused, &count, bitsyncs, second) != devapi::kRt63CallOk) throw std::runtime_error("Rt63ApiOpen failed");
    return count;
}

devapi::Rt63BitsyncSetup ConsoleDefaultSetup() {
    // Value-initialised first, so every field not set below is zero.
    devapi::Rt63BitsyncSetup s{};
    s.Model = 0;
    s.InputSource = 1;
    s.LoopBandwidth = 2;
    s.BitRate = 1024000;
    s.BitDecisionDetector = 1;
    s.QuickReactMode = 1;
    s.StartupAutoTestEnabled = 1;
    s.Pattern15Bit = 1;
    return s;
}

}  // namespace rt63simtest
