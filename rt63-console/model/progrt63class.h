#pragma once
// The one way from the console to its cards: loads the device library, binds its 26
// entry points, counts the cards, keeps each card's setups and last status, and invents
// status values in simulate mode.
//
// Threads: the GUI thread and one polling thread per card window call the wrappers.
// Each card's setup, status, quick react flag and card facts are guarded by the card's
// mutex and handed out as snapshots (change the setup through SetSetup/EditSetup); the
// IRIG record belongs to the GUI thread.  Opening and closing the API excludes every
// device call.  A card index outside 0..kMaxCards-1 is refused (std::out_of_range).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "console/CardModelState.h"
#include "console/Positions.h"
#include "deviceapi/Rt63Api.h"
#include "platform/DynamicLibrary.h"
#include "rt63/Rt63CardSlot.h"

namespace rt63 {

inline constexpr int kMaxCards = console::kMaxCards;

struct Rt63Entries {
    devapi::Rt63ApiOpenFn Open = nullptr;
    devapi::Rt63ApiCloseFn Close = nullptr;
    devapi::Rt63ApiGetIrigStatusFn GetIrigStatus = nullptr;
    devapi::Rt63ApiGetIrigNowtimeFn GetIrigNowtime = nullptr;
    devapi::Rt63ApiLoadIrigSetupFn LoadIrigSetup = nullptr;
    devapi::Rt63ApiGetBitsyncMaxInputSourceFn GetBitsyncMaxInputSource = nullptr;
    devapi::Rt63ApiGetBitsyncStatusFn GetBitsyncStatus = nullptr;
    devapi::Rt63ApiLoadBitsyncSetupFn LoadBitsyncSetup = nullptr;
    devapi::Rt63ApiGetBitsyncOptionsFn GetBitsyncOptions = nullptr;
    devapi::Rt63ApiGetBitsyncProgrammedBitRateFn GetBitsyncProgrammedBitRate = nullptr;
    devapi::Rt63ApiGetBitsyncProgrammedInputCodeFn GetBitsyncProgrammedInputCode = nullptr;
    devapi::Rt63ApiGetBitsyncProgrammedOutputCodeFn GetBitsyncProgrammedOutputCode = nullptr;
    devapi::Rt63ApiGetBitsyncProgrammedLoopBwFn GetBitsyncProgrammedLoopBw = nullptr;
    devapi::Rt63ApiGetBitSyncOperationalStatusFn GetBitSyncOperationalStatus = nullptr;
    devapi::Rt63ApiGetBITFn GetBIT = nullptr;
    devapi::Rt63ApiGetLinkAnalysisBitCountFn GetLinkAnalysisBitCount = nullptr;
    devapi::Rt63ApiGetLinkAnalysisErrorCountFn GetLinkAnalysisErrorCount = nullptr;
    devapi::Rt63ApiGetGetOffsetFrequencyFn GetGetOffsetFrequency = nullptr;
    devapi::Rt63ApiGetSignalVoltageFn GetSignalVoltage = nullptr;
    devapi::Rt63ApiGetEstimatedEsNoFn GetEstimatedEsNo = nullptr;
    devapi::Rt63ApiGetLinkAnalysisOperationalStatusFn GetLinkAnalysisOperationalStatus = nullptr;
    devapi::Rt63ApiSetBitsyncQuickReactModeFn SetBitsyncQuickReactMode = nullptr;
    devapi::Rt63ApiGetBsEnableFspOptionFn GetBsEnableFspOption = nullptr;
    devapi::Rt63ApiEnableBsFspSigQualModeFn EnableBsFspSigQualMode = nullptr;
    devapi::Rt63ApiDisableBsFspSigQualModeFn DisableBsFspSigQualMode = nullptr;
    devapi::Rt63ApiGetBsFspCountFn GetBsFspCount = nullptr;
};

// Name looked up and the failure text of each entry point, in binding order.
struct Rt63Binding {
    const char* name;
    const char* failureText;
};
extern const Rt63Binding kRt63Bindings[devapi::kRt63ExportCount];

class progrt63class {
public:
    // Loads and binds the library at `dllPath` (alarm, "FATAL ERROR" box and log line
    // when that fails), then opens the API whether or not it loaded.
    explicit progrt63class(const std::string& dllPath);
    ~progrt63class();
    progrt63class(const progrt63class&) = delete;
    progrt63class& operator=(const progrt63class&) = delete;

    bool LoadDll(const std::string& dllPath, std::string& reason);
    void OpenApi();
    void CloseApi();

