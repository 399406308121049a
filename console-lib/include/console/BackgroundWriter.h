#pragma once
// A console's files written as it goes: the configuration and the window places, from a
// snapshot taken on the GUI thread, written on a thread of its own through the same
// saves as at exit, so an operator's work survives a kill or a power cut.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/Positions.h"
#include "console/SettingsFileSave.h"

namespace console {

struct ConsoleFiles {
    ConfigurationSnapshot configuration;
    std::string positionsFile;
    PositionTable positions;
};

class BackgroundWriter {
public:
    // `initial`: the files as they stand at start-up, which need no write.
    explicit BackgroundWriter(ConsoleFiles initial);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Writes whichever of the two files differs from the last snapshot written; a
    // snapshot still waiting is replaced (a burst of changes costs one write).
    void Submit(ConsoleFiles files);
    // Returns once nothing is waiting or being written: before a save of the same files
    // on the caller's thread, so an older snapshot cannot land after it.
    void Settle();
    // Settles and ends the thread; later snapshots are ignored. For the exit, which
    // writes the files itself.
    void Stop();

private:
    void Run();
    void Write(const ConsoleFiles& files);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    std::optional<ConsoleFiles> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    ConsoleFiles written_;                                 // the writer thread's own
    std::string configurationFailure_, positionsFailure_;  // last logged, so a failing file is logged once
    std::thread thread_;
};

}  // namespace console
