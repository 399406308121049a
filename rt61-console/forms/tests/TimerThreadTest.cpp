#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "rt61/TRt61AppMainForm.h"
#include "rt61/gentimerthread.h"

using namespace rt61;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "rt61_timer_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other statics at exit would crash.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

struct Counter {
    std::atomic<int> calls{0};
    std::atomic<bool> offMainThread{false};
    std::thread::id mainThread = std::this_thread::get_id();
    static void Tick(void* data) {
        auto* c = static_cast<Counter*>(data);
        if (std::this_thread::get_id() != c->mainThread) c->offMainThread = true;
        ++c->calls;
    }
};

// Runs the event loop until `done` or a generous deadline.
template <typename Pred>
void ProcessUntil(Pred done, int deadlineMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < deadlineMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TEST(TimerThread, RunsEachTickOnTheMainThreadAndWaitsForIt) {
    App();
    QObject context;
    Counter counter;
    gentimerthread timer(&context);
    timer.SetClock(SteadySeconds);
    timer.SetPeriod(0.002);
    timer.SetCallback(&Counter::Tick, &counter);
    timer.Resume();
    ProcessUntil([&] { return counter.calls >= 20; });
    timer.Terminate();
    ProcessUntil([] { return true; }, 50);
    EXPECT_GE(counter.calls, 20);
    EXPECT_FALSE(counter.offMainThread);
    // Each hand-over waits for its callback, so at most the last one is still unrun.
    EXPECT_LE(timer.HandOvers(), static_cast<uint64_t>(counter.calls) + 1);
}

TEST(TimerThread, TicksWithNothingDueNeverWakeTheMainThread) {
    App();
    QObject context;
    Counter counter;
    gentimerthread timer(&context);
    timer.SetClock(SteadySeconds);
    timer.SetPeriod(0.002);
    timer.SetCallback(&Counter::Tick, &counter);
    const double start = SteadySeconds();
    // Work falls due 0.3 s after the start and stays due until it has run; then never again.
    timer.SetIdleProbe([start, &counter] { return counter.calls > 0 ? 1e3 : start + 0.3 - SteadySeconds(); });
    timer.Resume();
    ProcessUntil([&] { return counter.calls >= 1; });
    ProcessUntil([] { return false; }, 300);
    timer.Terminate();
    EXPECT_GE(counter.calls, 1);
    EXPECT_LE(counter.calls, 2);
    EXPECT_GE(SteadySeconds() - start, 0.3);
}

// A pass falls due every 0.1 s (the refresh's finest pass): the GUI thread is woken once
// per pass, at or after its due time, never by a tick that finds nothing to do.
TEST(TimerThread, HandsOverOnlyTicksWithAPassDue) {
    App();
    QObject context;
    struct Pass {
        std::atomic<double> last{SteadySeconds()};
        std::atomic<int> runs{0}, early{0};
        static void Run(void* data) {
            auto* p = static_cast<Pass*>(data);
            const double now = SteadySeconds();
            if (now - p->last < 0.1) {
                ++p->early;
                return;
            }
            p->last = now;
            ++p->runs;
        }
    } pass;
    gentimerthread timer(&context);
    timer.SetClock(SteadySeconds);
    timer.SetPeriod(0.002);
    timer.SetCallback(&Pass::Run, &pass);
    timer.SetIdleProbe([&pass] { return pass.last.load() + 0.1 - SteadySeconds(); });
    timer.Resume();
    ProcessUntil([&] { return pass.runs >= 5; });
    timer.Terminate();
    EXPECT_GE(pass.runs, 5);
    EXPECT_EQ(pass.early, 0);
    // At most the last hand-over is still unrun.
    EXPECT_LE(timer.HandOvers(), static_cast<uint64_t>(pass.runs + pass.early) + 1);
}

TEST(TimerThread, TerminateAbandonsAHandOverTheBusyMainThreadCannotServe) {
    App();
    QObject context;
    Counter counter;
    auto timer = std::make_unique<gentimerthread>(&context);
    timer->SetClock(SteadySeconds);
    timer->SetPeriod(0.002);
    timer->SetCallback(&Counter::Tick, &counter);
    timer->Resume();
    // The main thread is busy (as in the exit sequence) while the timer hands over.
    const double start = SteadySeconds();
    while (timer->HandOvers() == 0 && SteadySeconds() - start < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(timer->HandOvers(), 1u);
    timer->Terminate();
    timer.reset();  // joins; would hang if the hand-over were still waited for
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.calls, 0);  // the abandoned tick does not run late
}

// The dispatcher's rules on a simulated clock, the timer thread waking `late` seconds
// after the time the probe names: no pass runs before its interval has passed nor long
// after it, and the slower passes ride on the 0.1 s pass's hand-overs.
TEST(PassWake, SlowerPassesJoinTheTenthSecondPassAndStayWithinTheirInterval) {
    for (const double late : {0.00001, 0.0002, 0.001, 0.004, 0.020}) {
        SCOPED_TRACE(late);
        const double intervals[3] = {1.0, 0.5, 0.1};
        double last[3] = {100.0, 100.0, 100.0};
        double now = 100.0;
        int tenthRuns = 0, handOversWithoutTenth = 0;
        double worstLate = 0;
        while (now < 160.0) {
            now += std::max(0.0, SecondsUntilPassWake(last[0], last[1], last[2], now)) + late;
            bool ran[3] = {false, false, false};
            for (int p = 0; p < 3; ++p) {
                if (now - last[p] < intervals[p]) continue;
                ASSERT_GE(now - last[p], intervals[p]);
                worstLate = std::max(worstLate, now - last[p] - intervals[p]);
                last[p] = now;
                ran[p] = true;
            }
            if (!ran[0] && !ran[1] && !ran[2]) continue;  // a hair early: no hand-over
            tenthRuns += ran[2];
            handOversWithoutTenth += !ran[2];
        }
        EXPECT_LE(worstLate, kPassJoinSeconds + late + 1e-9);
        if (late <= 0.001) {
            EXPECT_EQ(handOversWithoutTenth, 0);
        }
        // Never fewer passes than the intervals ask for, give or take the lateness.
        EXPECT_GE(tenthRuns, static_cast<int>(60.0 / (0.1 + late + kPassJoinSeconds)));
    }
}
