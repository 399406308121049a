/*
 * Holds the values the scripted library returns and the counters it increments. The numeric fields
 * are atomics, so a test thread and polling threads can use them at the same time. The three
 * strings are read and written only under textGuard.
 */
#pragma once
// Control block of the scripted device library the model tests load (FakeRt63Dll.cpp).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct FakeRt63Control {
    std::atomic<int32_t> cardCount{2};
    // Card 2 reports 3 input sources and every other card reports 12; Reset sets the same values
    // again.
    std::atomic<int32_t> maxInputSource[8] = {12, 12, 3, 12, 12, 12, 12, 12};
    std::atomic<int32_t> lockStatus{2};
    std::atomic<int32_t> failAll{0};  // every call answers 1
    std::atomic<int32_t> callDelayMs{0};
    std::atomic<int32_t> optionA{7};
    std::atomic<int32_t> linkAnalysisFitted{1};
    std::atomic<int32_t> calls{0};
    std::atomic<int32_t> closeCalls{0};
    std::atomic<int32_t> loadBitsyncCalls{0};
    // -99 marks a value the library has not yet received; the next field uses the same mark.
    std::atomic<int32_t> lastLoopBandwidthSent{-99};
    std::atomic<int32_t> lastStatusInput{-99};
    std::mutex textGuard;
    std::string offsetText = "1.5e3";
    std::string voltageText = "2.5";
    std::string esNoText = "12.0";
    void Reset();
};

// Must restore exactly the initializers above. The strings are reassigned under textGuard because
// Text reads them under the same lock.
inline void FakeRt63Control::Reset() {
    cardCount = 2;
    for (auto& m : maxInputSource) m = 12;
    maxInputSource[2] = 3;
    lockStatus = 2;
    failAll = 0;
    callDelayMs = 0;
    optionA = 7;
    linkAnalysisFitted = 1;
    calls = 0;
    closeCalls = 0;
    loadBitsyncCalls = 0;
    lastLoopBandwidthSent = -99;
    lastStatusInput = -99;
    std::lock_guard lock(textGuard);
    offsetText = "1.5e3";
    voltageText = "2.5";
    esNoText = "12.0";
}

using FakeRt63ControlFn = FakeRt63Control* (*)();
inline constexpr const char* kFakeRt63ControlName = "FakeRt63ControlBlock";
