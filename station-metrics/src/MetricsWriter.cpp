/*
 * Writes the newest published snapshot, as MetricsText renders it, to one file from a background
 * thread. The file is replaced through platform::ReplaceFileSafely, and only after FolderRefusal
 * accepts its folder. Publish overwrites a single pending slot, so snapshots that arrive faster
 * than they can be written are dropped and only the latest is kept. Drain waits until that slot is
 * empty and no write is in progress. The writer and its thread share one Shared block through a
 * shared_ptr, so a thread the destructor detaches keeps its mutex and flags alive.
 */
#include "stationmetrics/MetricsWriter.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/Files.h"
#include "stationmetrics/MetricsText.h"

namespace stationmetrics {

namespace fs = std::filesystem;

// Returns an empty string when the folder is acceptable, else the reason. For example, a path
// "station.prom" with no folder part is checked against ".".
std::string FolderRefusal(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    // A bare file name has an empty parent path, so the check falls back to the current folder.
    if (folder.empty()) folder = ".";
    std::error_code error;
    // The error_code overload turns a missing or unreadable folder into a reason instead of an
    // exception.
    const fs::file_status status = fs::status(folder, error);
    if (error || !fs::exists(status)) return "folder " + folder.string() + " does not exist";
    if (!fs::is_directory(status)) return folder.string() + " is not a folder";
    // Anyone else who may write in the folder could swap the file the node exporter reads.
    const fs::perms others = fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & others) != fs::perms::none)
        return "folder " + folder.string() + " is writable by others than its owner";
    return {};
}

MetricsWriter::MetricsWriter(std::string path, LogLine log)
    : path_(std::move(path)), shared_(std::make_shared<Shared>()) {
    // The thread gets its own copies of the shared block and the path rather than `this`, so it
    // can outlive the writer once detached.
    thread_ = std::thread(&MetricsWriter::Run, shared_, path_, std::move(log));
}

MetricsWriter::~MetricsWriter() {
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->wake.notify_all();
    // A snapshot still pending when stop is set is written before the thread ends, because Run
    // leaves its loop only when pending is empty. This wait bounds how long a slow write can hold
    // up destruction.
    const bool ended =
        shared_->idle.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return shared_->stopped; });
    lock.unlock();
    // A thread still in a hung write owns its own share of the state and ends on its own.
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

void MetricsWriter::Publish(ProgramSnapshot snapshot) {
    std::lock_guard lock(shared_->mutex);
    shared_->pending = std::move(snapshot);
    shared_->wake.notify_all();
}

void MetricsWriter::Drain() {
    std::unique_lock lock(shared_->mutex);
    // Also returns once the thread has stopped, so a Drain after the thread ended does not wait
    // forever.
    shared_->idle.wait(lock, [this] { return (!shared_->pending && !shared_->busy) || shared_->stopped; });
}

void MetricsWriter::Run(std::shared_ptr<Shared> shared, std::string path, LogLine log) {
    bool failing = false;  // logged: once when writes start failing, once when they work again
    std::unique_lock lock(shared->mutex);
    for (;;) {
        // Pending wins over stop, so a snapshot published just before destruction is still
        // written.
        shared->wake.wait(lock, [&] { return shared->pending || shared->stop; });
        if (!shared->pending) break;
        const ProgramSnapshot snapshot = std::move(*shared->pending);
        // The slot is cleared under the lock, so a Publish during the write fills it again for the
        // next round.
        shared->pending.reset();
        // Keeps Drain waiting while the file is written outside the lock.
        shared->busy = true;
        // The write runs unlocked so Publish never blocks on a slow file system.
        lock.unlock();

        std::string reason = FolderRefusal(path);
        if (reason.empty()) {
            platform::ReplaceOptions options;
            options.sync = false;  // a reader needs the rename's atomicity, not durability
            const platform::ReplaceResult result = platform::ReplaceFileSafely(path, MetricsText(snapshot), options);
            if (!result) reason = result.Reason();
        }
        // Logs only on a change. A failure while not failing logs "not written", and a success
        // while failing logs "written again". For example, two refusals followed by two successes
        // give exactly two lines.
        if (reason.empty() == failing && log)
            log(failing ? "METRICS FILE " + path + " written again"
                        : "METRICS FILE " + path + " not written: " + reason);
        failing = !reason.empty();

        lock.lock();
        shared->busy = false;
        shared->idle.notify_all();
    }
    // The lock is still held after the break, so the destructor's wait_for sees stopped set.
    shared->stopped = true;
    shared->idle.notify_all();
}

}  // namespace stationmetrics
