// The polling thread and the 5 Hz polling step, driven with a stand-in card window; the
// history's reader beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "TestSupport.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "rt63/Rt63HistoryReader.h"
#include "rt63/pollbitsyncrt63statusclass.h"

using namespace rt63;
using namespace rt63test;
using namespace std::chrono_literals;

namespace {

class FakeWindow : public PolledWindow {
public:
    FakeWindow(progrt63class& model, int card) : model_(model), card_(card) {}
    int CardIndex() const override { return card_; }
    bool IsCreating() const override { return creating.load(); }
    bool LinkAnalysisTabActive() const override { return linkTab.load(); }
    int32_t LockStatus() const override { return lock.load(); }
    bool HasLinkAnalysisPanel() const override { return true; }
    void RequestPanelRefresh() override {
        std::lock_guard g(guard_);
        ++refreshes_;
        changed_.notify_all();
    }
    bool IsShown() const override { return shown.load(); }
    void RefreshLockStatus() override {
        int32_t s = 0;
        if (model_.GetBitsyncStatus(card_, s)) lock.store(s);
        ++lockReads;
    }
    int Refreshes() {
        std::lock_guard g(guard_);
        return refreshes_;
    }
    bool WaitForRefreshes(int n) {
        std::unique_lock g(guard_);
        return changed_.wait_for(g, 10s, [&] { return refreshes_ >= n; });
    }

    std::atomic<bool> creating{false};
    std::atomic<bool> linkTab{true};
    std::atomic<bool> shown{true};
    std::atomic<int32_t> lock{2};
    int lockReads = 0;  // GUI side only

private:
    progrt63class& model_;
    int card_;
    std::mutex guard_;
    std::condition_variable changed_;
    int refreshes_ = 0;
};

class PollThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake().Reset();
        ThePollCounters().Reset();
        ProgramClosing.store(false);
    }
    void TearDown() override { ProgramClosing.store(false); }
    // Waits until the thread has finished the poll it was woken for.
    static void WaitIdle(pollbitsyncrt63statusclass& t, uint64_t polls) {
        for (int i = 0; i < 10000 && (t.PollsRun() < polls || t.Busy()); ++i) std::this_thread::sleep_for(1ms);
    }
    StartupFolder folder;
};

TEST_F(PollThreadTest, FourLockReadsAndOnePollPerFiveTicks) {
    progrt63class model(FakeDll());
    FakeWindow window(model, 0);
    std::unique_ptr<pollbitsyncrt63statusclass> thread;
    std::vector<PollStep> steps;
    uint64_t woken = 0;
    for (int tick = 0; tick < 10; ++tick) {
        steps.push_back(PollingStep(model, window, thread));
        if (steps.back() == PollStep::ThreadWoken) WaitIdle(*thread, ++woken);
    }
    using P = PollStep;
    EXPECT_EQ(steps, (std::vector<PollStep>{P::LockStatusRead, P::LockStatusRead, P::LockStatusRead, P::LockStatusRead,
                                            P::ThreadWoken, P::LockStatusRead, P::LockStatusRead, P::LockStatusRead,
                                            P::LockStatusRead, P::ThreadWoken}));
    EXPECT_EQ(window.lockReads, 8);
    ASSERT_TRUE(window.WaitForRefreshes(2));
    EXPECT_EQ(thread->PollsRun(), 2u);
    // The two polls read the two halves: BIT and rate, then the signal values.
    const Rt63BitsyncStatus s = model.Status(0);
    EXPECT_EQ(s.bit[0], 0x81);
    EXPECT_EQ(s.programmedBitRate, 1024000);
    EXPECT_EQ(s.linkAnalysisBitCount, 1000u);
    EXPECT_DOUBLE_EQ(s.offsetFrequency, 1500.0);
    EXPECT_EQ(s.linkAnalysisErrorCount, 0u);  // BER testing is off
}

TEST_F(PollThreadTest, HiddenWindowIsSkippedWithoutAdvancingThePhase) {
    progrt63class model(FakeDll());
    FakeWindow window(model, 1);
    std::unique_ptr<pollbitsyncrt63statusclass> thread;
    EXPECT_EQ(PollingStep(model, window, thread), PollStep::LockStatusRead);
    window.shown = false;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(PollingStep(model, window, thread), PollStep::Skipped);
    EXPECT_TRUE(thread->Running());  // the thread exists from the first step on
    window.shown = true;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PollingStep(model, window, thread), PollStep::LockStatusRead);
    EXPECT_EQ(PollingStep(model, window, thread), PollStep::ThreadWoken);
    EXPECT_EQ(window.lockReads, 4);
}

// On the "Setup" tab a poll reads nothing and refreshes nothing, so the fifth tick leaves
// the thread asleep; the schedule goes on, and the first fifth tick on the link tab polls.
TEST_F(PollThreadTest, SetupTabLeavesTheThreadAsleep) {
    progrt63class model(FakeDll());
    FakeWindow window(model, 0);
    window.linkTab = false;
    std::unique_ptr<pollbitsyncrt63statusclass> thread;
    std::vector<PollStep> steps;
    for (int tick = 0; tick < 5; ++tick) steps.push_back(PollingStep(model, window, thread));
    using P = PollStep;
    EXPECT_EQ(steps, (std::vector<PollStep>{P::LockStatusRead, P::LockStatusRead, P::LockStatusRead, P::LockStatusRead,
                                            P::NothingToPoll}));
    window.linkTab = true;
    for (int tick = 0; tick < 4; ++tick) EXPECT_EQ(PollingStep(model, window, thread), P::LockStatusRead);
    EXPECT_EQ(PollingStep(model, window, thread), P::ThreadWoken);
    WaitIdle(*thread, 1);
    EXPECT_EQ(thread->PollsRun(), 1u);
    EXPECT_EQ(model.Status(0).bit[0], 0x81);
}

