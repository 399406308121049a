/*
 * Turns samples into CSV text. CsvRow formats one row, taking its rates from a BerAccumulator fed
 * the same channel's samples in order; FormatHistoryCsv merges several rings into one export with
 * one accumulator each; AutoCsvAppender appends each committed sample of one channel to its own
 * file, opening it on the first row. Numbers go through to_chars and times through gmtime_r, so
 * the text depends neither on the locale nor on the local time zone.
 */
#include "linkhistory/HistoryCsv.h"

#include <charconv>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"

namespace linkhistory {

namespace {

// to_chars keeps the decimal point whatever locale the GUI set.
void AppendFixed(std::string& out, double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // On failure nothing is appended and the cell stays empty.
    if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

void AppendScientific(std::string& out, double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 4);
    if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

// Host seconds shown as UTC; e.g. 86400 gives 1970-01-02T00:00:00Z.
void AppendIsoUtc(std::string& out, uint32_t hostSecond) {
    const std::time_t t = hostSecond;
    std::tm tm{};
    char buffer[32];
    if (gmtime_r(&t, &tm) && std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm) > 0) out += buffer;
}

const char* Flag(bool set) { return set ? "1" : "0"; }

}  // namespace

const std::string& CsvHeader() {
    // Built once on first call and shared by exports and appenders.
    static const std::string header =
        "Card,Channel,HostTime,IrigTime,LockState,Locked,SignalAboveThreshold,QualityAboveThreshold,"
        "PatternSync,EbNoDb,AgcVolts,BertActive,Bits,Errors,BerInterval,BerCumulative,BertRestart,Source\r\n";
    return header;
}

const char* SourceName(const HistorySample& sample, bool simulatedCard) {
    if (sample.Has(kFlagSimulateMode)) return "simulate-mode";
    return simulatedCard ? "simulated-card" : "live";
}

std::string CsvRow(int card, int channel, const HistorySample& s, const BerPoint& ber, bool simulatedCard) {
    std::string row;
    row.reserve(176);
    // Card and channel are held from 0 and shown from 1.
    row += std::to_string(card + 1) + ',' + std::to_string(channel + 1) + ',';
    AppendIsoUtc(row, s.hostSecond);
    if (s.Has(kFlagSimulateMode)) {
        // Nothing of an invented second is a reading: every value cell stays empty.
        row += ",,,,,,,,,,,,,,";
    } else {
        row += ',';
        if (s.HasIrigTime()) row += FormatTimeOfYear(s.IrigSecondsOfYear());
        row += ',';
        // The lock state is written as the enum's number, e.g. 2 for Locked.
        row += std::to_string(static_cast<int>(s.lock));
        row += ',';
        row += Flag(IsLocked(s.lock));
        row += ',';
        row += Flag(s.Has(kFlagSignalAboveThreshold));
        row += ',';
        row += Flag(s.Has(kFlagQualityAboveThreshold));
        row += ',';
        row += Flag(s.Has(kFlagPatternSync));
        row += ',';
        if (s.HasEbNo()) AppendFixed(row, s.EbNoDb(), 2);
        row += ',';
        if (s.HasAgc()) AppendFixed(row, s.AgcVolts(), 3);
        row += ',';
        row += Flag(s.Has(kFlagBertActive));
        row += ',';
        const bool counted = s.Has(kFlagCounted);
        // Bits and Errors appear only for a counted interval; a run's first count leaves them
        // empty and sets BertRestart instead.
        if (counted) row += std::to_string(s.bits);
        row += ',';
        if (counted) row += std::to_string(s.errors);
        row += ',';
        if (ber.interval) AppendScientific(row, *ber.interval);
        row += ',';
        if (ber.cumulative) AppendScientific(row, *ber.cumulative);
        row += ',';
        row += Flag(s.Has(kFlagBertRestart));
    }
    row += ',';
    row += SourceName(s, simulatedCard);
    row += "\r\n";
    return row;
}

std::string FormatHistoryCsv(const std::vector<CsvChannel>& channels) {
    std::string text = CsvHeader();
    // next[c] is the read position in channel c's ring; each channel keeps its own accumulator, so
    // rates never mix channels.
    std::vector<std::size_t> next(channels.size(), 0);
    std::vector<BerAccumulator> ber(channels.size());
    for (;;) {
        // The channel whose next sample is earliest; ties go to the earlier channel.
        std::size_t pick = channels.size();
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const HistoryRing* ring = channels[c].ring;
            if (!ring || next[c] >= ring->Size()) continue;
            // Strict less-than leaves equal seconds with the earlier channel.
            if (pick == channels.size() ||
                ring->At(next[c]).hostSecond < channels[pick].ring->At(next[pick]).hostSecond)
                pick = c;
        }
        // Every ring is null or read to its end.
        if (pick == channels.size()) break;
        const HistorySample& sample = channels[pick].ring->At(next[pick]++);
        // The accumulator sees each channel's samples in ring order, as its per-run totals need.
        text += CsvRow(channels[pick].card, channels[pick].channel, sample, ber[pick].Add(sample),
                       channels[pick].simulatedCard);
    }
    return text;
}

