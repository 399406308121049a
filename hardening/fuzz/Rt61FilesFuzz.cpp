// The Rt61 console's file readers: a bitsync section, an IRIG section and the positions
// file.  Values loaded lie within their held ranges and survive a write and a read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "FuzzFiles.h"
#include "console/Positions.h"
#include "inhouse/SettingsText.h"
#include "irig/IrigSetupKeys.h"
#include "rt61/Rt61SetupFile.h"

namespace {

// The text a save builds, as a file.
void WriteText(const std::string& f, const inhouse::inifile::SettingsText& t) { testsupport::WriteFile(f, t.Text()); }

// Reads the "BITSYNC_1_0" section from the fuzz file into a zero-initialised setup, so a key the
// file lacks stays at 0.
void CheckBitsync(const std::string& file) {
    devapi::Rt61BitsyncSetup setup{};
    rt61::ReadBitsyncKeys(file, "BITSYNC_1_0", setup);
    // Each field is paired with its inclusive bounds: input codes 0 to 26, loop bandwidth 0 to 7,
    // BERT pattern 0 to 19, and clock phases and input settings 0 to 3.
    struct Held {
        int32_t value, low, high;
    } held[] = {{setup.InputImpedence, 0, 3},     {setup.InputSelect, 0, 3},      {setup.PcmInputCode, 0, 26},
                {setup.PcmOutputCode, 0, 26},     {setup.PcmTapeOutput, 0, 26},   {setup.LoopBw, 0, 7},
                {setup.BertPatternSelect, 0, 19}, {setup.PcmOutClockPhase, 0, 3}, {setup.TapeOutClockPhase, 0, 3}};
    for (const Held& h : held) Require(h.value >= h.low && h.value <= h.high, "bitsync value outside its range");
    // The writer builds the section text through WriteBitsyncKeys and stores it at the path it is
    // given. The reader reads the same section name back into a setup.
    RequireStableRoundTrip(
        setup,
        [](const std::string& f, const devapi::Rt61BitsyncSetup& s) {
            inhouse::inifile::SettingsText t;
            rt61::WriteBitsyncKeys(t, "BITSYNC_1_0", s);
            WriteText(f, t);
        },
        [](const std::string& f, devapi::Rt61BitsyncSetup& s) { rt61::ReadBitsyncKeys(f, "BITSYNC_1_0", s); },
        "bitsync section round trip");
}

// The IRIG section "IRIG_1" is read the same way. Both format fields must fall within 0 to 2, and
// the two flags must be at most 1.
void CheckIrig(const std::string& file) {
    devapi::IrigSetup setup{};
    irig::ReadIrigSetupKeys(file, "IRIG_1", setup);
    Require(setup.SourceFormat >= 0 && setup.SourceFormat <= 2, "IRIG source format outside its table");
    Require(setup.GeneratorFormat >= 0 && setup.GeneratorFormat <= 2, "IRIG generator format outside its table");
    Require(setup.SourceExternal <= 1 && setup.FlywheelEnabled <= 1, "IRIG flag not 0 or 1");
    // The round trip uses the same section name in both directions, so a key written under one
    // name cannot silently fail to read back.
    RequireStableRoundTrip(
        setup,
        [](const std::string& f, const devapi::IrigSetup& s) {
            inhouse::inifile::SettingsText t;
            irig::WriteIrigSetupKeys(t, "IRIG_1", s);
            WriteText(f, t);
        },
        [](const std::string& f, devapi::IrigSetup& s) { irig::ReadIrigSetupKeys(f, "IRIG_1", s); },
        "IRIG section round trip");
}

// No range is checked for positions. A default table is loaded from the same file and only its
// round trip is required.
void CheckPositions(const std::string& file) {
    console::PositionTable table;
    console::ReadPositionsFile(file, table);
    RequireStableRoundTrip(
        table, [](const std::string& f, const console::PositionTable& t) { console::WritePositionsFile(f, t); },
        [](const std::string& f, console::PositionTable& t) { console::ReadPositionsFile(f, t); },
        "positions round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzz bytes are written once as input.ini, and all three readers parse that one file,
    // each looking for its own sections.
    const std::string file = FuzzFile("input.ini", std::string(reinterpret_cast<const char*>(data), size));
    CheckBitsync(file);
    CheckIrig(file);
    CheckPositions(file);
    return 0;
}
