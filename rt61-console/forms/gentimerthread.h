#pragma once
// The refresh timer: a thread that ticks at its period and runs its callback on the GUI
// thread at each tick, waiting until the callback has finished. A tick at which the
// idle probe says nothing can be due yet is skipped without waking the GUI thread, so
// an idle console costs next to nothing between its refresh passes.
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
    // Seconds until the callback can next have work (0 or less: hand every tick over).
    // Called on the timer thread.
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
    void SleepMs(unsigned ms);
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
