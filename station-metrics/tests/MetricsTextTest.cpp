/*
 * Tests MetricsText, which renders a ProgramSnapshot as Prometheus text exposition lines. A small
 * parser splits the output into samples keyed by name and labels, with one TYPE per family and a
 * count of HELP lines per family. The tests check family types, the values per program, card and
 * channel, which samples are left out, the family names chosen by the quality and level kinds, an
 * exit file with no cards, and label escaping.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "stationmetrics/MetricsText.h"

using namespace stationmetrics;

namespace {

// Card 0 has a locked channel and a channel not read yet. Card 1 is in simulate mode with one
// searching channel whose quality is NaN. Labels come out one-based, so card 0 and channel 0 print
// as "1".
ProgramSnapshot TwoCards() {
    ProgramSnapshot s;
    s.program = "Rt61P";
    s.startTimeSeconds = 1700000000.5;
    s.timeSeconds = 1700000100.25;
    s.cardsFound = 2;
    CardSnapshot first;
    first.card = 0;
    first.simulatedCard = true;
    first.irigStatus = 5;
    first.irigSecondsOfYear = 86400.5;
    ChannelSnapshot locked;
    locked.channel = 0;
    locked.notLoaded = false;
    locked.sampled = true;
    locked.lockState = 2;
    locked.locked = true;
    locked.qualityDb = 12.5;
    locked.levelVolts = 1.25;
    locked.testRunning = true;
    // This count is above 32 bits, so the test catches a counter written with a narrower type.
    locked.bits = 5000000000ull;
    locked.errors = 3;
    locked.restarts = 1;
    // These ratios are expected to print as "1e-06" and "6e-10".
    locked.berInterval = 1e-6;
    locked.berRun = 6e-10;
    ChannelSnapshot unread;  // no sample yet, no window
    unread.channel = 1;
    first.channels = {locked, unread};
    CardSnapshot second;  // its second channel is absent
    second.card = 1;
    second.simulateMode = true;
    ChannelSnapshot searching;
    searching.sampled = true;
    searching.lockState = 1;
    // A NaN quality is expected to be left out rather than written.
    searching.qualityDb = std::numeric_limits<double>::quiet_NaN();
    second.channels = {searching};
    s.cards = {first, second};
    return s;
}

// name{labels} -> value, and the families in the order of their # TYPE lines.
struct Parsed {
    // Keyed by everything before the line's last space, which is the name with its labels.
    std::map<std::string, std::string> samples;
    std::map<std::string, std::string> types;
    std::vector<std::string> order;
    // Counts HELP lines per family, so a duplicate shows up as 2.
    std::map<std::string, int> helps;
};

Parsed Parse(const std::string& text) {
    Parsed p;
    std::istringstream in(text);
    std::string line, family;
    while (std::getline(in, line)) {
        if (line.rfind("# HELP ", 0) == 0) {
            // The family name runs from after "# HELP " (seven characters) to the next space.
            ++p.helps[line.substr(7, line.find(' ', 7) - 7)];
        } else if (line.rfind("# TYPE ", 0) == 0) {
            family = line.substr(7, line.find(' ', 7) - 7);
            // Each family must have exactly one TYPE line.
            EXPECT_EQ(p.types.count(family), 0u) << "second # TYPE for " << family;
            // The type is the line's last word.
            p.types[family] = line.substr(line.rfind(' ') + 1);
            p.order.push_back(family);
        } else {
            const std::size_t space = line.rfind(' ');
            const std::string key = line.substr(0, space);
            // Every sample name must start with the family of the latest TYPE line, so a sample
            // placed under the wrong family fails here.
            EXPECT_EQ(key.rfind(family, 0), 0u) << line << " outside its family " << family;
            p.samples[key] = line.substr(space + 1);
        }
    }
    return p;
}

}  // namespace

// The default snapshot kinds are EbNo and Agc, so only those quality and level families may
// appear.
TEST(MetricsText, FamiliesAreWholeNamedAndTyped) {
    const Parsed p = Parse(MetricsText(TwoCards()));
    for (const auto& [family, type] : p.types) {
        EXPECT_EQ(p.helps.at(family), 1) << family;
        // The size guard keeps substr from being called with a start past the end on names shorter
        // than six characters.
        const bool counter = family.size() > 6 && family.substr(family.size() - 6) == "_total";
        EXPECT_EQ(type, counter ? "counter" : "gauge") << family;
    }
    EXPECT_TRUE(p.types.count("telemetry_channel_ebno_decibels"));
    EXPECT_FALSE(p.types.count("telemetry_channel_esno_decibels"));
    EXPECT_TRUE(p.types.count("telemetry_channel_agc_volts"));
    EXPECT_FALSE(p.types.count("telemetry_channel_signal_volts"));
}

TEST(MetricsText, ValuesPerProgramCardAndChannel) {
    const Parsed p = Parse(MetricsText(TwoCards()));
    // The card at index 1 prints as card="2" because labels are one-based.
    const std::string c11 = "{program=\"Rt61P\",card=\"1\",channel=\"1\"}";
    const std::string c12 = "{program=\"Rt61P\",card=\"1\",channel=\"2\"}";
    const std::string c21 = "{program=\"Rt61P\",card=\"2\",channel=\"1\"}";
    const std::map<std::string, std::string> expected = {
        {"telemetry_console_up{program=\"Rt61P\"}", "1"},
        {"telemetry_console_start_time_seconds{program=\"Rt61P\"}", "1700000000.5"},
        {"telemetry_console_snapshot_time_seconds{program=\"Rt61P\"}", "1700000100.25"},
        {"telemetry_console_cards{program=\"Rt61P\"}", "2"},
        {"telemetry_card_simulated{program=\"Rt61P\",card=\"1\"}", "1"},
        {"telemetry_card_simulate_mode{program=\"Rt61P\",card=\"1\"}", "0"},
        {"telemetry_card_simulate_mode{program=\"Rt61P\",card=\"2\"}", "1"},
        {"telemetry_card_irig_status{program=\"Rt61P\",card=\"1\"}", "5"},
        {"telemetry_card_irig_time_of_year_seconds{program=\"Rt61P\",card=\"1\"}", "86400.5"},
        {"telemetry_channel_locked" + c11, "1"},
        {"telemetry_channel_lock_state" + c11, "2"},
        {"telemetry_channel_ebno_decibels" + c11, "12.5"},
        {"telemetry_channel_agc_volts" + c11, "1.25"},
        {"telemetry_channel_test_running" + c11, "1"},
        {"telemetry_channel_tested_bit_total" + c11, "5000000000"},
        {"telemetry_channel_bit_error_total" + c11, "3"},
        {"telemetry_channel_test_restarts_total" + c11, "1"},
        {"telemetry_channel_interval_bit_error_ratio" + c11, "1e-06"},
        {"telemetry_channel_run_bit_error_ratio" + c11, "6e-10"},
        {"telemetry_channel_not_loaded" + c11, "0"},
        // Not read yet: unknown and unlocked, counters at 0, no level.
        {"telemetry_channel_locked" + c12, "0"},
        {"telemetry_channel_lock_state" + c12, "6"},
        {"telemetry_channel_tested_bit_total" + c12, "0"},
        {"telemetry_channel_locked" + c21, "0"},
        {"telemetry_channel_lock_state" + c21, "1"},
    };
    for (const auto& [key, value] : expected) {
        // ASSERT stops at the first missing key, so at() below never throws.
        ASSERT_TRUE(p.samples.count(key)) << key;
        EXPECT_EQ(p.samples.at(key), value) << key;
    }
    // What nobody knows is left out, never written as a guess; nor a channel the card lacks.
    for (const std::string& absent : std::vector<std::string>{
             "telemetry_card_simulated{program=\"Rt61P\",card=\"2\"}",
             "telemetry_card_irig_status{program=\"Rt61P\",card=\"2\"}", "telemetry_channel_ebno_decibels" + c12,
             "telemetry_channel_ebno_decibels" + c21, "telemetry_channel_not_loaded" + c12,
             "telemetry_channel_interval_bit_error_ratio" + c21,
             "telemetry_channel_locked{program=\"Rt61P\",card=\"2\",channel=\"2\"}"})
        EXPECT_FALSE(p.samples.count(absent)) << absent;
}

// The EsNo and Signal kinds rename the quality and level families. A default card and channel
// print as card "1" and channel "1".
TEST(MetricsText, Rt63KindsAndAnExitFile) {
    ProgramSnapshot s;
    s.program = "Rt60P";
    s.quality = QualityKind::EsNo;
    s.level = LevelKind::Signal;
    CardSnapshot card;
    ChannelSnapshot bitsync;
    bitsync.sampled = true;
    bitsync.qualityDb = -3.25;
    bitsync.levelVolts = 0.5;
    card.channels = {bitsync};
    s.cards = {card};
    Parsed p = Parse(MetricsText(s));
    EXPECT_EQ(p.samples.at("telemetry_channel_esno_decibels{program=\"Rt60P\",card=\"1\",channel=\"1\"}"), "-3.25");
    EXPECT_EQ(p.samples.at("telemetry_channel_signal_volts{program=\"Rt60P\",card=\"1\",channel=\"1\"}"), "0.5");

    // Up false with no cards stands for the file left when the program ends.
    s.up = false;
    s.cards.clear();
    p = Parse(MetricsText(s));
    EXPECT_EQ(p.samples.at("telemetry_console_up{program=\"Rt60P\"}"), "0");
    // Without cards, every family written is a console-level family.
    for (const auto& family : p.order) EXPECT_EQ(family.rfind("telemetry_console_", 0), 0u) << family;
}

TEST(MetricsText, LabelValuesEscaped) {
    // Backslash, double quote and newline become \\, \" and \n.
    EXPECT_EQ(EscapeLabelValue("a\\b\"c\nd"), "a\\\\b\\\"c\\nd");
    ProgramSnapshot s;
    s.program = "odd\"name";
    // The program label is escaped inside the full sample line too.
    EXPECT_NE(MetricsText(s).find("telemetry_console_up{program=\"odd\\\"name\"} 1\n"), std::string::npos);
}
