#pragma once
// Loads a private copy of the built RT61DLL.so from a fresh start-up folder holding the
// given RT61SIM.INI, the way a console loads its device library.
#include <optional>
#include <string>

#include "deviceapi/Rt61Api.h"
#include "testsupport/Files.h"

class SimLibrary {
public:
    enum class Build { Normal, WithoutIrigNowtime, Unnamed };

    // iniText empty: no RT61SIM.INI at all.
    explicit SimLibrary(const std::string& iniText, Build build = Build::Normal);
    ~SimLibrary();
    SimLibrary(const SimLibrary&) = delete;
    SimLibrary& operator=(const SimLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    const std::string& Error() const { return error_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Path() const { return path_; }
    void* Symbol(const char* name) const;

    template <typename Fn>
    Fn Get(const char* name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    // Opens the cards; the count the library reported.
    int32_t Open(int32_t first[devapi::kRt61MaxReportedCards] = nullptr,
                 int32_t second[devapi::kRt61MaxReportedCards] = nullptr);

    devapi::Rt61ApiOpenFn open = nullptr;
    devapi::Rt61ApiCloseFn close = nullptr;
    devapi::Rt61ApiGetIrigStatusFn irigStatus = nullptr;
    devapi::Rt61ApiGetIrigNowtimeFn irigNowtime = nullptr;
    devapi::Rt61ApiLoadIrigSetupFn loadIrig = nullptr;
    devapi::ReadRt61LaFspEsnoStatusFn readQuality = nullptr;
    devapi::ReadRt61VoltsStatusFn readVolts = nullptr;
    devapi::ReadRt61CurrentSetupStatusFn readSetupInForce = nullptr;
    devapi::ReadRt61RxBertStatusFn readBert = nullptr;
    devapi::ReadRt61ExtendedStatusFn readDetector = nullptr;
    devapi::ReadRt61GpioStatusFn readGpio = nullptr;
    devapi::SetRt61GpioSetupFn setGpio = nullptr;
    devapi::SetRt61SetupFn setSetup = nullptr;

private:
    testsupport::TempFolder temp_{"rt61sim"};
    std::string folder_;
    std::string path_;
    std::string error_;
    void* handle_ = nullptr;
};

// A setup the card takes: the given input, 1 Mb/s NRZ-L, test pattern PRN 15.
devapi::Rt61BitsyncSetup ValidSetup(int32_t inputSelect);
