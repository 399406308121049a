/*
 * Loads the card library, binds five required entry points and the other entries as optional, then
 * opens it to count cards and builds two channel objects for each card. When no usable card is
 * found it switches to simulate mode with two cards, and the IRIG calls then answer without
 * calling the library. Card throws on an index outside the cards in use, and Channel returns null.
 * All channels share the one function table and model state owned here.
 */
#include "rt61/progrt61class.h"

#include <stdexcept>

#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelTimersUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Sound.h"

namespace {

template <typename Fn>
Fn Lookup(platform::DynamicLibrary& library, const char* name) {
    // A missing symbol gives null, which both the required check in Bind and the optional entries
    // rely on.
    return reinterpret_cast<Fn>(library.Symbol(name));
}

}  // namespace

progrt61class::progrt61class(const std::string& libraryPath) : libraryPath_(libraryPath) {
    // OpenApi runs even when binding failed; it then stops at IsLoaded, which logs the failure.
    loaded_ = Bind();
    if (!loaded_) {
        SpeakerAlarm();
        platform::PauseMs(10);
        SpeakerTwoTone();
        inhouse::ShowMessageBox("RT61 DLL FAILED TO LOAD " + errorText_, "FATAL ERROR", inhouse::BoxIcon::Error);
        LogInfo(errorText_, 255, false);
    }
    OpenApi();
}

progrt61class::~progrt61class() {
    for (Rt61CardRecord& card : cards_) {
        // The channels are destroyed before Close and Unload because they hold references to api_
        // and state_.
        card.channel[0].reset();
        card.channel[1].reset();
    }
    if (loaded_) {
        CloseApi();
        library_.Unload();
    }
    loaded_ = false;
}

bool progrt61class::Bind() {
    const std::string& file = libraryPath_;
    if (!FileExists(file)) {
        errorText_ = "The DLL " + file + " Does NOT exist.  Ensure It exists!!";
        return false;
    }
    if (!library_.Load(file)) {
        errorText_ = "The DLL " + file + " didn't load. " + library_.LastError();
        // Clearing api_ keeps the table from holding pointers into a library that did not load.
        api_ = {};
        return false;
    }
    struct Required {
        const char* name;
        void** slot;
    };
    // If any of these five is missing, the library is unloaded and the whole bind fails.
    const Required required[] = {
        {devapi::kRt61ApiOpen, reinterpret_cast<void**>(&api_.Open)},
        {devapi::kRt61ApiClose, reinterpret_cast<void**>(&api_.Close)},
        {devapi::kRt61ApiGetIrigStatus, reinterpret_cast<void**>(&api_.GetIrigStatus)},
        {devapi::kRt61ApiGetIrigNowtime, reinterpret_cast<void**>(&api_.GetIrigNowtime)},
        {devapi::kRt61ApiLoadIrigSetup, reinterpret_cast<void**>(&api_.LoadIrigSetup)},
    };
    for (const Required& r : required) {
        *r.slot = library_.Symbol(r.name);
        if (!*r.slot) {
            errorText_ = std::string("Function ") + r.name + " for the DLL " + file + " didn't load";
            library_.Unload();
            api_ = {};
            return false;
        }
    }
    // A missing optional entry stays null, and each channel method checks for that before calling
    // it.
    api_.ReadLaFspEsnoStatus = Lookup<devapi::ReadRt61LaFspEsnoStatusFn>(library_, devapi::kReadRt61LaFspEsnoStatus);
    api_.ReadVoltsStatus = Lookup<devapi::ReadRt61VoltsStatusFn>(library_, devapi::kReadRt61VoltsStatus);
    api_.ReadCurrentSetupStatus =
        Lookup<devapi::ReadRt61CurrentSetupStatusFn>(library_, devapi::kReadRt61CurrentSetupStatus);
    api_.ReadRxBertStatus = Lookup<devapi::ReadRt61RxBertStatusFn>(library_, devapi::kReadRt61RxBertStatus);
    api_.ReadExtendedStatus = Lookup<devapi::ReadRt61ExtendedStatusFn>(library_, devapi::kReadRt61ExtendedStatus);
    api_.ReadGpioStatus = Lookup<devapi::ReadRt61GpioStatusFn>(library_, devapi::kReadRt61GpioStatus);
    api_.SetGpioSetup = Lookup<devapi::SetRt61GpioSetupFn>(library_, devapi::kSetRt61GpioSetup);
    api_.SetSetup = Lookup<devapi::SetRt61SetupFn>(library_, devapi::kSetRt61Setup);
    if (auto name = Lookup<devapi::Rt61ApiSimulatorNameFn>(library_, devapi::kRt61ApiSimulatorName)) {
        const char* text = name();
        // A null or empty name from the library is shown as "card simulator".
        simulatorName_ = text && *text ? text : "card simulator";
    }
    // The cards count as simulated only when a simulator name was set.
    state_.SetSimulatedCards(!simulatorName_.empty());
    LogInfo(console::CardLibraryLogLine(file, simulatorName_.empty() ? nullptr : simulatorName_.c_str()), 0, false);
    errorText_ = "NO ERROR";
    return true;
}