    bool DllLoaded() const { return dllLoaded_.load(); }
    int32_t CardCount() const { return cardCount_.load(); }
    bool Simulate() const { return simulate_.load(); }
    void SetSimulate(bool on) {
        simulate_.store(on);
        state_.SetSimulateMode(on);
    }
    // What every view follows: revision, the cards' "Not Loaded" marks (unit 0: the card's
    // setups together), simulated cards.
    console::CardModelState& State() { return state_; }
    const console::CardModelState& State() const { return state_; }
    // The card library is a substitute that simulates the cards (it says so).
    bool SimulatedCards() const { return state_.SimulatedCards(); }
    // What that library calls itself; empty for a maker's library.
    const std::string& SimulatorName() const { return simulatorName_; }
    // Every card's setups were replaced (a setup file was read): none is loaded.
    void SetupsReplaced();
    // Sends the card's IRIG setup, `sent` and the quick react mode (each call made); the
    // card's "Not Loaded" mark follows the outcome, a refusal is logged. True: all taken.
    bool SendSetups(int card, const Rt63BitsyncSetup& sent);
    bool NoCards() const { return noCards_.load(); }
    const std::string& LoadReason() const { return loadReason_; }

    Rt63CardInfo CardInfo(int card) const;
    bool QuickReact(int card) const;
    void SetQuickReact(int card, bool on);
    // The card's IRIG setup and track word: GUI thread only (the IRIG panel edits it).
    devapi::IrigCardSetup& Irig(int card) { return irig_[Index(card)]; }
    bool ExtendedInputs(int card) const { return extendedInputs_[Index(card)].load(); }

    Rt63BitsyncSetup Setup(int card) const;
    void SetSetup(int card, const Rt63BitsyncSetup& setup);
    void EditSetup(int card, const std::function<void(Rt63BitsyncSetup&)>& edit);
    Rt63BitsyncStatus Status(int card) const;
    void SetStatus(int card, const Rt63BitsyncStatus& status);  // tests and resets
    int32_t LastBitsyncStatus(int card) const { return lastBitsyncStatus_[Index(card)].load(); }
    void SetLastBitsyncStatus(int card, int32_t value) { lastBitsyncStatus_[Index(card)].store(value); }

    // Wrappers: true on success.  A failing call leaves the slot's fields as they were.
    bool GetIrigStatus(int card, int32_t& status);
    bool GetIrigNowtime(int card, double& secondsOfYear);
    bool LoadIrigSetup(int card);
    bool GetBitsyncStatus(int card, int32_t& lockStatus);
    bool LoadBitsyncSetup(int card, const Rt63BitsyncSetup& setup);
    bool GetBitsyncOptions(int card);
    bool GetBitsyncProgrammedBitRate(int card);
    bool GetBitSyncOperationalStatus(int card);
    bool GetBIT(int card);
    bool GetLinkAnalysisBitCount(int card);
    bool GetLinkAnalysisErrorCount(int card);
    bool GetGetOffsetFrequency(int card);
    bool GetSignalVoltage(int card);
    bool GetEstimatedEsNo(int card);
    bool GetLinkAnalysisOperationalStatus(int card);
    bool SetBitsyncQuickReactMode(int card, bool mode);
    // error count / bit count into the status (0 when no bits were counted).
    void ComputeBitErrorRate(int card);

private:
    struct Slot {
        Rt63CardInfo info;
        Rt63BitsyncSetup setup = DefaultBitsyncSetup(0);
        bool quickReact = false;
        Rt63BitsyncStatus status;  // written by the polling threads
    };
    static std::size_t Index(int card);
    static bool ValidCard(int card) { return card >= 0 && card < kMaxCards; }
    bool Usable(int card);  // logs "RT63 DLL not loaded"
    bool BerTesting(int card) const;
    uint32_t Random(uint32_t mask);
    void UnloadDll();
    template <class F>
    void StoreStatus(int card, F store) {
        std::lock_guard lock(slotGuard_[card]);
        store(slots_[card].status);
    }
    using TextCall = int32_t (*)(int32_t, char*);
    bool ReadTextValue(int card, const char* name, TextCall call, bool emptyIsZero, const char* failureText,
                       double Rt63BitsyncStatus::*field);

    std::atomic<bool> dllLoaded_{false};
    platform::DynamicLibrary module_;
    Rt63Entries api_;
    std::array<Slot, kMaxCards> slots_;
    std::array<devapi::IrigCardSetup, kMaxCards> irig_{};
    std::array<std::atomic<int32_t>, kMaxCards> lastBitsyncStatus_{};
    std::array<std::atomic<bool>, kMaxCards> extendedInputs_{};
    std::atomic<int32_t> cardCount_{0};
    std::atomic<bool> simulate_{false};
    std::atomic<bool> noCards_{false};

    std::string loadReason_;
    std::string simulatorName_;
    console::CardModelState state_;
    mutable std::array<std::mutex, kMaxCards> slotGuard_;
    std::shared_mutex apiGuard_;  // shared: a device call; exclusive: open/close
    std::mutex randomGuard_;
};

}  // namespace rt63
