#pragma once
// Texts of the IRIG reader settings and status, and the keys one reader's setup is kept
// under in a setup file (one section per card; the caller names the section).
#include <cstdint>
#include <string>

#include "deviceapi/IrigSetup.h"

namespace inhouse::inifile {
class SettingsText;
}

namespace irig {

std::string FormatText(int32_t format);        // "IRIG B", "IRIG A", "IRIG G"; "" outside 0..2
int32_t FormatIndex(const std::string& text);  // exact match in table order, else 0
std::string TrackText(int32_t track);          // "REALTIME", "HALF RATE", "TWICE RATE"; "" outside
// Status text for a reader on the external input; "" for a code without a text.
std::string StatusText(int32_t status);
// What the status row shows: the status text with an external source, else "INTERNAL RTC".
std::string StatusDisplayText(const devapi::IrigSetup& setup, int32_t status);
// Status a console invents in simulate mode: internal 1; external 3 with flywheel, else 2.
int32_t SimulatedStatus(const devapi::IrigSetup& setup);

// Key order: SourceFormat, SourceExternal, FlywheelEnabled, GeneratorFormat. The track
// word is not kept in the file.
bool WriteIrigSetupKeys(inhouse::inifile::SettingsText& text, const std::string& section,
                        const devapi::IrigSetup& setup);
// A missing or unknown format text gives index 0; a missing flag leaves its field.
void ReadIrigSetupKeys(const std::string& file, const std::string& section, devapi::IrigSetup& setup);

}  // namespace irig
