#pragma once
// Setups sent to the cards one after another with a pause before each, run from a timer
// so the windows paint and answer throughout (the start-up load, a recall) instead of
// the GUI thread sleeping between the sends. Steps run in the order added.
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

namespace console {

class SendSequence : public QObject {
    Q_OBJECT
public:
    explicit SendSequence(QObject* parent = nullptr);

    // Runs `step` `pauseMs` after the step before it (or now, with the first step).
    void Add(int pauseMs, std::function<void()> step);
    // Drops the steps not yet run (the program closes, or a new load replaces them).
    void Cancel();
    bool Pending() const { return !steps_.empty(); }

signals:
    void finished();  // the last step ran

private:
    struct Step {
        int pauseMs;
        std::function<void()> run;
    };
    void Next();
    void RunDue();

    std::deque<Step> steps_;
    QTimer timer_;
    bool running_ = false;  // a step is being run: a step it adds waits for the timer
};

}  // namespace console
