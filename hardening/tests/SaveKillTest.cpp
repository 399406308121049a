// Saves killed at random moments: whatever instant SIGKILL lands, the settings file on
// disk is a whole earlier or later save, never a mix, a part or nothing, and its ".BAK"
// copy is a whole save too.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/SettingsText.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

namespace {

namespace fs = std::filesystem;

// A configuration-sized file: four cards, two bitsync channels and an IRIG section each.
struct Key {
    std::string section, name;
};
std::vector<Key> ConfigurationKeys() {
    std::vector<Key> keys;
    const char* bitsync[] = {"BitRate",      "CodeType",        "LoopBandwidth", "PatternLength",  "Polarity",
                             "Derandomizer", "FrameSync",       "SyncPattern",   "SyncMask",       "Threshold",
                             "AgcMode",      "AgcTimeConstant", "TestPattern",   "ErrorInjection", "InputSelect",
                             "OutputClock",  "ClockPhase",      "DataInvert",    "Viterbi",        "SearchWindow",
                             "LockCount",    "FlywheelCount"};
    const char* irig[] = {"Source", "Format",         "Flywheel", "YearFromClock",
                          "Offset", "DaylightSaving", "Carrier",  "Modulation"};
    for (int card = 0; card < 4; ++card) {
        for (int channel = 0; channel < 2; ++channel)
            for (const char* k : bitsync)
                keys.push_back({"BITSYNC_" + std::to_string(card) + "_" + std::to_string(channel), k});
        for (const char* k : irig) keys.push_back({"IRIG_" + std::to_string(card), k});
    }
    keys.push_back({"CommonArea", "LastSetupFile"});
    return keys;
}

std::string ValueOf(const Key& k, long generation) {
    return "g" + std::to_string(generation) + " " + k.section + "." + k.name;
}

using testsupport::ReadFile;

// The generation a file was saved as: -1 unless every key holds that same generation.
// One parse per check (the settings layer's own parser): key-by-key reads made this test
// minutes long under the sanitizers.
long WholeGeneration(const std::string& file, const std::vector<Key>& keys) {
    const inhouse::inifile::SettingsText text = inhouse::inifile::SettingsText::FromFile(file);
    const std::string* first = text.Find(keys.front().section, keys.front().name);
    if (!first || first->size() < 2) return -1;
    const long generation = std::strtol(first->c_str() + 1, nullptr, 10);
    for (const Key& k : keys) {
        const std::string* v = text.Find(k.section, k.name);
        if (!v || *v != ValueOf(k, generation)) return -1;
    }
    return generation;
}

class SaveKillTest : public ::testing::Test {
protected:
    // The consoles' save: back up, build the new file beside, make it durable, rename.
    void ConsoleSave(long generation) {
        BackupFile(target);
        const std::string fresh = target + ".new";
        std::remove(fresh.c_str());
        for (const Key& k : keys) WriteIniString(fresh, k.section, k.name, ValueOf(k, generation));
        FlushSettingsFile(fresh);
        std::rename(fresh.c_str(), target.c_str());
        FlushSettingsFile(target);
    }

    // Keys written straight into the live file, as a caller without a temporary does.
    void DirectSave(long generation) {
        for (const Key& k : keys) WriteIniString(target, k.section, k.name, ValueOf(k, generation));
        FlushSettingsFile(target);
    }

    // Saves generation after generation until killed, starting past what is on disk.
    template <typename Save>
    bool StartSaver(testsupport::ChildProcess& saver, Save save) {
        return saver.Fork([this, save] {
            std::string v;
            long generation = ReadIniString(target, keys.front().section, keys.front().name, v)
                                  ? std::strtol(v.c_str() + 1, nullptr, 10)
                                  : 0;
            for (;;) save(++generation);
            return 0;
        });
    }

    void KillAt(testsupport::ChildProcess& saver, std::chrono::microseconds delay) {
        std::this_thread::sleep_for(delay);
        ASSERT_FALSE(saver.Kill().exited) << "the saver ended by itself";
    }

    // A delay range that lands anywhere in a save, whatever this machine's speed.
    template <typename Save>
    std::chrono::microseconds SaveDuration(Save save) {
        const auto start = std::chrono::steady_clock::now();
        save(0);
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        return std::max(took, std::chrono::microseconds(200));
    }

    const testsupport::TempFolder folder{"savekill"};
    const std::string target = folder / "RT61CFG.CFG";
    const std::vector<Key> keys = ConfigurationKeys();
    std::mt19937 random{20261213};
};

TEST_F(SaveKillTest, ConsoleSaveLeavesWholeFileAndWholeBackup) {
    const auto span = SaveDuration([this](long g) { ConsoleSave(g); });
    long last = WholeGeneration(target, keys);
    ASSERT_EQ(last, 0);
    int backups = 0;
    for (int round = 0; round < 300; ++round) {
        testsupport::ChildProcess saver;
        ASSERT_TRUE(StartSaver(saver, [this](long g) { ConsoleSave(g); }));
        KillAt(saver, std::chrono::microseconds(std::uniform_int_distribution<long>(0, 3 * span.count())(random)));

        const long now = WholeGeneration(target, keys);
        ASSERT_GE(now, last) << "round " << round << ": file mixed, cut or gone back\n" << ReadFile(target);
        last = now;
        if (fs::exists(target + ".BAK")) {
            ++backups;
            const long backup = WholeGeneration(target + ".BAK", keys);
            ASSERT_GE(backup, 0) << "round " << round << ": backup is not a whole save ("
                                 << fs::file_size(target + ".BAK") << " bytes)";
            ASSERT_LE(backup, now);
        }
    }
    EXPECT_GT(last, 0) << "no save ever completed: the kills came too early to test anything";
    EXPECT_GT(backups, 0);
}

TEST_F(SaveKillTest, DirectWritesLeaveEveryKeyWhole) {
    // Each write replaces the file whole, so a killed save leaves the keys written so far
    // newer than the rest: along the write order the generations never rise, and every
    // key is there with a complete value.
    const auto span = SaveDuration([this](long g) { DirectSave(g); });
    long newestSeen = 0;
    for (int round = 0; round < 150; ++round) {
        testsupport::ChildProcess saver;
        ASSERT_TRUE(StartSaver(saver, [this](long g) { DirectSave(g); }));
        KillAt(saver, std::chrono::microseconds(std::uniform_int_distribution<long>(0, 2 * span.count())(random)));

        long previous = -1;
        for (const Key& k : keys) {
            std::string v;
            ASSERT_TRUE(ReadIniString(target, k.section, k.name, v)) << "round " << round << ": lost " << k.name;
            const long generation = v.size() > 1 ? std::strtol(v.c_str() + 1, nullptr, 10) : -1;
            ASSERT_EQ(v, ValueOf(k, generation)) << "round " << round;
            if (previous < 0) {
                ASSERT_GE(generation, newestSeen) << "round " << round << ": went back";
                newestSeen = generation;
            } else {
                ASSERT_LE(generation, previous) << "round " << round << ": " << k.section << "." << k.name;
            }
            previous = generation;
        }
    }
    EXPECT_GT(newestSeen, 1) << "no save ever got going: the kills came too early to test anything";
}

}  // namespace
