#pragma once
// Keeps a metrics file: each snapshot published is formatted and written on a thread of
// its own through the one safe replace (beside, then rename, so the node exporter never
// reads half a file). Publish only hands the snapshot over, so the GUI thread never waits
// on a disk. The file is written only while its folder exists and no one but the
// folder's owner may write in it; a failure is logged once, and its end once.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "MetricsSnapshot.h"

namespace stationmetrics {

// Why the folder of `path` may not hold the metrics file; empty when it may.
std::string FolderRefusal(const std::string& path);

class MetricsWriter {
public:
    using LogLine = std::function<void(const std::string&)>;

    // Writes to `path` from now on; `log` receives the failure and recovery lines (it is
    // called on the writer's thread).
    MetricsWriter(std::string path, LogLine log);
    // Writes the snapshot still waiting, then stops; a write that hangs is waited for
    // at most `kStopWait`, so a hung file system cannot hold the program's exit.
    ~MetricsWriter();
    MetricsWriter(const MetricsWriter&) = delete;
    MetricsWriter& operator=(const MetricsWriter&) = delete;

    // Replaces any snapshot not yet written: only the newest counts.
    void Publish(ProgramSnapshot snapshot);
    // Blocks until everything published so far was written or refused (tests, benches).
    void Drain();

    const std::string& Path() const { return path_; }
    static constexpr int kStopWaitMs = 2000;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake, idle;
        std::optional<ProgramSnapshot> pending;
        bool busy = false;
        bool stop = false;
        bool stopped = false;
    };
    static void Run(std::shared_ptr<Shared> shared, std::string path, LogLine log);

    std::string path_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace stationmetrics
