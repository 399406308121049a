// The library's entry points: the only symbols it exports.
#include <string>
#include <type_traits>

#include "deviceapi/Rt61Api.h"
#include "rt61sim/Rt61Simulator.h"
#include "sim/SimSettings.h"

// extern "C" keeps each name unmangled for lookup by its plain name, and default visibility marks
// it for export.
#define RT61_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// RT61SIM.INI lives beside the library, in the start-up folder of the program that
// loaded it; when the library cannot tell where it was loaded from, the current folder.
std::string IniFolder() {
    const std::string folder = simcommon::LibraryFolder();
    // LibraryFolder is empty when dladdr cannot name the object.
    return folder.empty() ? "." : folder;
}

rt61sim::Rt61Simulator& Sim() {
    // A function-local static is built once, on the first call from any entry point, and C++ makes
    // that setup thread-safe. The settings folder is fixed at that moment.
    static rt61sim::Rt61Simulator sim(IniFolder());
    return sim;
}

}  // namespace

using namespace devapi;

RT61_EXPORT int32_t Rt61ApiOpen(uint8_t* unused, int32_t* cardCount, int32_t* firstPresent, int32_t* secondPresent) {
    // The configured delay is served before the simulator call itself, and DelayIfSlow sleeps
    // without holding the simulator's lock.
    Sim().DelayIfSlow(kRt61ApiOpen);
    return Sim().Open(unused, cardCount, firstPresent, secondPresent);
}

RT61_EXPORT int32_t Rt61ApiClose() {
    Sim().DelayIfSlow(kRt61ApiClose);
    return Sim().Close();
}

RT61_EXPORT int32_t Rt61ApiGetIrigStatus(int32_t card, int32_t* status) {
    Sim().DelayIfSlow(kRt61ApiGetIrigStatus);
    return Sim().GetIrigStatus(card, status);
}

#ifndef RT61SIM_WITHOUT_IRIG_NOWTIME
// Builds that define this macro leave the export out, and its type check sits inside the same
// guard.
RT61_EXPORT int32_t Rt61ApiGetIrigNowtime(int32_t card, double* secondsOfYear) {
    Sim().DelayIfSlow(kRt61ApiGetIrigNowtime);
    return Sim().GetIrigNowtime(card, secondsOfYear);
}
// Compilation fails if the signature drifts from the pointer type a console binds it as.
static_assert(std::is_same_v<decltype(&Rt61ApiGetIrigNowtime), Rt61ApiGetIrigNowtimeFn>);
#endif

RT61_EXPORT int32_t Rt61ApiLoadIrigSetup(int32_t card, const IrigSetup* setup) {
    Sim().DelayIfSlow(kRt61ApiLoadIrigSetup);
    return Sim().LoadIrigSetup(card, setup);
}

RT61_EXPORT uint8_t ReadRt61LaFspEsnoStatus(int32_t card, int32_t channel, Rt61SignalQualityBlock* block) {
    Sim().DelayIfSlow(kReadRt61LaFspEsnoStatus);
    return Sim().ReadSignalQuality(card, channel, block);
}

RT61_EXPORT uint8_t ReadRt61VoltsStatus(int32_t card, int32_t channel, Rt61VoltsStatus* status) {
    Sim().DelayIfSlow(kReadRt61VoltsStatus);
    return Sim().ReadVolts(card, channel, status);
}

RT61_EXPORT uint8_t ReadRt61CurrentSetupStatus(int32_t card, int32_t channel, Rt61SetupInForce* status) {
    Sim().DelayIfSlow(kReadRt61CurrentSetupStatus);
    return Sim().ReadSetupInForce(card, channel, status);
}

RT61_EXPORT uint8_t ReadRt61RxBertStatus(int32_t card, int32_t channel, Rt61BertStatus* status) {
    Sim().DelayIfSlow(kReadRt61RxBertStatus);
    return Sim().ReadBert(card, channel, status);
}

RT61_EXPORT uint8_t ReadRt61ExtendedStatus(int32_t card, int32_t channel, Rt61DetectorStatus* status) {
    Sim().DelayIfSlow(kReadRt61ExtendedStatus);
    return Sim().ReadDetector(card, channel, status);
}

RT61_EXPORT uint8_t ReadRt61GpioStatus(int32_t card, Rt61Gpio* status) {
    Sim().DelayIfSlow(kReadRt61GpioStatus);
    return Sim().ReadGpio(card, status);
}

RT61_EXPORT uint8_t SetRt61GpioSetup(int32_t card, const Rt61Gpio* setup) {
    Sim().DelayIfSlow(kSetRt61GpioSetup);
    return Sim().SetGpio(card, setup);
}

RT61_EXPORT uint8_t SetRt61Setup(int32_t card, int32_t channel, const Rt61BitsyncSetup* setup) {
    Sim().DelayIfSlow(kSetRt61Setup);
    return Sim().SetSetup(card, channel, setup);
}

#ifndef RT61SIM_WITHOUT_SIMULATOR_NAME
// Says what this library is, so a console names its cards simulated.
RT61_EXPORT const char* Rt61ApiSimulatorName() { return "RT61 card simulator"; }
// Checked like the other entry points, inside the same guard as the export.
static_assert(std::is_same_v<decltype(&Rt61ApiSimulatorName), Rt61ApiSimulatorNameFn>);
#endif

// The entry points must keep the exact types a console binds them as.
static_assert(std::is_same_v<decltype(&Rt61ApiOpen), Rt61ApiOpenFn>);
// Each assert ties one export to its pointer type in the device API header.
static_assert(std::is_same_v<decltype(&Rt61ApiClose), Rt61ApiCloseFn>);
static_assert(std::is_same_v<decltype(&Rt61ApiGetIrigStatus), Rt61ApiGetIrigStatusFn>);
static_assert(std::is_same_v<decltype(&Rt61ApiLoadIrigSetup), Rt61ApiLoadIrigSetupFn>);
static_assert(std::is_same_v<decltype(&ReadRt61LaFspEsnoStatus), ReadRt61LaFspEsnoStatusFn>);
static_assert(std::is_same_v<decltype(&ReadRt61VoltsStatus), ReadRt61VoltsStatusFn>);
static_assert(std::is_same_v<decltype(&ReadRt61CurrentSetupStatus), ReadRt61CurrentSetupStatusFn>);
static_assert(std::is_same_v<decltype(&ReadRt61RxBertStatus), ReadRt61RxBertStatusFn>);
static_assert(std::is_same_v<decltype(&ReadRt61ExtendedStatus), ReadRt61ExtendedStatusFn>);
static_assert(std::is_same_v<decltype(&ReadRt61GpioStatus), ReadRt61GpioStatusFn>);
static_assert(std::is_same_v<decltype(&SetRt61GpioSetup), SetRt61GpioSetupFn>);
static_assert(std::is_same_v<decltype(&SetRt61Setup), SetRt61SetupFn>);