TEST_F(PollThreadTest, WhatAPollReads) {
    progrt63class model(FakeDll());
    struct Case {
        const char* label;
        int card;
        bool linkTab;
        int32_t lock;
        bool ber;
        bool readsCard;
        bool refreshes;
    };
    const std::vector<Case> cases = {
        {"setup tab", 0, false, 2, false, false, false},
        {"card without extended inputs", 2, true, 2, false, false, true},
        {"card that does not exist", 0, true, 5, false, false, true},
        {"link tab with BER testing", 1, true, 2, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ThePollCounters().Reset();
        model.SetStatus(c.card, Rt63BitsyncStatus{});
        model.EditSetup(c.card, [&](Rt63BitsyncSetup& s) { s.BerTestingEnabled = c.ber; });
        FakeWindow window(model, c.card);
        window.linkTab = c.linkTab;
        window.lock = c.lock;
        pollbitsyncrt63statusclass poll(model, window);
        poll.LinkAnalysisPoll();
        poll.LinkAnalysisPoll();
        const Rt63BitsyncStatus s = model.Status(c.card);
        EXPECT_EQ(s.bit[0] == 0x81, c.readsCard);
        EXPECT_EQ(s.linkAnalysisBitCount == 1000u, c.readsCard);
        EXPECT_EQ(s.linkAnalysisErrorCount == 4u, c.readsCard && c.ber);
        EXPECT_EQ(s.bitErrorRate == 0.004, c.readsCard && c.ber);
        EXPECT_EQ(window.Refreshes(), c.refreshes ? 2 : 0);
        EXPECT_EQ(ThePollCounters().pollPhase[c.card].load(), 0);  // two polls: back to phase 0
    }
}

TEST_F(PollThreadTest, ClosingDuringAPollWaitsForItAndRefreshesNothing) {
    progrt63class model(FakeDll());
    auto window = std::make_unique<FakeWindow>(model, 0);
    auto thread = std::make_unique<pollbitsyncrt63statusclass>(model, *window);
    thread->Resume();
    Fake().callDelayMs = 50;
    thread->Signal();
    while (!thread->Busy()) std::this_thread::sleep_for(1ms);
    thread->Terminate();
    // The GUI thread keeps reading the lock status while the poll winds down.
    int32_t lock = 0;
    model.GetBitsyncStatus(0, lock);
    thread->WaitFor();
    EXPECT_FALSE(thread->Busy());
    EXPECT_EQ(window->Refreshes(), 0);
    thread.reset();
    window.reset();                                       // nothing may touch the window after this
    EXPECT_EQ(ThePollCounters().pollPhase[0].load(), 0);  // the poll ended early: phase kept
}

TEST_F(PollThreadTest, ProgramClosingEndsTheThreadAndStopsTheSteps) {
    progrt63class model(FakeDll());
    FakeWindow window(model, 0);
    std::unique_ptr<pollbitsyncrt63statusclass> thread;
    PollingStep(model, window, thread);
    ProgramClosing.store(true);
    EXPECT_EQ(PollingStep(model, window, thread), PollStep::Skipped);
    thread->Signal();
    thread->WaitFor();  // the body sees the flag when woken and ends by itself
    EXPECT_EQ(thread->PollsRun(), 0u);
    EXPECT_EQ(window.Refreshes(), 0);
}

}  // namespace

// The history's reader on its own thread beside a card window's polling thread: the
// link-analysis values reach it through the card's status copy once a whole poll of the
// window's opening has finished, a card with no window gets its lock read by the reader,
// and a stop ends the reader.
TEST_F(PollThreadTest, TheHistoryReaderTakesWholePollsOnItsOwnThread) {
    progrt63class model(FakeDll());
    FakeWindow window(model, 0);
    Rt63HistoryReader reader(model, {});
    reader.SetWindowState(0, true, true);
    reader.Start();
    std::unique_ptr<pollbitsyncrt63statusclass> thread;
    std::vector<CardReading> taken;
    const auto withEsNo = [&] {
        return std::any_of(taken.begin(), taken.end(),
                           [](const CardReading& r) { return r.card == 0 && std::isfinite(r.reading.ebNoDb); });
    };
    for (int tick = 0; tick < 100 && !withEsNo(); ++tick) {
        PollingStep(model, window, thread);
        std::this_thread::sleep_for(200ms);
        for (CardReading& r : reader.TakeReadings()) taken.push_back(r);
    }
    ASSERT_TRUE(withEsNo());
    EXPECT_TRUE(reader.Running());
    for (const CardReading& r : taken) {
        EXPECT_FALSE(r.reading.simulateMode);
        if (r.card == 1) {
            EXPECT_EQ(r.reading.lock, linkhistory::LockState::Locked);  // read by the reader itself
            EXPECT_TRUE(std::isnan(r.reading.ebNoDb));                  // no window polls it
        }
    }
    const auto esNo = std::find_if(taken.begin(), taken.end(),
                                   [](const CardReading& r) { return r.card == 0 && std::isfinite(r.reading.ebNoDb); });
    EXPECT_DOUBLE_EQ(esNo->reading.ebNoDb, 12.0);
    reader.Stop();
    EXPECT_FALSE(reader.Running());
}
