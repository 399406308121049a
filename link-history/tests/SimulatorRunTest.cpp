// A scripted run of the Rt61 substitute library, read as the console reads it, through
// the recorder into CSV: the loop locks, the test counts, a setup reload drops the lock
// and restarts the counters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "Rt61Simulator.h"
#include "linkhistory/ChannelHistory.h"
#include "linkhistory/DeviceReadings.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

using namespace linkhistory;

namespace {

std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace

TEST(SimulatorRun, LockCountsAndAReloadShowInTheCsv)
{
    TempFolder folder;
    // Every library call moves simulated time 125 ms; the script makes four calls per
    // 500 ms refresh, so simulated and scripted host time advance together.
    WriteFile(folder / "RT61SIM.INI",
               "[Simulator]\r\nCards=1\r\nSeed=3\r\nClockStepMs=125\r\nLockDelayMs=1000\r\nForcedErrorRate=0.0001\r\n");
    rt61sim::Rt61Simulator sim(folder.Path());
    int32_t cards = 0, first[8] = {}, second[8] = {};
    ASSERT_EQ(sim.Open(nullptr, &cards, first, second), 0);
    ASSERT_EQ(cards, 1);

    devapi::Rt61BitsyncSetup setup{};
    setup.InputSelect = 3;  // internal PRN source
    setup.Bitrate = 1'000'000;
    setup.LoopBw = 3;
    setup.BertPatternSelect = 11;
    setup.BertEnable = 1;
    setup.BertForceError = 1;
    setup.BertUserPatLengthMinus1 = 31;
    ASSERT_NE(sim.SetSetup(0, 0, &setup), 0);

    HistoryBook book(1000);
    const int64_t t0 = 1'700'000'000'000;
    for (int tick = 0; tick < 20; ++tick) {
        if (tick == 12) {  // "Re Load": re-acquire, counters restart
            ASSERT_NE(sim.SetSetup(0, 0, &setup), 0);
        }
        devapi::Rt61SignalQualityBlock block{};
        devapi::Rt61DetectorStatus detector{};
        devapi::Rt61BertStatus bert{};
        double irig = 0.0;
        ASSERT_NE(sim.ReadSignalQuality(0, 0, &block), 0);
        ASSERT_NE(sim.ReadDetector(0, 0, &detector), 0);
        ASSERT_NE(sim.ReadBert(0, 0, &bert), 0);
        ASSERT_EQ(sim.GetIrigNowtime(0, &irig), 0);
        Reading reading = Rt61Reading(block.Channel[0], detector, bert, setup.BertEnable, irig);
        reading.countsRead = true;
        book.Channel(0, 0).Take(reading, t0 + tick * 500);
    }
    book.FlushAll();
    sim.Close();

    const std::string path = folder / "export.csv";
    ASSERT_EQ(WriteHistoryCsv(path, {{0, 0, &book.Channel(0, 0).Ring()}}), "");
    const auto rows = ParseCsv(ReadFile(path));
    ASSERT_EQ(rows.size(), 11u);  // header + 10 seconds
    const std::vector<std::string>& header = rows[0];
    const auto col = [&](const char* name) {
        const auto it = std::find(header.begin(), header.end(), name);
        EXPECT_NE(it, header.end()) << name;
        return static_cast<std::size_t>(it - header.begin());
    };
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), header.size()) << "row " << r;
        EXPECT_EQ(rows[r][col("IrigTime")].size(), 16u) << "row " << r;
        EXPECT_EQ(rows[r][col("HostTime")], "2023-11-14T22:13:2" + std::to_string(r - 1) + "Z");
    }
    const auto locked = [&](std::size_t r) { return rows[r][col("Locked")] == "1"; };
    const auto bits = [&](std::size_t r) { return std::atof(rows[r][col("Bits")].c_str()); };
    // Locks a second after the setup; the reload in the seventh second drops it again.
    EXPECT_FALSE(locked(1));
    EXPECT_EQ(rows[1][col("LockState")], "1");  // a signal, still acquiring
    for (std::size_t r : {3u, 4u, 5u, 6u, 9u, 10u}) EXPECT_TRUE(locked(r)) << "row " << r;
    EXPECT_FALSE(locked(7));
    EXPECT_GT(std::atof(rows[4][col("EbNoDb")].c_str()), 15.0);
    EXPECT_EQ(rows[7][col("LockState")], "1");
    EXPECT_NEAR(std::atof(rows[4][col("AgcVolts")].c_str()), 1.25, 0.2);

    // Counting at the bit rate while in sync; the reload restarts the counters.
    EXPECT_EQ(rows[1][col("BertRestart")], "1");
    for (std::size_t r : {4u, 5u, 6u}) EXPECT_NEAR(bits(r), 1e6, 1e4) << "row " << r;
    int restarts = 0;
    for (std::size_t r = 7; r <= 8; ++r) restarts += rows[r][col("BertRestart")] == "1";
    EXPECT_EQ(restarts, 1);
    const double cumulative = std::atof(rows[6][col("BerCumulative")].c_str());
    EXPECT_GT(cumulative, 0.5e-4);
    EXPECT_LT(cumulative, 2e-4);
}