void progrt61class::OpenApi() {
    if (!IsLoaded()) return;
    uint8_t unused = 0;
    int32_t count = 0;
    int32_t first[devapi::kRt61MaxReportedCards] = {};
    int32_t second[devapi::kRt61MaxReportedCards] = {};
    // Open fills the count and two arrays of per-card presence values; the first argument is not
    // used afterwards.
    api_.Open(&unused, &count, first, second);

    LogInfo("Found " + FormatFixed(count, 2, 0) + " in the machine.", 0, false);
    // Extra cards are dropped, and only the first kMaxCards are used.
    if (count > rt61::kMaxCards) {
        count = rt61::kMaxCards;
        LogInfo(" Can only handle the first " + std::to_string(rt61::kMaxCards) + " cards.", 0, false);
    }
    // A zero in the first card's first presence value drops the count to 0, which then leads to
    // simulate mode below.
    if (count > 0 && first[0] == 0) {
        count = 0;
        LogWithSource(__FILE__, __LINE__, "progrt61class::OpenApi",
                      "The first card has no Rt61 Bitsync attached.  Setting to 0 cards", 0);
    }
    // A library may report a negative count; that is no card at all.
    if (count < 1) {
        simulate_ = true;
        state_.SetSimulateMode(true);
        count = 2;
        LogInfo("No cards found.  Setting to SIMULATE mode with Bitsyncs", 1, false);
        // In simulate mode both cards have both channels marked present.
        first[0] = first[1] = 1;
        second[0] = second[1] = 1;
    }
    cardCount_ = count;
    // This runs after cardCount_ is set, so every card in use is marked "Not Loaded".
    SetupsReplaced();  // nothing is sent yet
    for (int c = 0; c < cardCount_; ++c) {
        Rt61CardRecord& card = cards_[c];
        card.channel[0] = std::make_unique<progrt61bitsyncclass>(c, 0, api_, state_);
        card.channel[1] = std::make_unique<progrt61bitsyncclass>(c, 1, api_, state_);
        card.firstPresent = first[c];
        card.secondPresent = second[c];
        // Any second-channel value other than 1 marks a one-channel card, but both channel objects
        // are still created.
        card.oneChannel = second[c] != 1;
    }
}

bool progrt61class::IsLoaded() const {
    // The failure is logged on every call while the library is not loaded.
    if (!loaded_) LogInfo("RT61 DLL not loaded", 255, false);
    return loaded_;
}

void progrt61class::CloseApi() {
    if (loaded_ && api_.Close) api_.Close();
}

bool progrt61class::GetIrigStatus(int card, int32_t& status) {
    if (!IsLoaded() || ProgramClosing.load()) return false;  // no new call once closing
    // In simulate mode the status is reported as 1 with no library call.
    if (simulate_) {
        status = 1;
        return true;
    }
    // Only kIrigCallOk counts as success; any other code returns false.
    return api_.GetIrigStatus(card, &status) == devapi::kIrigCallOk;
}

bool progrt61class::GetIrigNowtime(int card, double& secondsOfYear) {
    if (!IsLoaded() || ProgramClosing.load()) return false;
    if (simulate_) {
        secondsOfYear = SecondsOfYearNow();
        return true;
    }
    return api_.GetIrigNowtime(card, &secondsOfYear) == devapi::kIrigCallOk;
}

bool progrt61class::LoadIrigSetup(int card, const devapi::IrigSetup& setup) {
    if (!IsLoaded() || ProgramClosing.load()) return false;
    if (simulate_) return true;
    return api_.LoadIrigSetup(card, &setup) == devapi::kIrigCallOk;
}

bool progrt61class::SendIrigSetup(int card) {
    // The range is checked before cards_ is indexed.
    if (card < 0 || card >= cardCount_) return false;
    const bool attempted = loaded_ && !ProgramClosing.load();
    int32_t result = 0;
    bool taken = false;
    // In simulate mode the setup counts as taken and result stays 0.
    if (attempted && simulate_) {
        taken = true;
    } else if (attempted) {
        result = api_.LoadIrigSetup(card, &cards_[card].irig.Setup);
        taken = result == devapi::kIrigCallOk;
    }
    // IRIG is reported under its own unit index, kIrigUnit, next to the channels.
    state_.SendResult(card, kIrigUnit, attempted, taken, "RT61 Card " + std::to_string(card + 1) + " IRIG", result);
    return taken;
}

void progrt61class::SetupsReplaced() {
    for (int card = 0; card < cardCount_; ++card)
        for (int unit = 0; unit < console::kSetupUnits; ++unit) state_.MarkNotLoaded(card, unit);
    state_.Changed();
}

Rt61CardRecord& progrt61class::Card(int card) {
    // An index outside the cards in use throws, while Channel returns null for the same case.
    if (card < 0 || card >= cardCount_) throw std::out_of_range("card " + std::to_string(card) + " is not in use");
    return cards_[card];
}

progrt61bitsyncclass* progrt61class::Channel(int card, int channel) {
    if (card < 0 || card >= cardCount_ || channel < 0 || channel >= rt61::kChannelsPerCard) return nullptr;
    return cards_[card].channel[channel].get();
}
