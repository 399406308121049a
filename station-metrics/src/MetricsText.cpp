/*
 * Turns one ProgramSnapshot into exposition text in a fixed order: program families, then card
 * families, then channel families. Writer collects one family's sample lines in a scratch string.
 * It emits HELP, TYPE and those lines only when at least one value was present, so a family whose
 * every value is absent disappears. Values travel as optional strings: Number drops non-finite
 * doubles, and Sampled drops a channel reading unless it comes from a recent sample. Card and
 * channel labels count from 1, although the snapshot counts from 0.
 */
#include "stationmetrics/MetricsText.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>

namespace stationmetrics {

namespace {

// A sample's value as the format writes it: whole numbers exactly, others in the
// shortest form that reads back the same; no value for a number that is not finite.
using Value = std::optional<std::string>;

Value Number(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    char buffer[64];
    // to_chars with no format gives the shortest form that reads back the same, e.g. 3.0 becomes
    // "3" and 0.1 becomes "0.1"; 64 bytes hold any such form.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}
// An absent value stays absent, so its sample line is left out.
Value Number(std::optional<double> value) { return value ? Number(*value) : std::nullopt; }
// Counters go out as exact decimal integers, with no rounding through double.
Value Whole(uint64_t value) { return std::to_string(value); }
Value Flag(bool value) { return std::string(value ? "1" : "0"); }

struct Family {
    const char* name;  // an empty name: the family the program's kinds leave out
    const char* type;
    const char* help;
};

// Only one of the two quality families can appear in a file, chosen by the program's kind.
std::string QualityName(QualityKind kind) {
    return kind == QualityKind::EbNo ? "telemetry_channel_ebno_decibels" : "telemetry_channel_esno_decibels";
}
std::string LevelName(LevelKind kind) {
    return kind == LevelKind::Agc ? "telemetry_channel_agc_volts" : "telemetry_channel_signal_volts";
}

class Writer {
public:
    // The program label is escaped once and reused in every sample line.
    Writer(const ProgramSnapshot& snapshot) : s_(snapshot), program_(EscapeLabelValue(snapshot.program)) {}

    void Program(const std::string& name, const char* type, const char* help, Value value) {
        Begin();
        // Example: program a"b gives telemetry_console_up{program="a\"b"} 1.
        Add(name, "program=\"" + program_ + "\"", value);
        End(name, type, help);
    }

    void Card(const std::string& name, const char* type, const char* help,
              const std::function<Value(const CardSnapshot&)>& value) {
        Begin();
        for (const CardSnapshot& card : s_.cards) Add(name, CardLabels(card), value(card));
        End(name, type, help);
    }

    void Channel(const std::string& name, const char* type, const char* help,
                 const std::function<Value(const ChannelSnapshot&)>& value) {
        Begin();
        for (const CardSnapshot& card : s_.cards)
            for (const ChannelSnapshot& channel : card.channels)
                Add(name, CardLabels(card) + ",channel=\"" + std::to_string(channel.channel + 1) + "\"",
                    value(channel));
        End(name, type, help);
    }

    // Rvalue-qualified: the text is moved out, so it can only be called on a Writer being given
    // up.
    std::string Text() && { return std::move(text_); }

private:
    std::string CardLabels(const CardSnapshot& card) const {
        // Example: card 0 gives program="...",card="1".
        return "program=\"" + program_ + "\",card=\"" + std::to_string(card.card + 1) + "\"";
    }
    // Clearing before each family keeps the previous family's samples out; End appends nothing
    // when the scratch is still empty.
    void Begin() { samples_.clear(); }
    void Add(const std::string& name, const std::string& labels, const Value& value) {
        if (value) samples_ += name + "{" + labels + "} " + *value + "\n";
    }
    void End(const std::string& name, const char* type, const char* help) {
        if (samples_.empty()) return;
        text_ += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + samples_;
    }

    // A reference only: the Writer must not outlive the snapshot, which MetricsText ensures by
    // using both within one call.
    const ProgramSnapshot& s_;
    std::string program_;
    std::string samples_;
    std::string text_;
};

// Only the channel's values read from a recent history sample.
template <class F>
std::function<Value(const ChannelSnapshot&)> Sampled(F value) {
    // An unsampled channel yields no value whatever the field holds, so stale readings never reach
    // the file.
    return [value](const ChannelSnapshot& c) -> Value { return c.sampled ? Value(value(c)) : std::nullopt; };
}

}  // namespace

// Example: a\b"c followed by a line feed becomes a\\b\"c\n; every other character, carriage return
// included, is copied unchanged.
std::string EscapeLabelValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string MetricsText(const ProgramSnapshot& s) {
    Writer w(s);
    w.Program("telemetry_console_up", "gauge", "1 while the console runs, 0 in the file it leaves at a clean exit.",
              Flag(s.up));
    w.Program("telemetry_console_start_time_seconds", "gauge",
              "When the console started, seconds since 1970-01-01 UTC.", Number(s.startTimeSeconds));
    w.Program("telemetry_console_snapshot_time_seconds", "gauge",
              "When the console took the values of this file, seconds since 1970-01-01 UTC.", Number(s.timeSeconds));
    w.Program("telemetry_console_cards", "gauge", "Cards the console found.",
              Whole(static_cast<uint64_t>(s.cardsFound < 0 ? 0 : s.cardsFound)));

    w.Card("telemetry_card_simulate_mode", "gauge",
           "1 while the console invents the card's values (no cards, or simulate mode switched on).",
           [](const CardSnapshot& c) { return Flag(c.simulateMode); });
    w.Card("telemetry_card_simulated", "gauge", "1 when the card library is a simulator, not a card.",
           [](const CardSnapshot& c) { return c.simulatedCard ? Flag(*c.simulatedCard) : std::nullopt; });
    w.Card(
        "telemetry_card_irig_status", "gauge", "The IRIG reader's status code as the card reports it.",
        [](const CardSnapshot& c) { return c.irigStatus ? Number(static_cast<double>(*c.irigStatus)) : std::nullopt; });
    w.Card("telemetry_card_irig_time_of_year_seconds", "gauge",
           "The card's IRIG time, seconds since the start of the year.",
           [](const CardSnapshot& c) { return Number(c.irigSecondsOfYear); });

    w.Channel("telemetry_channel_not_loaded", "gauge",
              "1 while the channel's setup shown is not the one the card runs (\"Not Loaded\").",
              [](const ChannelSnapshot& c) { return c.notLoaded ? Flag(*c.notLoaded) : std::nullopt; });
    w.Channel("telemetry_channel_locked", "gauge", "1 while the bit synchronizer is locked.",
              [](const ChannelSnapshot& c) { return Flag(c.sampled && c.locked); });
    w.Channel("telemetry_channel_lock_state", "gauge",
              "Lock state: 0 no signal, 1 searching, 2 locked, 3 locked marginal, 4 error, 6 unknown.",
              [](const ChannelSnapshot& c) { return Whole(static_cast<uint64_t>(c.sampled ? c.lockState : 6)); });
    w.Channel(QualityName(s.quality), "gauge",
              s.quality == QualityKind::EbNo ? "Eb/No of the channel in dB." : "Es/No of the channel in dB.",
              Sampled([](const ChannelSnapshot& c) { return Number(c.qualityDb); }));
    w.Channel(LevelName(s.level), "gauge",
              s.level == LevelKind::Agc ? "AGC threshold of the channel in volts."
                                        : "Signal voltage of the channel in volts.",
              Sampled([](const ChannelSnapshot& c) { return Number(c.levelVolts); }));
    w.Channel("telemetry_channel_test_running", "gauge", "1 while a bit error rate test runs.",
              [](const ChannelSnapshot& c) { return Flag(c.sampled && c.testRunning); });
    // The counters come from the tally rather than the newest sample, so they are written even
    // when the channel has no recent sample.
    w.Channel("telemetry_channel_tested_bit_total", "counter",
              "Bits counted by the test since its counters last restarted.",
              [](const ChannelSnapshot& c) { return Whole(c.bits); });
    w.Channel("telemetry_channel_bit_error_total", "counter",
              "Bit errors counted by the test since its counters last restarted.",
              [](const ChannelSnapshot& c) { return Whole(c.errors); });
    w.Channel("telemetry_channel_test_restarts_total", "counter",
              "Restarts of the test's counters since the console started.",
              [](const ChannelSnapshot& c) { return Whole(c.restarts); });
    // berInterval and berRun go through Sampled, so a stale channel shows no ratio rather than its
    // last one.
    w.Channel("telemetry_channel_interval_bit_error_ratio", "gauge", "Errors per bit over the last second with bits.",
              Sampled([](const ChannelSnapshot& c) { return Number(c.berInterval); }));
    w.Channel("telemetry_channel_run_bit_error_ratio", "gauge",
              "Errors per bit over the test run since its counters restarted.",
              Sampled([](const ChannelSnapshot& c) { return Number(c.berRun); }));
    return std::move(w).Text();
}

}  // namespace stationmetrics
