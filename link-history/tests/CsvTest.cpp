// The CSV text of a scripted sample sequence, its file written through the safe replace,
// the automatic per-channel file and its configuration key.
#include <gtest/gtest.h>

#include <filesystem>

#include "linkhistory/ChannelHistory.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

using namespace linkhistory;

namespace {

// 2023-11-14T22:13:20Z
constexpr uint32_t kSecond = 1'700'000'000;

// The IRIG time is day 45, one hour, plus the offset and 0.25 s, so offset 0 prints as
// 045:01:00:00.250. An AGC of 1.25 V is stored as 1250 and printed as 1.250.
HistorySample Sample(uint32_t offset, LockState lock, double ebNo, uint8_t flags, uint32_t bits, uint32_t errors) {
    HistorySample s;
    s.hostSecond = kSecond + offset;
    s.lock = lock;
    s.ebNoCentiDb = PackEbNo(ebNo);
    s.agcMillivolts = PackAgc(1.25);
    PackIrigTime(86400.0 * 45 + 3600 + offset + 0.25, s.irigSecond, s.irigMillisecond);
    s.flags = flags;
    s.bits = bits;
    s.errors = errors;
    return s;
}

constexpr uint8_t kLockedFlags = kFlagSignalAboveThreshold | kFlagQualityAboveThreshold | kFlagPatternSync;

// Six samples in a ring of ten, so there is no wrap. They cover a restart, a counted second, a
// counted second with no bits, an uncounted second, a simulate-mode second and a sample with only
// its host time.
HistoryRing ScriptedChannel() {
    HistoryRing ring(10);
    ring.Push(Sample(0, LockState::Locked, 20.04, kLockedFlags | kFlagBertActive | kFlagBertRestart, 0, 0));
    ring.Push(Sample(1, LockState::Locked, 19.5, kLockedFlags | kFlagBertActive | kFlagCounted, 1000000, 10));
    ring.Push(Sample(2, LockState::NoSignal, 1.2, kFlagBertActive | kFlagCounted, 0, 0));
    ring.Push(Sample(3, LockState::NoSignal, 1.3, kFlagBertActive, 0, 0));  // no count this second
    HistorySample simulated;                                                // Ctrl+Z: the program invented this second
    simulated.hostSecond = kSecond + 4;
    simulated.flags = kFlagSimulateMode;
    ring.Push(simulated);
    HistorySample bare;  // nothing but the host time known
    bare.hostSecond = kSecond + 5;
    ring.Push(bare);
    return ring;
}

// Second row: 10 errors in 1,000,000 bits gives both rates 1.0000e-05. The next two rows have no
// interval rate, because of zero bits and then no count, but they still show the cumulative rate.
// The simulated row leaves every measured column empty. Each line ends in CRLF.
const char* kScriptedRows =
    "1,2,2023-11-14T22:13:20Z,045:01:00:00.250,2,1,1,1,1,20.04,1.250,1,,,,,1,live\r\n"
    "1,2,2023-11-14T22:13:21Z,045:01:00:01.250,2,1,1,1,1,19.50,1.250,1,1000000,10,1.0000e-05,1.0000e-05,0,live\r\n"
    "1,2,2023-11-14T22:13:22Z,045:01:00:02.250,0,0,0,0,0,1.20,1.250,1,0,0,,1.0000e-05,0,live\r\n"
    "1,2,2023-11-14T22:13:23Z,045:01:00:03.250,0,0,0,0,0,1.30,1.250,1,,,,1.0000e-05,0,live\r\n"
    "1,2,2023-11-14T22:13:24Z,,,,,,,,,,,,,,,simulate-mode\r\n"
    "1,2,2023-11-14T22:13:25Z,,6,0,0,0,0,,,0,,,,,0,live\r\n";

// Splits on every comma with no quoting. Because it starts with one empty field, a trailing comma
// gives a trailing empty field, and the last element is always the final column.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

}  // namespace

