#pragma once
// The refresh timer: a thread that ticks at its period and runs its callback on the GUI
// thread at each tick, waiting until the callback has finished. With an idle probe the
// ticks at which nothing can be due yet are skipped: the thread sleeps until the probe's
// next due time and wakes once per pass, and the GUI thread only for a pass.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace rt61 {

class gentimerthread {
public:
    using Callback = void (*)(void* data);

    // `mainThreadContext` lives on the GUI thread; callbacks run there. Created suspended.
    explicit gentimerthread(QObject* mainThreadContext);
    ~gentimerthread();  // terminates and joins
    gentimerthread(const gentimerthread&) = delete;
    gentimerthread& operator=(const gentimerthread&) = delete;

    void SetPeriod(double seconds);  // next tick due one period from now
    void SetCallback(Callback callback, void* data);
    // Seconds until the callback next has work (0 or less: due now). Called on the timer
    // thread before a tick is handed over and again once its callback has run.
    void SetIdleProbe(std::function<double()> secondsUntilDue);
    // Time base of the ticks (the error log's clock by default); for tests.
    void SetClock(std::function<double()> now);
    void Resume();
    // Stops the loop; a hand-over still waiting for the GUI thread is abandoned, so the
    // GUI thread may call this and then join without waiting on itself.
    void Terminate();

    uint64_t HandOvers() const { return handOvers_.load(); }

private:
    struct HandOver;
    void Execute();
    void SleepFor(double seconds);  // or until terminated
    void RunOnMainThread(Callback callback, void* data);

    QObject* context_;
    std::function<double()> now_;
    std::function<double()> idleProbe_;
    double period_ = 0.02;
    double nextDue_ = 0;
    Callback callback_ = nullptr;
    void* data_ = nullptr;
    bool started_ = false;
    bool terminated_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<HandOver> current_;
    std::atomic<uint64_t> handOvers_{0};
    std::thread thread_;
};

}  // namespace rt61
