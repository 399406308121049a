/*
 * Tests MetricsWriter against real temporary folders. They check that only the newest snapshot is
 * written, that a refused folder is logged once per run of failures and once on recovery, that a
 * folder sitting at the file name is logged without hanging Drain, and that a snapshot published
 * just before destruction still reaches the file. Each folder is made owner-only so
 * FolderRefusal's write-permission check accepts it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "stationmetrics/MetricsText.h"
#include "stationmetrics/MetricsWriter.h"
#include "testsupport/Files.h"

using namespace stationmetrics;
namespace fs = std::filesystem;

namespace {

// The sink is called on the writer's thread while the test reads the lines, so both sides lock the
// mutex; Taken returns a copy.
struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    MetricsWriter::LogLine Sink() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    std::vector<std::string> Taken() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

ProgramSnapshot Snapshot(int cards) {
    ProgramSnapshot s;
    s.program = "Rt61P";
    s.cardsFound = cards;
    return s;
}

}  // namespace

TEST(MetricsWriter, WritesTheNewestSnapshot) {
    testsupport::TempFolder folder("metrics");
    fs::permissions(folder.Path(), fs::perms::owner_all);
    const fs::path file = folder / "station.prom";
    Lines log;
    MetricsWriter writer(file.string(), log.Sink());
    writer.Publish(Snapshot(1));
    writer.Publish(Snapshot(3));
    writer.Drain();
    // Whether the first snapshot was overwritten in the slot or written and then replaced, the
    // file ends with the second.
    EXPECT_EQ(testsupport::ReadFile(file), MetricsText(Snapshot(3)));
    // A successful first write logs nothing.
    EXPECT_TRUE(log.Taken().empty());
    // Nothing beside it once written: the temporary name was renamed over the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator{}), 1);
}

TEST(MetricsWriter, RefusedFoldersLoggedOnceAndTheRecoveryOnce) {
    testsupport::TempFolder top("metrics");
    fs::permissions(top.Path(), fs::perms::owner_all);
    const fs::path folder = top / "textfile";
    const fs::path file = folder / "station.prom";
    Lines log;
    MetricsWriter writer(file.string(), log.Sink());
    // Draining after each publish makes each snapshot its own write, so a repeated failure or
    // success can be seen not to log again.
    auto publishTwice = [&] {
        for (int i = 0; i < 2; ++i) {
            writer.Publish(Snapshot(i));
            writer.Drain();
        }
    };

    publishTwice();  // no folder
    EXPECT_FALSE(fs::exists(file));
    fs::create_directory(folder);
    // Group read and execute are allowed; only group or other write is refused.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    publishTwice();
    EXPECT_TRUE(fs::exists(file));
    for (const fs::perms others : {fs::perms::group_write, fs::perms::others_write}) {
        fs::remove(file);
        fs::permissions(folder, fs::perms::owner_all | others);
        publishTwice();
        EXPECT_FALSE(fs::exists(file)) << "written in a folder others may write in";
        fs::permissions(folder, fs::perms::owner_all);
        publishTwice();
        EXPECT_TRUE(fs::exists(file));
    }
    const std::vector<std::string> lines = log.Taken();
    // Six lines, one from the first publish of each pair: missing folder, recovery, group write,
    // recovery, other write, recovery.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[0].find("not written: folder " + folder.string() + " does not exist"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[2].find("writable by others than its owner"), std::string::npos) << lines[2];
    for (int i : {1, 3, 5}) EXPECT_EQ(lines[i], "METRICS FILE " + file.string() + " written again");
}

TEST(MetricsWriter, AFolderAtTheFileNameIsLoggedNotWaitedOn) {
    testsupport::TempFolder folder("metrics");
    fs::permissions(folder.Path(), fs::perms::owner_all);
    // The folder passes FolderRefusal, so the failure comes from the replace itself and is logged
    // once.
    fs::create_directory(folder / "station.prom");
    Lines log;
    {
        MetricsWriter writer((folder / "station.prom").string(), log.Sink());
        writer.Publish(Snapshot(1));
        // Drain returns after the failed write because busy is cleared whether the write failed or
        // not.
        writer.Drain();
    }
    ASSERT_EQ(log.Taken().size(), 1u);
    EXPECT_TRUE(fs::is_directory(folder / "station.prom"));
}

TEST(MetricsWriter, TheLastSnapshotIsWrittenAtTheEnd) {
    testsupport::TempFolder folder("metrics");
    fs::permissions(folder.Path(), fs::perms::owner_all);
    const fs::path file = folder / "station.prom";
    ProgramSnapshot last = Snapshot(0);
    last.up = false;
    {
        // Without a log, Run skips logging because it checks the callback first.
        MetricsWriter writer(file.string(), nullptr);
        writer.Publish(Snapshot(2));
        // There is no Drain here: the destructor's stop still lets Run write the pending snapshot,
        // which is `last`.
        writer.Publish(last);
    }
    EXPECT_EQ(testsupport::ReadFile(file), MetricsText(last));
}