std::string WriteHistoryCsv(const std::string& path, const std::vector<CsvChannel>& channels) {
    const platform::ReplaceResult result = platform::ReplaceFileSafely(path, FormatHistoryCsv(channels));
    // An empty string means success, so callers test for empty text.
    return result.ok() ? std::string() : std::string(result.Reason());
}

AutoCsvAppender::AutoCsvAppender(std::string path, int card, int channel, bool simulatedCard)
    : path_(std::move(path)), card_(card), channel_(channel), simulatedCard_(simulatedCard) {}

AutoCsvAppender::~AutoCsvAppender() {
    if (file_) std::fclose(file_);
}

bool AutoCsvAppender::Open() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status looks at a link itself rather than what it names; an error here counts as no
    // file, and fopen then creates it.
    const fs::file_status status = fs::symlink_status(path_, ec);
    const bool exists = !ec && fs::exists(status);
    // Appending follows links and would write into whatever a link names.
    if (exists && !fs::is_regular_file(status)) return false;
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) return false;
    // The header goes on a new file, an empty one, or one whose size cannot be read.
    const bool empty = !exists || fs::file_size(path_, ec) == 0 || ec;
    if (empty && std::fputs(CsvHeader().c_str(), file_) < 0) {
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool AutoCsvAppender::Append(const HistorySample& sample) {
    // The rate is accumulated before writing, so the cumulative rate of a later row still covers
    // rows that failed to write.
    const std::string row = CsvRow(card_, channel_, sample, ber_.Add(sample), simulatedCard_);
    // A closed file is reopened at each row until one succeeds.
    bool ok = file_ || Open();
    // Flushed per row: a second's row is small, and a crash keeps all but the last.
    ok = ok && std::fputs(row.c_str(), file_) >= 0 && std::fflush(file_) == 0;
    // The handle is closed so the next Append reopens the file from scratch.
    if (!ok) {
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
        }
        if (!failureLogged_) {
            LogInfo("History CSV " + path_ + " cannot be written", 1, false);
            failureLogged_ = true;
        }
    }
    return ok;
}

std::string AutoCsvFileName(const std::string& folder, const std::string& program, int card, int channel) {
    std::string name = folder;
    // Adds a slash unless the folder already ends in one; e.g. folder logs, program Rx, card 0,
    // channel 1 gives logs/RxHistory_Card1_Ch2.csv.
    if (!name.empty() && name.back() != '/') name += '/';
    return name + program + "History_Card" + std::to_string(card + 1) + "_Ch" + std::to_string(channel + 1) + ".csv";
}

bool ReadAutoHistoryCsvSetting(const std::string& settingsFile) {
    bool enabled = false;
    // enabled starts false, so the result stays false unless ReadIniBool sets it.
    ReadIniBool(settingsFile, kAutoCsvSection, kAutoCsvKey, enabled);
    return enabled;
}

}  // namespace linkhistory
