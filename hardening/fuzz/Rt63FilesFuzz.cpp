// The Rt60P console's file readers: a "BITSYNC_" section and the positions file.
// Table indexes loaded lie within their tables and survive a write and a read.
#include <cstring>

#include "FuzzFiles.h"
#include "console/Positions.h"
#include "inhouse/SettingsText.h"
#include "rt63/Rt63SetupFiles.h"
#include "rt63/Rt63Vocabulary.h"

namespace {

// The text a save builds, as a file.
void WriteText(const std::string& f, const inhouse::inifile::SettingsText& t) { testsupport::WriteFile(f, t.Text()); }

void CheckBitsync(const std::string& file) {
    // Starts from the defaults for index 0 rather than zeros, so a key the file lacks keeps its
    // default value.
    rt63::Rt63BitsyncSetup setup = rt63::DefaultBitsyncSetup(0);
    rt63::ReadBitsyncSection(file, "BITSYNC_1", setup);
    Require(setup.Model >= 0 && setup.Model < rt63::kModelCount, "model outside its table");
    Require(setup.InputSource >= 0 && setup.InputSource < rt63::kInputSourceCount, "input source outside its table");
    Require(setup.InputCode >= 0 && setup.InputCode < rt63::kInputCodeCount, "input code outside its table");
    Require(setup.OutputCode >= 0 && setup.OutputCode < rt63::kOutputCodeCount, "output code outside its table");
    // Loop bandwidth alone may be -1, and its upper bound is the wide-loop table size.
    Require(setup.LoopBandwidth >= -1 && setup.LoopBandwidth < rt63::kWideLoopCount,
            "loop bandwidth outside its tables");
    Require(setup.BitRate >= 0, "negative bit rate");
    // BER testing must always load as off, whatever the file holds.
    Require(setup.BerTestingEnabled == 0, "BER testing loaded on");
    RequireStableRoundTrip(
        setup,
        [](const std::string& f, const rt63::Rt63BitsyncSetup& s) {
            inhouse::inifile::SettingsText t;
            rt63::WriteBitsyncSection(t, "BITSYNC_1", s);
            WriteText(f, t);
        },
        [](const std::string& f, rt63::Rt63BitsyncSetup& s) {
            // The reader resets to the same defaults before reading, as the first load did, so
            // keys left unwritten come back equal rather than keeping values from the earlier
            // read.
            s = rt63::DefaultBitsyncSetup(0);
            rt63::ReadBitsyncSection(f, "BITSYNC_1", s);
        },
        "bitsync section round trip");
}

void CheckPositions(const std::string& file) {
    console::PositionTable table;
    console::ReadPositionsFile(file, table);
    // Positions get no range checks here, only the write and read round trip.
    RequireStableRoundTrip(
        table, [](const std::string& f, const console::PositionTable& t) { console::WritePositionsFile(f, t); },
        [](const std::string& f, console::PositionTable& t) { console::ReadPositionsFile(f, t); },
        "positions round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file on disk feeds both readers, so a single input exercises the bitsync section and the
    // positions file together.
    const std::string file = FuzzFile("input.ini", std::string(reinterpret_cast<const char*>(data), size));
    CheckBitsync(file);
    CheckPositions(file);
    return 0;
}
