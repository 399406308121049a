/*
 * Loads the RT63 device library at run time and binds its entry points by name. Each entry is
 * wrapped in a per-card call that checks the library is loaded, the program is not closing and the
 * card is valid. Opening the API fixes the card count; when no card is reported, it switches to
 * simulate mode with three bitsync cards, and the per-card calls then return made-up values
 * instead of calling the library. Each card's setup, quick react flag, card info and last status
 * sit in a slot guarded by its own mutex. Device calls hold apiGuard_ shared while open and close
 * hold it exclusively, so closing waits for calls in flight. The status getters store what they
 * read in the card's status, from which ComputeBitErrorRate derives the error rate.
 */
#include "rt63/progrt63class.h"

#include <cstring>
#include <stdexcept>

#include "inhouse/DeviceCalls.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelTimersUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Sound.h"

// Every call of an entry point is marked in flight under the entry point's name, so a close
// that cannot wait for a hung one can say which it left behind.
#define RT63_CALL(entry, ...) inhouse::MarkedDeviceCall("Rt63Api" #entry, api_.entry __VA_OPT__(, ) __VA_ARGS__)

namespace rt63 {

using namespace devapi;

// LoadDll looks up each name in turn and stores its symbol in the slot at the same position in
// EntrySlots; the second text is the start of the failure reason when that name is missing.
const Rt63Binding kRt63Bindings[kRt63ExportCount] = {
    {kRt63ApiOpen, "Function Rt63ApiOpen"},
    {kRt63ApiClose, "Function Rt63ApiClose"},
    {kRt63ApiGetIrigStatus, "Function Rt63ApiGetIrigStatus"},
    {kRt63ApiGetIrigNowtime, "Function Rt63ApiGetIrigNowtime"},
    {kRt63ApiLoadIrigSetup, "Function Rt63ApiLoadIrigSetup"},
    {kRt63ApiGetBitsyncMaxInputSource, "Function Rt63ApiGetBitsyncMaxInputSource"},
    {kRt63ApiGetBitsyncStatus, "Function Rt63ApiGetBitsyncStatus"},
    {kRt63ApiLoadBitsyncSetup, "Function Rt63ApiLoadBitsyncSetup"},
    {kRt63ApiGetBitsyncOptions, "Function Rt63ApiGetBitsyncOptions"},
    {kRt63ApiGetBitsyncProgrammedBitRate, "Function Rt63ApiGetBitsyncProgrammedBitRate"},
    {kRt63ApiGetBitsyncProgrammedInputCode, "Function Rt63ApiGetBitsyncProgrammedInputCode"},
    {kRt63ApiGetBitsyncProgrammedOutputCode, "Function Rt63ApiGetBitsyncProgrammedOutputCode"},
    {kRt63ApiGetBitsyncProgrammedLoopBw, "Function Rt63ApiGetBitsyncProgrammedLoopBw"},
    {kRt63ApiGetBitSyncOperationalStatus, "Function Rt63ApiGetBitSyncOperationalStatus"},
    {kRt63ApiGetBIT, "Function Rt63ApiGetBIT"},
    {kRt63ApiGetLinkAnalysisBitCount, "Function Rt63ApiGetLinkAnalysisBitCount"},
    {kRt63ApiGetLinkAnalysisErrorCount, "Function Rt63ApiGetLinkAnalysisErrorCount"},
    {kRt63ApiGetGetOffsetFrequency, "Function Rt63ApiGetGetOffsetFrequency"},
    {kRt63ApiGetSignalVoltage, "Function Rt63ApiGetSignalVoltage"},
    {kRt63ApiGetEstimatedEsNo, "Function Rt63ApiGetEstimatedEsNo"},
    {kRt63ApiGetLinkAnalysisOperationalStatus, "Function Rt63ApiGetLinkAnalysisOperationalStatus"},
    {kRt63ApiSetBitsyncQuickReactMode, "Function Rt63ApiSetBitsyncQuickReactMode"},
    {kRt63ApiGetBsEnableFspOption, "Function Rt63ApiGetBsEnableFspOptionCb"},
    {kRt63ApiEnableBsFspSigQualMode, "Function Rt63ApiEnableBsFspSigQualModeCb"},
    {kRt63ApiDisableBsFspSigQualMode, "Function Rt63ApiDisableBsFspSigQualModeCb"},
    {kRt63ApiGetBsFspCount, "Function Rt63ApiGetBsFspCount"},
};

namespace {

// The entry-point slots in binding order, so one loop binds them all.
std::array<void**, kRt63ExportCount> EntrySlots(Rt63Entries& e) {
    // This order must match kRt63Bindings entry for entry; a swap would put one export's address
    // into another entry's function pointer.
    return {reinterpret_cast<void**>(&e.Open),
            reinterpret_cast<void**>(&e.Close),
            reinterpret_cast<void**>(&e.GetIrigStatus),
            reinterpret_cast<void**>(&e.GetIrigNowtime),
            reinterpret_cast<void**>(&e.LoadIrigSetup),
            reinterpret_cast<void**>(&e.GetBitsyncMaxInputSource),
            reinterpret_cast<void**>(&e.GetBitsyncStatus),
            reinterpret_cast<void**>(&e.LoadBitsyncSetup),
            reinterpret_cast<void**>(&e.GetBitsyncOptions),
            reinterpret_cast<void**>(&e.GetBitsyncProgrammedBitRate),
            reinterpret_cast<void**>(&e.GetBitsyncProgrammedInputCode),
            reinterpret_cast<void**>(&e.GetBitsyncProgrammedOutputCode),
            reinterpret_cast<void**>(&e.GetBitsyncProgrammedLoopBw),
            reinterpret_cast<void**>(&e.GetBitSyncOperationalStatus),
            reinterpret_cast<void**>(&e.GetBIT),
            reinterpret_cast<void**>(&e.GetLinkAnalysisBitCount),
            reinterpret_cast<void**>(&e.GetLinkAnalysisErrorCount),
            reinterpret_cast<void**>(&e.GetGetOffsetFrequency),
            reinterpret_cast<void**>(&e.GetSignalVoltage),
            reinterpret_cast<void**>(&e.GetEstimatedEsNo),
            reinterpret_cast<void**>(&e.GetLinkAnalysisOperationalStatus),
            reinterpret_cast<void**>(&e.SetBitsyncQuickReactMode),
            reinterpret_cast<void**>(&e.GetBsEnableFspOption),
            reinterpret_cast<void**>(&e.EnableBsFspSigQualMode),
            reinterpret_cast<void**>(&e.DisableBsFspSigQualMode),
            reinterpret_cast<void**>(&e.GetBsFspCount)};
}

std::string CountText(double n) { return FormatFixed(n, 2, 0); }

}  // namespace

progrt63class::progrt63class(const std::string& dllPath) {
    // The atomic arrays are cleared one by one before any call can read them.
    for (auto& s : lastBitsyncStatus_) s.store(0);
    for (auto& e : extendedInputs_) e.store(false);
    // A failed load sounds the alarm, shows and logs the reason, and still calls OpenApi. OpenApi
    // then only logs that the library is not loaded, and every later device call refuses.
    if (!LoadDll(dllPath, loadReason_)) {
        SpeakerAlarm();
        platform::PauseMs(10);
        SpeakerTwoTone();
        const std::string text = "RT63 DLL FAILED TO LOAD " + loadReason_;
        inhouse::ShowMessageBox(text, "FATAL ERROR", inhouse::BoxIcon::Error);
        LogMessage(text, 255);
    }
    OpenApi();
}

progrt63class::~progrt63class() {
    // Close and unload run only after a successful load; the flag is cleared in both cases.
    if (dllLoaded_.load()) {
        CloseApi();
        UnloadDll();
    }
    dllLoaded_.store(false);
}

void progrt63class::UnloadDll() {
    module_.Unload();
    // Clearing the entries after unloading leaves no pointer into the released module.
    api_ = Rt63Entries{};
}

bool progrt63class::LoadDll(const std::string& path, std::string& reason) {
    // The flag is cleared first, so a load that fails at any step leaves the object marked as not
    // loaded.
    dllLoaded_.store(false);
    if (!FileExists(path)) {
        reason = "The DLL " + path + " Does NOT exist.  Ensure It exists!!";
        return false;
    }
    if (!module_.Load(path)) {
        reason = "The DLL " + path + " didn't load. " + module_.LastError();
        api_ = Rt63Entries{};
        return false;
    }
    auto slots = EntrySlots(api_);
    for (int i = 0; i < kRt63ExportCount; ++i) {
        void* symbol = module_.Symbol(kRt63Bindings[i].name);
        // One missing export fails the whole load: the module is unloaded and the entries cleared,
        // so no partial binding remains.
        if (symbol == nullptr) {
            reason = std::string(kRt63Bindings[i].failureText) + " for the DLL " + path + " didn't load";
            UnloadDll();
            return false;
        }
        *slots[i] = symbol;
    }
    simulatorName_.clear();
    // The simulator-name export is optional. When it is present the cards count as simulated, and
    // a null or empty name is replaced by "card simulator" so simulatorName_ stays non-empty.
    if (auto name = reinterpret_cast<Rt63ApiSimulatorNameFn>(module_.Symbol(kRt63ApiSimulatorName))) {
        const char* text = name();
        simulatorName_ = text && *text ? text : "card simulator";
    }
    state_.SetSimulatedCards(!simulatorName_.empty());
    LogMessage(console::CardLibraryLogLine(path, simulatorName_.empty() ? nullptr : simulatorName_.c_str()), 0);
    reason = "NO ERROR";
    dllLoaded_.store(true);
    return true;
}

bool progrt63class::Usable(int card) {
    if (!dllLoaded_.load()) {
        LogMessage("RT63 DLL not loaded", 255);
        return false;
    }
    // Once the program closes no new device call starts, so with a slow or hung library
    // the close waits for the calls in flight only.
    if (ProgramClosing.load()) return false;
    return ValidCard(card);
}

void progrt63class::OpenApi() {
    if (!dllLoaded_.load()) {
        LogMessage("RT63 DLL not loaded", 255);
        return;
    }
    // Held exclusively, so no other device call runs while the API opens.
    std::unique_lock api(apiGuard_);
    uint8_t unused = 0;
    int32_t count = 0;  // a failed open reports no card
    int32_t bitsyncs[kRt63MaxReportedCards] = {};
    int32_t second[kRt63MaxReportedCards] = {};
    RT63_CALL(Open, &unused, &count, bitsyncs, second);
    LogMessage("Found " + CountText(count) + " in the machine.", 0);
    // A count above kMaxCards is logged in full, then cut to kMaxCards.
    if (count > kMaxCards) {
        count = kMaxCards;
        LogMessage(" Can only handle the first " + CountText(kMaxCards) + " cards.", 0);
    }
    // With no card, simulate mode pretends three cards each report a bitsync count of 1 and a
    // second value of 0.
    if (count < 1) {
        simulate_.store(true);
        state_.SetSimulateMode(true);
        noCards_.store(true);
        count = 3;
        LogMessage("No cards found.  Setting to SIMULATE mode with Bitsyncs", 1);
        for (int i = 0; i < 3; ++i) {
            bitsyncs[i] = 1;
            second[i] = 0;
        }
    }
    cardCount_.store(count);
    // Called after cardCount_ is set, so every counted card is marked as not loaded.
    SetupsReplaced();  // nothing is sent yet
    for (int card = 0; card < count; ++card) {
        int32_t maxSource = kRt63BasicMaxInputSource;
        // maxSource keeps the basic value unless the library writes a larger one, and only a
        // larger value turns on the extended inputs.
        RT63_CALL(GetBitsyncMaxInputSource, card, &maxSource);
        extendedInputs_[card].store(maxSource > kRt63BasicMaxInputSource);
        std::lock_guard lock(slotGuard_[card]);
        Rt63CardInfo& info = slots_[card].info;
        info.bitsyncCount = bitsyncs[card];
        info.cardValue2 = second[card];
        // hasBitsync needs a count of exactly 1; any other count, such as 2, leaves it false.
        info.hasBitsync = bitsyncs[card] == 1;
    }
}

void progrt63class::CloseApi() {
    if (!dllLoaded_.load()) return;
    // The exclusive lock waits until every call holding apiGuard_ shared has returned.
    std::unique_lock api(apiGuard_);
    RT63_CALL(Close);
}

std::size_t progrt63class::Index(int card) {
    // Every slot accessor goes through here, so a card that ValidCard rejects throws
    // std::out_of_range instead of indexing past slots_.
    if (!ValidCard(card)) throw std::out_of_range("card " + std::to_string(card) + " is outside the card slots");
    return static_cast<std::size_t>(card);
}

Rt63CardInfo progrt63class::CardInfo(int card) const {
    std::lock_guard lock(slotGuard_[Index(card)]);
    return slots_[Index(card)].info;
}

bool progrt63class::QuickReact(int card) const {
    std::lock_guard lock(slotGuard_[Index(card)]);
    return slots_[Index(card)].quickReact;
}

void progrt63class::SetQuickReact(int card, bool on) {
    {
        std::lock_guard lock(slotGuard_[Index(card)]);
        slots_[Index(card)].quickReact = on;
    }
    state_.Changed();
}

Rt63BitsyncSetup progrt63class::Setup(int card) const {
    std::lock_guard lock(slotGuard_[Index(card)]);
    return slots_[Index(card)].setup;
}

void progrt63class::SetSetup(int card, const Rt63BitsyncSetup& setup) {
    {
        std::lock_guard lock(slotGuard_[Index(card)]);
        slots_[Index(card)].setup = setup;
    }
    state_.Changed();
}

void progrt63class::SetupsReplaced() {
    // Only cards below the current count are marked, followed by one change notice.
    for (int card = 0; card < cardCount_.load(); ++card) state_.MarkNotLoaded(card, 0);
    state_.Changed();
}

bool progrt63class::SendSetups(int card, const Rt63BitsyncSetup& sent) {
    if (!ValidCard(card)) return false;
    // When the library is not loaded or the program is closing, SendResult is told nothing was
    // attempted. Simulate mode counts as attempted and taken, with no call made.
    const bool attempted = dllLoaded_.load() && !ProgramClosing.load();
    int32_t result = kRt63CallOk;
    if (attempted && !simulate_.load()) {
        // The IRIG setup and quick flag are copied before apiGuard_ is taken; QuickReact takes the
        // slot mutex itself.
        const IrigSetup irig = irig_[card].Setup;
        const uint8_t quick = QuickReact(card) ? 1 : 0;
        std::shared_lock api(apiGuard_);
        // Every call is made; the first refusal is the one reported.
        const int32_t results[] = {RT63_CALL(LoadIrigSetup, card, &irig), RT63_CALL(LoadBitsyncSetup, card, &sent),
                                   RT63_CALL(SetBitsyncQuickReactMode, card, quick)};
        // The loop keeps the first non-ok value, so results {ok, 5, 7} report 5.
        for (int32_t r : results)
            if (result == kRt63CallOk) result = r;
    }
    const bool taken = result == kRt63CallOk;
    state_.SendResult(card, 0, attempted, taken, "RT60P Card " + std::to_string(card + 1), result);
    // True only when a send was attempted and all three calls were accepted.
    return attempted && taken;
}

void progrt63class::EditSetup(int card, const std::function<void(Rt63BitsyncSetup&)>& edit) {
    // The edit runs on a copy with no lock held, so it may call other accessors; the slot then
    // gets the edited copy in one SetSetup.
    Rt63BitsyncSetup copy = Setup(card);
    edit(copy);
    SetSetup(card, copy);
}

Rt63BitsyncStatus progrt63class::Status(int card) const {
    std::lock_guard lock(slotGuard_[Index(card)]);
    return slots_[Index(card)].status;
}

void progrt63class::SetStatus(int card, const Rt63BitsyncStatus& status) {
    std::lock_guard lock(slotGuard_[Index(card)]);
    slots_[Index(card)].status = status;
}

bool progrt63class::BerTesting(int card) const { return Setup(card).BerTestingEnabled != 0; }

uint32_t progrt63class::Random(uint32_t mask) {
    // Calls to RandomBits through here are serialised by randomGuard_, since the simulated getters
    // may run on several threads.
    std::lock_guard lock(randomGuard_);
    return RandomBits(mask);
}

bool progrt63class::GetIrigStatus(int card, int32_t& status) {
    if (!Usable(card)) return false;
    if (simulate_.load()) {
        // Simulate mode reports IRIG status 1, and the IRIG time call below reports the current
        // seconds of the year.
        status = 1;
        return true;
    }
    std::shared_lock api(apiGuard_);
    return RT63_CALL(GetIrigStatus, card, &status) == kRt63CallOk;
}

bool progrt63class::GetIrigNowtime(int card, double& secondsOfYear) {
    if (!Usable(card)) return false;
    if (simulate_.load()) {
        secondsOfYear = SecondsOfYearNow();
        return true;
    }
    std::shared_lock api(apiGuard_);
    return RT63_CALL(GetIrigNowtime, card, &secondsOfYear) == kRt63CallOk;
}

bool progrt63class::LoadIrigSetup(int card) {
    if (!Usable(card)) return false;
    if (simulate_.load()) return true;
    const IrigSetup setup = irig_[card].Setup;
    std::shared_lock api(apiGuard_);
    return RT63_CALL(LoadIrigSetup, card, &setup) == kRt63CallOk;
}

bool progrt63class::GetBitsyncStatus(int card, int32_t& lockStatus) {
    // Zeroed first, so any refusal returns with lockStatus 0.
    lockStatus = 0;
    if (!Usable(card)) return false;
    if (simulate_.load()) {
        // Random(50) above 10 reads as locked; anything else reads as searching.
        lockStatus = Random(50) > 10 ? kRt63LockLocked : kRt63LockSearch;
        return true;
    }
    // The previous reading is passed in, so a library that leaves the value untouched reports the
    // last one again; the result is stored whether the call succeeded or not.
    lockStatus = lastBitsyncStatus_[card].load();
    int32_t result;
    {
        std::shared_lock api(apiGuard_);
        result = RT63_CALL(GetBitsyncStatus, card, &lockStatus);
    }
    lastBitsyncStatus_[card].store(lockStatus);
    return result == kRt63CallOk;
}

bool progrt63class::LoadBitsyncSetup(int card, const Rt63BitsyncSetup& setup) {
    if (!Usable(card)) return false;
    if (simulate_.load()) return true;
    std::shared_lock api(apiGuard_);
    return RT63_CALL(LoadBitsyncSetup, card, &setup) == kRt63CallOk;
}

bool progrt63class::GetBitsyncOptions(int card) {
    if (!Usable(card)) return false;
    if (simulate_.load()) return true;
    // Status fields change only after a successful call; in simulate mode they are left as they
    // are.
    uint8_t a = 0, fitted = 0;
    {
        std::shared_lock api(apiGuard_);
        if (RT63_CALL(GetBitsyncOptions, card, &a, &fitted) != kRt63CallOk) return false;
    }
    StoreStatus(card, [&](Rt63BitsyncStatus& st) {
        st.optionA = a;
        st.linkAnalysisFitted = fitted;
    });
    return true;
}

bool progrt63class::GetBitsyncProgrammedBitRate(int card) {
    if (!Usable(card)) return false;
    if (simulate_.load()) return true;
    int32_t rate = 0;
    {
        std::shared_lock api(apiGuard_);
        if (RT63_CALL(GetBitsyncProgrammedBitRate, card, &rate) != kRt63CallOk) return false;
    }
    bool moved = false;
    // moved is computed inside the status update, so Changed fires only when the value is new;
    // reading 1024000 twice raises it once.
    StoreStatus(card, [&](Rt63BitsyncStatus& st) {
        moved = st.programmedBitRate != rate;
        st.programmedBitRate = rate;
    });
    if (moved) state_.Changed();  // the card's read-back: the link-analysis page shows it
    return true;
}

bool progrt63class::GetBitSyncOperationalStatus(int card) {
    if (!Usable(card)) return false;
    uint8_t f[4] = {};
    if (simulate_.load()) {
        // With BER testing off, simulate mode leaves the flags as they were and still reports
        // success.
        if (!BerTesting(card)) return true;
        for (auto& flag : f) flag = Random(50) > 25 ? 1 : 0;
    } else {
        std::shared_lock api(apiGuard_);
        if (RT63_CALL(GetBitSyncOperationalStatus, card, &f[0], &f[1], &f[2], &f[3]) != kRt63CallOk) return false;
    }
    StoreStatus(card, [&](Rt63BitsyncStatus& st) { std::memcpy(st.operationalStatus, f, sizeof f); });
    return true;
}

bool progrt63class::GetBIT(int card) {
    if (!Usable(card)) return false;
    uint8_t b[5] = {};
    if (simulate_.load()) {
        if (!BerTesting(card)) return true;
        // Each simulated BIT byte is random with fixed bits forced on, except byte 2, which is
        // always 255.
        b[0] = uint8_t(Random(255) | 0x22);
        b[1] = uint8_t(Random(255) | 0xE1);
        b[2] = 255;
        b[3] = uint8_t(Random(255) | 0xA1);
        b[4] = uint8_t(Random(255) | 0xC0);
    } else {
        std::shared_lock api(apiGuard_);
        if (RT63_CALL(GetBIT, card, &b[0], &b[1], &b[2], &b[3], &b[4]) != kRt63CallOk) return false;
    }
    StoreStatus(card, [&](Rt63BitsyncStatus& st) { std::memcpy(st.bit, b, sizeof b); });
    return true;
}

bool progrt63class::GetLinkAnalysisBitCount(int card) {
    if (!Usable(card)) return false;
    if (simulate_.load()) return true;
    uint32_t count = 0;
    {
        std::shared_lock api(apiGuard_);
        if (RT63_CALL(GetLinkAnalysisBitCount, card, &count) != kRt63CallOk) return false;
    }
    // The counts are stored raw; ComputeBitErrorRate later turns them into bitErrorRate.
    StoreStatus(card, [&](Rt63BitsyncStatus& st) { st.linkAnalysisBitCount = count; });
    return true;
}

bool progrt63class::GetLinkAnalysisErrorCount(int card) {
    if (!Usable(card)) return false;
    if (simulate_.load()) return true;
    uint32_t count = 0;
    {
        std::shared_lock api(apiGuard_);
        if (RT63_CALL(GetLinkAnalysisErrorCount, card, &count) != kRt63CallOk) return false;
    }
    StoreStatus(card, [&](Rt63BitsyncStatus& st) { st.linkAnalysisErrorCount = count; });
    return true;
}

bool progrt63class::ReadTextValue(int card, const char* name, TextCall call, bool emptyIsZero, const char* failureText,
                                  double Rt63BitsyncStatus::*field) {
    // 17 blanks and the terminator, as the library expects; the slack beyond its 18
    // characters only guards against a library that overruns them.
    char buffer[64] = {};
    // Only the first kRt63MaxTextLength bytes become blanks; the rest of the buffer stays zero.
    std::memset(buffer, ' ', kRt63MaxTextLength);
    {
        std::shared_lock api(apiGuard_);
        // The call goes through MarkedDeviceCall with the name passed in, as RT63_CALL does for
        // the other entries.
        if (inhouse::MarkedDeviceCall(name, call, card, buffer) != kRt63CallOk) return false;
    }
    // A terminator is forced at the last byte, so the string taken below ends inside the buffer
    // whatever the library wrote.
    buffer[sizeof buffer - 1] = '\0';
    std::string text(buffer);
    // An empty reply reads as 0 only for callers passing emptyIsZero, and of the callers here only
    // the offset frequency does.
    if (emptyIsZero && text.empty()) text = "0.0e0";
    double value = 0;
    if (!ParseDouble(text, value)) {
        LogMessage(failureText, 0);
        return false;
    }
    // field is a pointer to member, so this one routine fills offsetFrequency, signalVoltage or
    // estimatedEsNo.
    StoreStatus(card, [&](Rt63BitsyncStatus& st) { st.*field = value; });
    return true;
}

bool progrt63class::GetGetOffsetFrequency(int card) {
    if (!Usable(card)) return false;
    if (simulate_.load()) {
        if (BerTesting(card)) {
            // The simulated offset is 200000 plus Random(5); the simulated voltage and Es/No below
            // are Random(5) and Random(25) alone.
            const double v = 200000.0 + Random(5);
            StoreStatus(card, [&](Rt63BitsyncStatus& st) { st.offsetFrequency = v; });
        }
        return true;
    }
    return ReadTextValue(card, "Rt63ApiGetGetOffsetFrequency", api_.GetGetOffsetFrequency, true,
                         "progrt63unit.GetGetOffsetFrequency  failed", &Rt63BitsyncStatus::offsetFrequency);
}

bool progrt63class::GetSignalVoltage(int card) {
    if (!Usable(card)) return false;
    if (simulate_.load()) {
        if (BerTesting(card)) {
            const double v = Random(5);
            StoreStatus(card, [&](Rt63BitsyncStatus& st) { st.signalVoltage = v; });
        }
        return true;
    }
    return ReadTextValue(card, "Rt63ApiGetSignalVoltage", api_.GetSignalVoltage, false,
                         "progrt63unit.GetSignalVoltage  failed", &Rt63BitsyncStatus::signalVoltage);
}

bool progrt63class::GetEstimatedEsNo(int card) {
    if (!Usable(card)) return false;
    if (simulate_.load()) {
        if (BerTesting(card)) {
            const double v = Random(25);
            StoreStatus(card, [&](Rt63BitsyncStatus& st) { st.estimatedEsNo = v; });
        }
        return true;
    }
    return ReadTextValue(card, "Rt63ApiGetEstimatedEsNo", api_.GetEstimatedEsNo, false,
                         "progrt63unit.GetEstimatedEsNo  failed", &Rt63BitsyncStatus::estimatedEsNo);
}

bool progrt63class::GetLinkAnalysisOperationalStatus(int card) {
    if (!Usable(card)) return false;
    uint8_t f[3] = {};
    if (simulate_.load()) {
        if (!BerTesting(card)) return true;
        for (auto& flag : f) flag = Random(50) > 25 ? 1 : 0;
    } else {
        std::shared_lock api(apiGuard_);
        if (RT63_CALL(GetLinkAnalysisOperationalStatus, card, &f[0], &f[1], &f[2]) != kRt63CallOk) return false;
    }
    StoreStatus(card, [&](Rt63BitsyncStatus& st) { std::memcpy(st.linkAnalysisStatus, f, sizeof f); });
    return true;
}

bool progrt63class::SetBitsyncQuickReactMode(int card, bool mode) {
    if (!Usable(card)) return false;
    if (simulate_.load()) return true;
    std::shared_lock api(apiGuard_);
    // The flag is passed to the library as 1 or 0.
    return RT63_CALL(SetBitsyncQuickReactMode, card, mode ? 1 : 0) == kRt63CallOk;
}

void progrt63class::ComputeBitErrorRate(int card) {
    // Only ValidCard is checked, so the rate is computed from the counts held even without the
    // library.
    if (!ValidCard(card)) return;
    // Both counts are read and the rate written in one StoreStatus call. For example, 25 errors in
    // 1000000 bits gives 2.5e-5, and a bit count of 0 gives 0 instead of dividing by zero.
    StoreStatus(card, [&](Rt63BitsyncStatus& st) {
        st.bitErrorRate =
            st.linkAnalysisBitCount == 0 ? 0.0 : double(st.linkAnalysisErrorCount) / double(st.linkAnalysisBitCount);
    });
}

}  // namespace rt63
