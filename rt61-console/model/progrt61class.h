#pragma once
// The Rt61 card model: binds the card library by name, takes the card inventory (or
// falls back to two simulated cards), and holds each card's channels and IRIG setup.
#include <cstdint>
#include <memory>
#include <string>

#include "console/CardModelState.h"
#include "deviceapi/IrigSetup.h"
#include "platform/DynamicLibrary.h"
#include "rt61/Rt61ConsoleFlags.h"
#include "rt61/Rt61FunctionTable.h"
#include "rt61/progrt61bitsyncclass.h"

struct Rt61CardRecord {
    bool oneChannel = false;  // the library reported the second channel absent
    std::unique_ptr<progrt61bitsyncclass> channel[2];
    int32_t firstPresent = 0;
    int32_t secondPresent = 0;
    devapi::IrigCardSetup irig{};  // setup record followed by the track word
};

class progrt61class {
public:
    // `libraryPath` is the full file name of the card library (DeviceDllPath's choice).
    explicit progrt61class(const std::string& libraryPath);
    ~progrt61class();
    progrt61class(const progrt61class&) = delete;
    progrt61class& operator=(const progrt61class&) = delete;

    bool IsLoaded() const;  // logs "RT61 DLL not loaded" when false
    void CloseApi();
    bool GetIrigStatus(int card, int32_t& status);
    bool GetIrigNowtime(int card, double& secondsOfYear);
    bool LoadIrigSetup(int card, const devapi::IrigSetup& setup);
    // Sends the card's IRIG setup; its "Not Loaded" mark follows the outcome.
    bool SendIrigSetup(int card);
    // What every view follows: revision, "Not Loaded" marks, simulated cards.
    console::CardModelState& State() { return state_; }
    const console::CardModelState& State() const { return state_; }
    // The card library is a substitute that simulates the cards (it says so).
    bool SimulatedCards() const { return state_.SimulatedCards(); }
    // What that library calls itself; empty for a maker's library.
    const std::string& SimulatorName() const { return simulatorName_; }
    // Every setup of every card was replaced (a setup file was read): none is loaded.
    void SetupsReplaced();
    // The "Not Loaded" unit of a card's IRIG reader (the channels are 0 and 1).
    static constexpr int kIrigUnit = 2;

    int CardCount() const { return cardCount_; }
    bool Simulate() const { return simulate_; }
    bool Loaded() const { return loaded_; }  // no log line
    const std::string& ErrorText() const { return errorText_; }
    // A card of the inventory; std::out_of_range for any other.
    Rt61CardRecord& Card(int card);
    // Null for a card outside the inventory.
    progrt61bitsyncclass* Channel(int card, int channel);
    const rt61::Rt61FunctionTable& Api() const { return api_; }

private:
    bool Bind();
    void OpenApi();

    bool loaded_ = false;
    platform::DynamicLibrary library_;
    rt61::Rt61FunctionTable api_;
    Rt61CardRecord cards_[rt61::kMaxCards];
    int32_t cardCount_ = 0;
    bool simulate_ = false;
    std::string libraryPath_;
    std::string errorText_;
    std::string simulatorName_;
    console::CardModelState state_;
};
