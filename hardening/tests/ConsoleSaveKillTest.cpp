// The consoles' own setup saves, killed with SIGKILL at random moments: the
// configuration file and its ".BAK" are always the bytes of one whole save.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "console/BackgroundWriter.h"
#include "inhouse/QelBorFilesUnit.h"
#include "rt61/Rt61SetupFile.h"
#include "rt61/progrt61class.h"
#include "rt63/Rt63SetupFiles.h"
#include "rt63/progrt63class.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;

// Saves the configuration naming setup file "g<generation>" as the last one.
using Saver = std::function<void(const std::string& target, long generation)>;

// True when every save reported success.
bool Rt61Saves(const std::string& target, long first, long count) {
    progrt61class model(std::string(SUITE_BIN_DIR) + "/RT61DLL.so");
    bool saved = true;
    for (long g = first; g < first + count; ++g)
        saved =
            rt61::SaveSetupFile(model, target, target, "g" + std::to_string(g)) == console::SaveResult::Saved && saved;
    return saved;
}

bool Rt63Saves(const std::string& target, long first, long count) {
    rt63::progrt63class model(std::string(SUITE_BIN_DIR) + "/RT63DLL.so");
    bool saved = true;
    for (long g = first; g < first + count; ++g)
        saved =
            rt63::SaveSetupFile(model, target, target, "g" + std::to_string(g)) == console::SaveResult::Saved && saved;
    return saved;
}

// The same saves as the consoles write them while they run: snapshots handed to the
// background writer one after another. True when every one reached the file.
template <class Model, class SnapshotOf>
bool WriterSaves(Model& model, SnapshotOf snapshotOf, const std::string& target, long first, long count) {
    const std::string positions = target + ".pos";
    console::BackgroundWriter writer({snapshotOf(model, target, "g" + std::to_string(first - 1)), positions, {}});
    bool saved = true;
    for (long g = first; g < first + count; ++g) {
        console::PositionTable places;
        places.mainLeft = int32_t(g);
        writer.Submit({snapshotOf(model, target, "g" + std::to_string(g)), positions, places});
        writer.Settle();
        std::string last;
        saved = ReadIniString(target, "CommonArea", "LastSetupFile", last) && last == "g" + std::to_string(g) && saved;
    }
    return saved;
}

bool Rt61WriterSaves(const std::string& target, long first, long count) {
    progrt61class model(std::string(SUITE_BIN_DIR) + "/RT61DLL.so");
    return WriterSaves(model, rt61::ConfigurationSnapshotOf, target, first, count);
}

bool Rt63WriterSaves(const std::string& target, long first, long count) {
    rt63::progrt63class model(std::string(SUITE_BIN_DIR) + "/RT63DLL.so");
    return WriterSaves(model, rt63::ConfigurationSnapshotOf, target, first, count);
}

struct Case {
    const char* name;
    bool (*saves)(const std::string&, long, long);
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConsoleSaveKill : public ::testing::TestWithParam<Case> {
protected:
    // The bytes a whole save of `generation` leaves, from a save made undisturbed.
    std::string Expected(long generation) const {
        std::string bytes = reference;
        const std::string from = "LastSetupFile=g0\r\n", to = "LastSetupFile=g" + std::to_string(generation) + "\r\n";
        bytes.replace(bytes.find(from), from.size(), to);
        return bytes;
    }
    // The generation a file holds as a whole save, or -1.
    long WholeGeneration(const std::string& file) const {
        std::string last;
        if (!ReadIniString(file, "CommonArea", "LastSetupFile", last) || last.size() < 2) return -1;
        const long g = std::strtol(last.c_str() + 1, nullptr, 10);
        return ReadFile(file) == Expected(g) ? g : -1;
    }

    const testsupport::TempFolder folder{"consolekill"};
    const std::string target = folder / "CONFIG.CFG";
    std::string reference;
};

TEST_P(ConsoleSaveKill, FileAndBackupAreAlwaysWholeSaves) {
    const Case& c = GetParam();
    const bool rt61 = c.saves == Rt61Saves || c.saves == Rt61WriterSaves;
    const std::string library = std::string(SUITE_BIN_DIR) + (rt61 ? "/RT61DLL.so" : "/RT63DLL.so");
    ASSERT_TRUE(fs::exists(library)) << library;

    // The undisturbed save, timed to spread the kills over whole saves.
    const auto start = std::chrono::steady_clock::now();
    c.saves(target, 0, 1);
    const long span = std::max<long>(
        300, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    reference = ReadFile(target);
    ASSERT_NE(reference.find("LastSetupFile=g0\r\n"), std::string::npos) << reference;
    ASSERT_GT(reference.size(), 500u) << "a save without the cards' sections proves little";

    std::mt19937 random(7);
    long last = 0;
    for (int round = 0; round < 150; ++round) {
        testsupport::ChildProcess saver;
        ASSERT_TRUE(saver.Fork([&] {
            c.saves(target, last + 1, 1000000);
            return 0;
        })) << saver.Error();
        // The model's start-up (library load, card inventory) comes first: aim past it too.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, 4 * span)(random)));
        saver.Kill();

        const long now = WholeGeneration(target);
        ASSERT_GE(now, last) << c.name << " round " << round << ": not a whole save\n" << ReadFile(target);
        last = now;
        if (fs::exists(target + ".BAK")) {
            ASSERT_GE(WholeGeneration(target + ".BAK"), 0)
                << c.name << " round " << round << ": backup of " << fs::file_size(target + ".BAK")
                << " bytes is not a whole save";
        }
    }
    EXPECT_GT(last, 0) << "no save completed between the kills";
}

TEST_P(ConsoleSaveKill, SaveThatCannotWriteEverythingKeepsTheOldFile) {
    // A full disk, as the file-size limit plays it: the writes of the new file fail
    // part-way, and the old configuration must stay in place, the save reported failed.
    const Case& c = GetParam();
    ASSERT_TRUE(c.saves(target, 0, 1));
    reference = ReadFile(target);
    ASSERT_EQ(WholeGeneration(target), 0);
    std::error_code ec;
    fs::remove(target + ".BAK", ec);

    const auto end = testsupport::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{reference.size() / 2, reference.size() / 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return c.saves(target, 1, 1) ? 1 : 0;
    });
    EXPECT_EQ(WholeGeneration(target), 0) << c.name << ": the old configuration was replaced by\n" << ReadFile(target);
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.code, 0) << c.name << ": the failed save was reported as saved";
}

INSTANTIATE_TEST_SUITE_P(Consoles, ConsoleSaveKill,
                         ::testing::Values(Case{"Rt61", Rt61Saves}, Case{"Rt60P", Rt63Saves},
                                           Case{"Rt61Writer", Rt61WriterSaves}, Case{"Rt60PWriter", Rt63WriterSaves}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
