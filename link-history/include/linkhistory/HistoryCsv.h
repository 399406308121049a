#pragma once
// History as CSV: one header row, then one row per sample.  The column set is fixed; a
// value the card did not give is an empty cell.
#include <cstdio>
#include <string>
#include <vector>

#include "BerMath.h"
#include "HistoryRing.h"

namespace linkhistory {

// "Card,Channel,HostTime,IrigTime,LockState,Locked,SignalAboveThreshold,
//  QualityAboveThreshold,PatternSync,EbNoDb,AgcVolts,BertActive,Bits,Errors,BerInterval,
//  BerCumulative,BertRestart,Source" (one line, CR LF after it).
const std::string& CsvHeader();

// Where a sample came from: "simulate-mode" (the program invented it), else
// "simulated-card" (a substitute card library) or "live".
const char* SourceName(const HistorySample& sample, bool simulatedCard);

// Card and channel are shown from 1, as the windows name them.  A simulate-mode row
// holds only the card, channel, host time and source.
std::string CsvRow(int card, int channel, const HistorySample& sample, const BerPoint& ber, bool simulatedCard);

struct CsvChannel {
    int card = 0;
    int channel = 0;
    const HistoryRing* ring = nullptr;
    bool simulatedCard = false;
};

// Header plus the samples of every channel merged by host time (channel order within a
// second), each channel's cumulative BER computed over its own runs.
std::string FormatHistoryCsv(const std::vector<CsvChannel>& channels);

// Writes FormatHistoryCsv through the project's safe replace.  Empty text on success,
// else the reason.
std::string WriteHistoryCsv(const std::string& path, const std::vector<CsvChannel>& channels);

// The automatic CSV of one channel: rows appended as samples commit; a new or empty file
// gets the header first.  An existing target that is not a plain file (a link, a folder)
// is left alone and nothing is written.  A failure is logged once, then retried quietly
// at each row.
class AutoCsvAppender {
public:
    AutoCsvAppender(std::string path, int card, int channel, bool simulatedCard);
    ~AutoCsvAppender();
    AutoCsvAppender(const AutoCsvAppender&) = delete;
    AutoCsvAppender& operator=(const AutoCsvAppender&) = delete;

    bool Append(const HistorySample& sample);
    const std::string& Path() const { return path_; }
    void SetSimulatedCard(bool simulated) { simulatedCard_ = simulated; }

private:
    bool Open();

    std::string path_;
    int card_, channel_;
    bool simulatedCard_;
    std::FILE* file_ = nullptr;
    BerAccumulator ber_;
    bool failureLogged_ = false;
};

// "<folder>/<program>History_Card<n>_Ch<m>.csv", numbers from 1.
std::string AutoCsvFileName(const std::string& folder, const std::string& program, int card, int channel);

// The configuration file's switch for the automatic CSV: [CommonArea] AutoHistoryCsv=YES.
// Absent or anything but YES: off.
inline constexpr const char* kAutoCsvSection = "CommonArea";
inline constexpr const char* kAutoCsvKey = "AutoHistoryCsv";
bool ReadAutoHistoryCsvSetting(const std::string& settingsFile);

}  // namespace linkhistory
