/*
 * Runs queued steps one after another on a single-shot timer, each after its own pause. Add arms
 * the timer only when the step is the first one in an idle queue. RunDue pops and runs the front
 * step, then arms the timer for the next step, or emits finished once the queue is empty.
 */
#include "console/SendSequence.h"

#include <algorithm>

namespace console {

SendSequence::SendSequence(QObject* parent) : QObject(parent) {
    timer_.setObjectName("SendSequenceTimer");
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);  // the pause between two sends is the card's
    connect(&timer_, &QTimer::timeout, this, &SendSequence::RunDue);
}

void SendSequence::Add(int pauseMs, std::function<void()> step) {
    steps_.push_back({pauseMs, std::move(step)});
    // running_ keeps a step that adds another step from arming the timer itself; RunDue's own Next
    // after the step arms it.
    if (steps_.size() == 1 && !running_) Next();
}

void SendSequence::Cancel() {
    steps_.clear();
    timer_.stop();
}

void SendSequence::Next() {
    if (steps_.empty()) {
        emit finished();
        return;
    }
    // A negative pause counts as zero.
    timer_.start(std::max(0, steps_.front().pauseMs));
}

void SendSequence::RunDue() {
    if (steps_.empty()) return;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    running_ = true;
    step.run();
    running_ = false;
    Next();
}

}  // namespace console
