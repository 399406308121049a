#pragma once
// Loads a private copy of the built RT63DLL.so the way a console does: copied into a
// fresh start-up folder beside an RT63SIM.INI, opened with dlopen, bound by name.
#include <optional>
#include <string>

#include "deviceapi/Rt63Api.h"
#include "testsupport/Files.h"

namespace rt63simtest {

enum class Build { Main, NoFspCount, Unnamed };

class SimLibrary {
public:
    // ini: the text of RT63SIM.INI; nullopt writes no file.
    explicit SimLibrary(const std::optional<std::string>& ini, Build build = Build::Main);
    ~SimLibrary();
    SimLibrary(const SimLibrary&) = delete;
    SimLibrary& operator=(const SimLibrary&) = delete;

    void* Symbol(const char* name) const;
    const std::string& Folder() const { return folder_; }
    std::string Path() const { return folder_ + "/RT63DLL.so"; }

    // Opens the library and answers the card count it reported.
    int32_t OpenCards();

    devapi::Rt63ApiOpenFn open = nullptr;
    devapi::Rt63ApiCloseFn close = nullptr;
    devapi::Rt63ApiGetIrigStatusFn irigStatus = nullptr;
    devapi::Rt63ApiGetIrigNowtimeFn irigNowtime = nullptr;
    devapi::Rt63ApiLoadIrigSetupFn loadIrigSetup = nullptr;
    devapi::Rt63ApiGetBitsyncMaxInputSourceFn maxInputSource = nullptr;
    devapi::Rt63ApiGetBitsyncStatusFn bitsyncStatus = nullptr;
    devapi::Rt63ApiLoadBitsyncSetupFn loadBitsyncSetup = nullptr;
    devapi::Rt63ApiGetBitsyncOptionsFn bitsyncOptions = nullptr;
    devapi::Rt63ApiGetBitsyncProgrammedBitRateFn programmedBitRate = nullptr;
    devapi::Rt63ApiGetBitSyncOperationalStatusFn operationalStatus = nullptr;
    devapi::Rt63ApiGetBITFn bit = nullptr;
    devapi::Rt63ApiGetLinkAnalysisBitCountFn bitCount = nullptr;
    devapi::Rt63ApiGetLinkAnalysisErrorCountFn errorCount = nullptr;
    devapi::Rt63ApiGetGetOffsetFrequencyFn offsetFrequency = nullptr;
    devapi::Rt63ApiGetSignalVoltageFn signalVoltage = nullptr;
    devapi::Rt63ApiGetEstimatedEsNoFn estimatedEsNo = nullptr;
    devapi::Rt63ApiGetLinkAnalysisOperationalStatusFn linkAnalysisStatus = nullptr;
    devapi::Rt63ApiSetBitsyncQuickReactModeFn setQuickReact = nullptr;

private:
    testsupport::TempFolder temp_{"rt63sim"};
    std::string folder_;
    void* handle_ = nullptr;
};

// The record a console sends for a new card: model 0, the simulator input, 1.024 Mbps.
devapi::Rt63BitsyncSetup ConsoleDefaultSetup();

}  // namespace rt63simtest