TEST(HistoryCsv, AScriptedSequenceGivesTheHeaderAndOneRowPerSample) {
    const HistoryRing ring = ScriptedChannel();
    // One channel entry: card index 0 and channel index 1, printed as 1,2.
    const std::string text = FormatHistoryCsv({{0, 1, &ring}});
    EXPECT_EQ(text, CsvHeader() + kScriptedRows);
    // Every row has the header's columns.
    const auto columns = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
    // The loop also counts the header line, since start begins at 0.
    EXPECT_EQ(columns(CsvHeader()), 18);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_EQ(columns(text.substr(start, end - start)), 18) << text.substr(start, end - start);
}

// A true fourth member marks the channel as fed by the substitute library. Only the simulate-mode
// sample keeps its own source text.
TEST(HistoryCsv, ASubstituteLibrarysSamplesSaySoExceptTheSimulatedOnes) {
    const HistoryRing ring = ScriptedChannel();
    const std::string text = FormatHistoryCsv({{0, 1, &ring, true}});
    std::vector<std::string> sources;
    // Starts after the header, which ends in CRLF like every row.
    std::size_t start = CsvHeader().size();
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        sources.push_back(Fields(text.substr(start, end - start)).back());
    EXPECT_EQ(sources, (std::vector<std::string>{"simulated-card", "simulated-card", "simulated-card", "simulated-card",
                                                 "simulate-mode", "simulated-card"}));
}

TEST(HistoryCsv, ChannelsAreMergedByTimeEachWithItsOwnCumulativeRate) {
    HistoryRing a(10), b(10);
    a.Push(Sample(0, LockState::Locked, 10, kFlagBertActive | kFlagBertRestart, 0, 0));
    a.Push(Sample(2, LockState::Locked, 10, kFlagBertActive | kFlagCounted, 100, 1));
    b.Push(Sample(1, LockState::Locked, 10, kFlagBertActive | kFlagBertRestart, 0, 0));
    b.Push(Sample(2, LockState::Locked, 10, kFlagBertActive | kFlagCounted, 100, 50));
    // Card index 2 prints as 3 and the channel indexes as 1 and 2. The entry with no ring adds no
    // rows. Both channels have a sample at second 2, and a's comes first, in the order the entries
    // are given.
    const std::string text = FormatHistoryCsv({{2, 0, &a}, {2, 1, &b}, {3, 0, nullptr}});
    std::vector<std::string> keys;  // card, channel, seconds digit, cumulative BER
    std::size_t start = CsvHeader().size();
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        const std::vector<std::string> fields = Fields(line);
        // The first four characters are card and channel. Characters 21 and 22 are the last two
        // digits of the host second, because the timestamp starts at character 4. The third-last
        // field is the cumulative rate.
        keys.push_back(line.substr(0, 4) + line.substr(21, 2) + " " + fields[fields.size() - 3]);
    }
    // Restart rows have no rate. Channel a gives 1/100 = 1e-2 and channel b gives 50/100 = 5e-1,
    // so each channel keeps its own total.
    EXPECT_EQ(keys, (std::vector<std::string>{"3,1,20 ", "3,2,21 ", "3,1,22 1.0000e-02", "3,2,22 5.0000e-01"}));
}

TEST(HistoryCsv, ExportIsWrittenWholeOrReportsWhyNot) {
    TempFolder folder;
    const HistoryRing ring = ScriptedChannel();
    const std::string path = folder / "pass.csv";
    WriteFile(path, "old contents");
    // An empty string means success, and the old contents are replaced whole. Otherwise the string
    // gives the reason.
    EXPECT_EQ(WriteHistoryCsv(path, {{0, 1, &ring}}), "");
    EXPECT_EQ(ReadFile(path), CsvHeader() + kScriptedRows);
    EXPECT_NE(WriteHistoryCsv(folder / "missing/pass.csv", {{0, 1, &ring}}), "");
    std::filesystem::create_directory(folder / "afolder");
    // A folder as the target is refused and is left as a folder.
    EXPECT_NE(WriteHistoryCsv(folder / "afolder", {{0, 1, &ring}}), "");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "afolder"));
}

