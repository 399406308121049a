/*
 * Runs one writer thread that saves the latest submitted snapshot of a console's configuration and
 * positions files. Submit replaces any snapshot still waiting. Run takes the snapshot under the
 * mutex and writes it with the lock released, and Settle blocks until nothing is waiting or being
 * written. written_ holds what was last saved, so each file is saved only when its part of a
 * snapshot differs.
 */
#include "console/BackgroundWriter.h"

#include "console/SaveResult.h"

namespace console {

BackgroundWriter::BackgroundWriter(ConsoleFiles initial) : written_(std::move(initial)) {
    // written_ is set before the thread starts; after that only the writer thread touches it.
    thread_ = std::thread([this] { Run(); });
}

BackgroundWriter::~BackgroundWriter() { Stop(); }

void BackgroundWriter::Submit(ConsoleFiles files) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        waiting_ = std::move(files);
    }
    wake_.notify_one();
}

void BackgroundWriter::Settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait(lock, [this] { return !waiting_ && !writing_; });
}

void BackgroundWriter::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once the thread has been joined, a repeated Stop returns here; a snapshot still waiting
        // is dropped, and only a write already under way finishes before join returns.
        if (stopping_ && !thread_.joinable()) return;
        stopping_ = true;
        waiting_.reset();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void BackgroundWriter::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_; });
        // Stopping wins over a snapshot that is waiting.
        if (stopping_) break;
        ConsoleFiles files = std::move(*waiting_);
        waiting_.reset();
        writing_ = true;
        lock.unlock();
        Write(files);
        lock.lock();
        writing_ = false;
        // Settle is woken only when no newer snapshot came during the write; otherwise the loop
        // writes that one first.
        if (!waiting_) settled_.notify_all();
    }
    writing_ = false;
    // Wakes any Settle still blocked once the thread ends, since Stop has cleared waiting_.
    settled_.notify_all();
}

namespace {

// A failure is logged when it first comes (or its reason changes), not at every change.
void LogOnce(const char* what, const SaveResult& result, std::string& lastLogged) {
    // A successful save resets lastLogged to empty, so a later failure with the same reason is
    // logged again.
    const std::string now = result.ok() ? std::string() : result.Describe();
    if (now != lastLogged) LogFailedSave(what, result);
    lastLogged = now;
}

}  // namespace

void BackgroundWriter::Write(const ConsoleFiles& files) {
    if (!(files.configuration == written_.configuration)) {
        const SaveResult saved = SaveConfiguration(files.configuration);
        LogOnce("CONFIGURATION FILE", saved, configurationFailure_);
        // A failed save leaves written_ as it was, so the next snapshot retries the file; a Kept
        // file counts as written, so it is not retried at every change.
        if (saved.ok() || saved.status == SaveResult::Kept) written_.configuration = files.configuration;
    }
    if (files.positionsFile != written_.positionsFile || !(files.positions == written_.positions)) {
        const SaveResult saved = WritePositionsFile(files.positionsFile, files.positions);
        LogOnce("POSITIONS FILE", saved, positionsFailure_);
        if (saved.ok() || saved.status == SaveResult::Kept) {
            written_.positionsFile = files.positionsFile;
            written_.positions = files.positions;
        }
    }
}

}  // namespace console
