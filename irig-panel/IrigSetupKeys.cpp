/*
 * Maps the reader's setting and status codes to their display texts and back, and writes or reads
 * one reader's setup as keys of a setup file section. Each text table is read through At, so an
 * index outside a table gives "" and not a fault. The writer puts formats out by text and flags as
 * booleans; the reader turns the texts back into indexes through FormatIndex.
 */
#include "irig/IrigSetupKeys.h"

#include <array>

#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/SettingsText.h"

namespace irig {

namespace {
const std::array<const char*, 3> kFormatTexts = {"IRIG B", "IRIG A", "IRIG G"};
const std::array<const char*, 3> kTrackTexts = {"REALTIME", "HALF RATE", "TWICE RATE"};
const std::array<const char*, 6> kStatusTexts = {"OFF", "OK", "BUSY", "FLYWHEEL", "ERROR", "RTC"};

// Bounds-checked lookup shared by every table: negative or too-large indexes give "", e.g.
// At(kStatusTexts, 6) is "".
template <std::size_t N>
std::string At(const std::array<const char*, N>& table, int32_t index) {
    return (index >= 0 && index < static_cast<int32_t>(N)) ? table[static_cast<std::size_t>(index)] : "";
}
}  // namespace

std::string FormatText(int32_t format) { return At(kFormatTexts, format); }

// Case-sensitive exact match, so "irig a" or " IRIG G" give 0, the same index as "IRIG B".
int32_t FormatIndex(const std::string& text) {
    for (std::size_t i = 0; i < kFormatTexts.size(); ++i)
        if (text == kFormatTexts[i]) return static_cast<int32_t>(i);
    return 0;
}

std::string TrackText(int32_t track) { return At(kTrackTexts, track); }
std::string StatusText(int32_t status) { return At(kStatusTexts, status); }

// With the internal source the card's status code is not shown at all.
std::string StatusDisplayText(const devapi::IrigSetup& setup, int32_t status) {
    return setup.SourceExternal ? StatusText(status) : "INTERNAL RTC";
}

int32_t SimulatedStatus(const devapi::IrigSetup& setup) {
    if (!setup.SourceExternal) return devapi::kIrigStatusOk;
    return setup.FlywheelEnabled ? devapi::kIrigStatusFlywheel : devapi::kIrigStatusBusy;
}

// Each Set runs before its "&& ok", so a failed key does not stop the later keys from being
// written; the result is false if any of the four failed.
bool WriteIrigSetupKeys(inhouse::inifile::SettingsText& text, const std::string& section,
                        const devapi::IrigSetup& setup) {
    // An unknown format index would otherwise be written as an empty text.
    const int32_t generator = (setup.GeneratorFormat >= 0 && setup.GeneratorFormat <= 2) ? setup.GeneratorFormat : 0;
    const int32_t format = (setup.SourceFormat >= 0 && setup.SourceFormat <= 2) ? setup.SourceFormat : 0;
    bool ok = text.Set(section, "SourceFormat", FormatText(format));
    ok = text.SetBool(section, "SourceExternal", setup.SourceExternal != 0) && ok;
    ok = text.SetBool(section, "FlywheelEnabled", setup.FlywheelEnabled != 0) && ok;
    ok = text.Set(section, "GeneratorFormat", FormatText(generator)) && ok;
    return ok;
}

void ReadIrigSetupKeys(const std::string& file, const std::string& section, devapi::IrigSetup& setup) {
    std::string text;
    // A missing key gives format 0, not the field's old value.
    setup.SourceFormat = ReadIniString(file, section, "SourceFormat", text) ? FormatIndex(text) : 0;
    bool flag = false;
    // The flags are assigned only when the key reads as a boolean, so a missing key keeps what the
    // caller put in the field.
    if (ReadIniBool(file, section, "SourceExternal", flag)) setup.SourceExternal = flag ? 1 : 0;
    if (ReadIniBool(file, section, "FlywheelEnabled", flag)) setup.FlywheelEnabled = flag ? 1 : 0;
    // The second read starts from an empty string, so nothing of the first format's text is left
    // in it.
    text.clear();
    setup.GeneratorFormat = ReadIniString(file, section, "GeneratorFormat", text) ? FormatIndex(text) : 0;
}

}  // namespace irig