TEST(AutoCsv, AppendsRowsAcrossRunsWithOneHeader) {
    TempFolder folder;
    // The name is the prefix, then History, then the card and channel indexes plus one.
    const std::string path = AutoCsvFileName(folder.Path(), "Rt61", 0, 1);
    EXPECT_EQ(path, folder / "Rt61History_Card1_Ch2.csv");
    const HistoryRing ring = ScriptedChannel();
    {
        AutoCsvAppender run1(path, 0, 1, false);
        EXPECT_TRUE(run1.Append(ring.At(0)));
        EXPECT_TRUE(run1.Append(ring.At(1)));
        // Each row is on disk as soon as it is appended.
        const std::string rows = kScriptedRows;
        // The expected text is cut just before the third row, so it holds the header and two rows.
        EXPECT_EQ(ReadFile(path), CsvHeader() + rows.substr(0, rows.find("1,2,2023-11-14T22:13:22Z")));
    }
    // The second run appends to the existing file without writing a second header: one header and
    // three rows give four newlines.
    AutoCsvAppender run2(path, 0, 1, false);
    EXPECT_TRUE(run2.Append(ring.At(3)));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("Card,"), 0u);
    EXPECT_EQ(text.find("Card,", 1), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST(AutoCsv, ATargetThatIsNotAPlainFileIsLeftAlone) {
    TempFolder folder;
    WriteFile(folder / "victim.txt", "keep");
    std::filesystem::create_symlink(folder / "victim.txt", folder / "link.csv");
    AutoCsvAppender appender(folder / "link.csv", 0, 0, false);
    // Append reports failure and does not write through the link.
    EXPECT_FALSE(appender.Append(ScriptedChannel().At(0)));
    EXPECT_EQ(ReadFile(folder / "victim.txt"), "keep");
}

TEST(AutoCsv, TheBookStartsAFilePerChannelAndCommittedSamplesLandInIt) {
    TempFolder folder;
    HistoryBook book(100);
    book.Channel(0, 0);
    // Channel (0,0) exists before autosave starts and channel (1,0) is created after it. Both
    // still get a file.
    book.StartAutoCsv(folder.Path(), "Rt60P");
    Reading r;
    r.lock = LockState::Locked;
    for (int i = 0; i < 30; ++i) {
        // Thirty readings 100 ms apart cover seconds 0 to 2. The first two seconds are committed
        // by later readings and the third by FlushAll.
        book.Channel(0, 0).Take(r, 1'700'000'000'000 + i * 100);
        book.Channel(1, 0).Take(r, 1'700'000'000'000 + i * 100);  // made after the start
    }
    book.FlushAll();
    for (const char* name : {"Rt60PHistory_Card1_Ch1.csv", "Rt60PHistory_Card2_Ch1.csv"}) {
        const std::string text = ReadFile(folder / name);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << name;  // header + 3 seconds
    }
}

TEST(AutoCsvSetting, OnlyYesInCommonAreaTurnsItOn) {
    TempFolder folder;
    const std::string config = folder / "RT61CFG.CFG";
    struct Case {
        const char* text;
        bool want;
    };
    // The section and key match in any case. Spaces around '=' and bare LF line ends are accepted.
    // Only the value YES turns the setting on: NO, 1, another section and an empty file all leave
    // it off.
    for (const Case c :
         {Case{"", false}, Case{"[CommonArea]\r\nLastSetupFile=\r\n", false},
          Case{"[CommonArea]\r\nAutoHistoryCsv=YES\r\n", true}, Case{"[commonarea]\nautohistorycsv = YES\n", true},
          Case{"[CommonArea]\r\nAutoHistoryCsv=NO\r\n", false}, Case{"[CommonArea]\r\nAutoHistoryCsv=1\r\n", false},
          Case{"[Other]\r\nAutoHistoryCsv=YES\r\n", false}}) {
        WriteFile(config, c.text);
        EXPECT_EQ(ReadAutoHistoryCsvSetting(config), c.want) << c.text;
    }
    // A missing file reads as off.
    EXPECT_FALSE(ReadAutoHistoryCsvSetting(folder / "absent.cfg"));
}
