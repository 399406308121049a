/*
 * Maps the index fields of a bitsync setup to the names stored in files and shown to the operator.
 * It also derives limits from those fields: the top bit rate for a model and input code, the
 * widest loop bandwidth a bit rate allows, and the bit rate as Mbps text. ReadBitsyncSection and
 * WriteBitsyncSection use the same tables in both directions, so a field's index is its position
 * in the matching table. The model field decides whether the loop bandwidth goes through the
 * narrow table, the wide one, or is not stored at all.
 */
#include "rt63/Rt63Vocabulary.h"

#include <limits>

#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/SettingsText.h"

namespace rt63 {

// The position here is the Model field's value. LoopTableOf and MaxBitRate test these indexes by
// number, so reordering changes which models get the wide loop table and the 25 Mbps limit.
const char* const kModelNames[kModelCount] = {"RT60_20",   "RT60_10",   "Ov3300", "Ov3300W",
                                              "RT60V2_20", "RT60V2_10", "RT61"};

const char* const kInputSourceShown[kInputSourceCount] = {
    "SE_INPUT 1", "SE_INPUT 2",   "SE_INPUT 3",   "SE_INPUT 4",   "SE_INPUT 5",   "SE_INPUT 6", "SE_INPUT 7",
    "SE_INPUT 8", "DIFF_INPUT 1", "DIFF_INPUT 2", "DIFF_INPUT 3", "DIFF_INPUT 4", "AUX_INPUT"};

// Files hold these texts, and LookUpName matches them exactly, so altering an entry makes older
// files read that key as index 0; kInputSourceShown is the display text for the same index.
const char* const kInputSourceStored[kInputSourceCount] = {"SE_INPUT 1 (J1-36)",
                                                           "SIMULATOR (J1-9)",
                                                           "SE_INPUT 3 (J1-37)",
                                                           "SE_INPUT 4 (J1-39)",
                                                           "SE_INPUT 5 (J1-34)",
                                                           "SE_INPUT 6 (J1-42)",
                                                           "SE_INPUT 7 ( J1-35)",
                                                           "SE_INPUT 8 (J1-40)",
                                                           "DIFF_IN1 (J1-34/36)",
                                                           "(UNUSED/SIM)",
                                                           "DIFF_IN3 (J1-35/37)",
                                                           "DIFF_IN4 (J1-40/39)",
                                                           ""};

// The position here is the InputCode value; IsBiPhaseCode picks 3, 4, 5 and 11, which are the
// BIOL, BIOM, BIOS and INV_BIOL entries.
const char* const kInputCodeNames[kInputCodeCount] = {
    "NRZL",     "NRZM",     "NRZS",       "BIOL",       "BIOM",       "BIOS",       "DMM",     "DMS",
    "MDMM",     "MDMS",     "INV_NRZL",   "INV_BIOL",   "RZ",         "INV_RZ",     "RNRZ11",  "RNRZ15",
    "RNRZ17",   "RNRZ23",   "INV_NRZM",   "INV_NRZS",   "INV_BIOM",   "INV_BIOS",   "INV_DMM", "INV_DMS",
    "INV_MDMM", "INV_MDMS", "INV_RNRZ11", "INV_RNRZ15", "INV_RNRZ17", "INV_RNRZ23", "RNRZ9",   "INV_RNRZ9"};

const char* const kOutputCodeNames[kOutputCodeCount] = {
    "NRZL",     "NRZM",     "NRZS", "BIOL",   "BIOM",   "BIOS",   "DMM",    "DMS",    "MDMM", "MDMS",
    "INV_NRZL", "INV_BIOL", "RZ",   "INV_RZ", "RNRZ11", "RNRZ15", "RNRZ17", "RNRZ23", "RNRZ9"};

// Covers indexes 0..7; the narrow handling below also keeps 8 and -1, which have no name here.
const char* const kNarrowLoopNames[kNarrowLoopCount] = {"2.0", "1.0", "0.5", "0.2", "0.1", "0.05", "0.02", "0.01"};

const char* const kWideLoopNames[kWideLoopCount] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9",
                                                    "1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "2.0", "3.0"};

std::string TableName(const char* const* table, int count, int index) {
    // A negative or too-large index gives "", so an out-of-range Model or code is written as an
    // empty value.
    if (index < 0 || index >= count) return {};
    return table[index];
}

int LookUpName(const char* const* table, int count, const std::string& text) {
    for (int i = 0; i < count; ++i)
        if (text == table[i]) return i;
    // An unknown name yields 0, the same as a match at index 0, so callers cannot tell the two
    // apart.
    return 0;
}

// Each band includes its lower bound and excludes its upper one, except the last. For example,
// 1024000 lies in 800010..1600099 and gives 2; 45000000 still gives 6, while 45000001 or anything
// below 50 falls through to 0.
int MaxLoopBandwidthIndex(int64_t r) {
    if (r >= 50 && r < 400010) return 0;
    if (r >= 400010 && r < 800010) return 1;
    if (r >= 800010 && r < 1600100) return 2;
    if (r >= 1600100 && r < 3200100) return 3;
    if (r >= 3200100 && r < 5000100) return 4;
    if (r >= 5000100 && r < 10001000) return 5;
    if (r >= 10001000 && r <= 45000000) return 6;
    return 0;
}

bool IsBiPhaseCode(int32_t inputCode) { return (inputCode >= 3 && inputCode <= 5) || inputCode == 11; }

int32_t MaxBitRate(const Rt63BitsyncSetup& setup) {
    // For example, model 0 with input code 3 gives 25000000 / 2 = 12500000, and model 1 with code
    // 0 gives 10000000.
    int32_t rate = (setup.Model == 0 || setup.Model == 3) ? 25000000 : 10000000;
    if (IsBiPhaseCode(setup.InputCode)) rate /= 2;
    return rate;
}

std::string BitRateText(int64_t bitRate) {
    // The rate is converted to Mbps, and any decimal comma becomes a point. For example, 1024000
    // is 1.024 Mbps: trailing zeros are stripped from the fraction, giving "1.024 Mbps". For
    // 10000000 the fraction strips to nothing, so the check below appends "0" to give "10.0 Mbps".
    std::string t = FormatFixed(static_cast<double>(bitRate) * 0.000001, 9, 9);
    t = ReplaceCharacter(t, ',', '.', true);
    std::string whole = TextBefore(t, ".");
    std::string fraction = TextAfter(t, ".");
    StripTrailing(fraction, '0');
    std::string result = whole + "." + fraction;
    if (result.back() == '.') result += "0";
    return result + " Mbps";
}

Rt63BitsyncSetup DefaultBitsyncSetup(int32_t model) {
    Rt63BitsyncSetup s{};
    s.Model = model;
    s.InputSource = 1;
    s.InputCode = 0;
    s.OutputCode = 0;
    s.BitRate = 1024000;
    // With the 1024000 default this gives index 2.
    s.LoopBandwidth = MaxLoopBandwidthIndex(s.BitRate);
    s.BitDecisionDetector = 1;
    // Models 0 and 1 start with quick react on; all other models start with it off.
    s.QuickReactMode = model < 2 ? 1 : 0;
    s.StartupAutoTestEnabled = 1;
    s.Pattern15Bit = 1;
    return s;
}

LoopBandwidthShift ShiftLoopBandwidth(int32_t v) {
    // A negative value passes through unchanged in both fields. Zero is sent as 0 but kept as 1.
    // Any positive value is sent one lower, so 3 sends 2 and stays 3.
    if (v < 0) return {0, v};
    if (v == 0) return {0, 1};
    return {v - 1, v};
}

namespace {

enum class LoopTable { Narrow, Wide, None };

LoopTable LoopTableOf(int32_t model) {
    // Models 6 and any index outside 0..5 give None, and then LoopBandwidth is neither read nor
    // written.
    if (model == 2 || model == 3) return LoopTable::Wide;
    if (model == 0 || model == 1 || model == 4 || model == 5) return LoopTable::Narrow;
    return LoopTable::None;
}

// N comes from the array type, so the count given to LookUpName always matches the table.
template <int N>
void ReadName(const std::string& file, const std::string& section, const char* key, const char* const (&table)[N],
              int32_t& field) {
    std::string text;
    // A missing key leaves the field as it is; a present but unknown name sets it to 0.
    if (ReadIniString(file, section, key, text)) field = LookUpName(table, N, text);
}

void ReadFlag(const std::string& file, const std::string& section, const char* key, uint8_t& field) {
    bool flag = false;
    // True stores 1 and false stores 0; a missing key keeps the field.
    if (ReadIniBool(file, section, key, flag)) field = flag ? 1 : 0;
}

}  // namespace

bool ReadBitsyncSection(const std::string& file, const std::string& section, Rt63BitsyncSetup& s) {
    // Model is read first because the loop-table choice below depends on the model just read from
    // the file, not the one held before.
    ReadName(file, section, "Model", kModelNames, s.Model);
    ReadName(file, section, "InputSource", kInputSourceStored, s.InputSource);
    ReadName(file, section, "InputCode", kInputCodeNames, s.InputCode);
    ReadName(file, section, "OutputCode", kOutputCodeNames, s.OutputCode);
    std::string loop;
    switch (LoopTableOf(s.Model)) {
    case LoopTable::Wide:
        if (ReadIniString(file, section, "LoopBandwidth", loop))
            s.LoopBandwidth = LookUpName(kWideLoopNames, kWideLoopCount, loop);
        break;
    case LoopTable::Narrow:
        if (ReadIniString(file, section, "LoopBandwidth", loop)) {
            // "8" and "-1" are kept as numbers because the narrow table has no entry for them; any
            // other unknown text becomes 0 through the table lookup.
            if (loop == "8")
                s.LoopBandwidth = 8;
            else if (loop == "-1")
                s.LoopBandwidth = -1;
            else
                s.LoopBandwidth = LookUpName(kNarrowLoopNames, kNarrowLoopCount, loop);
        }
        break;
    case LoopTable::None: break;
    }
    // For example, 3000000000 passes the unsigned read but exceeds 2147483647, so the rate is
    // rejected.
    uint32_t rate = 0;
    // A rate the record cannot hold is junk: the field keeps its value.
    if (ReadIniUnsigned(file, section, "BitRate", rate, 10) && rate <= uint32_t(std::numeric_limits<int32_t>::max()))
        s.BitRate = static_cast<int32_t>(rate);
    ReadFlag(file, section, "BitDecisionDetector", s.BitDecisionDetector);
    ReadFlag(file, section, "StartupAutoTestEnabled", s.StartupAutoTestEnabled);
    ReadFlag(file, section, "Pattern15Bit", s.Pattern15Bit);
    ReadFlag(file, section, "NrzlDcOutputDisabledAtSymbolUnlock", s.NrzlDcOutputDisabledAtSymbolUnlock);
    ReadFlag(file, section, "NrzlDcOutputDisabledAtEsNo5Db", s.NrzlDcOutputDisabledAtEsNo5Db);
    ReadFlag(file, section, "PcmEncoderOutputDisabledAtSymbolUnlock", s.PcmEncoderOutputDisabledAtSymbolUnlock);
    ReadFlag(file, section, "PcmEncoderOutputDisabledAtEsNo5Db", s.PcmEncoderOutputDisabledAtEsNo5Db);
    // BER testing runs only while the operator has the link-analysis tab open.
    s.BerTestingEnabled = 0;
    ReadFlag(file, section, "ExtBerMode", s.ExtBerMode);
    ReadFlag(file, section, "KnownErrorMode", s.KnownErrorMode);
    ReadFlag(file, section, "QuickReactMode", s.QuickReactMode);
    ReadFlag(file, section, "Do90DegClkOut", s.Do90DegClkOut);
    // Always returns true, even when a key could not be read.
    return true;
}

bool WriteBitsyncSection(inhouse::inifile::SettingsText& text, const std::string& section, const Rt63BitsyncSetup& s) {
    bool ok = true;
    // Each Set runs before ok is tested, so every key is written even after a failure, and the
    // result tells whether any key failed.
    ok = text.Set(section, "Model", TableName(kModelNames, kModelCount, s.Model)) && ok;
    ok = text.Set(section, "InputSource", TableName(kInputSourceStored, kInputSourceCount, s.InputSource)) && ok;
    ok = text.Set(section, "InputCode", TableName(kInputCodeNames, kInputCodeCount, s.InputCode)) && ok;
    ok = text.Set(section, "OutputCode", TableName(kOutputCodeNames, kOutputCodeCount, s.OutputCode)) && ok;
    switch (LoopTableOf(s.Model)) {
    case LoopTable::Wide:
        // Outside the wide table there is no name; the number keeps the value visible.
        if (s.LoopBandwidth >= 0 && s.LoopBandwidth < kWideLoopCount)
            ok = text.Set(section, "LoopBandwidth", kWideLoopNames[s.LoopBandwidth]) && ok;
        else
            ok = text.SetInteger(section, "LoopBandwidth", s.LoopBandwidth) && ok;
        break;
    case LoopTable::Narrow:
        // Narrow values 0..7 are written by name and 8 as "8". Anything else, such as -5, is
        // written as "-1", which ReadBitsyncSection reads back as -1.
        if (s.LoopBandwidth >= 0 && s.LoopBandwidth < kNarrowLoopCount)
            ok = text.Set(section, "LoopBandwidth", kNarrowLoopNames[s.LoopBandwidth]) && ok;
        else if (s.LoopBandwidth == 8)
            ok = text.Set(section, "LoopBandwidth", "8") && ok;
        else
            ok = text.Set(section, "LoopBandwidth", "-1") && ok;
        break;
    case LoopTable::None: break;
    }
    ok = text.SetInteger(section, "BitRate", s.BitRate) && ok;
    ok = text.SetBool(section, "BitDecisionDetector", s.BitDecisionDetector != 0) && ok;
    ok = text.SetBool(section, "StartupAutoTestEnabled", s.StartupAutoTestEnabled != 0) && ok;
    ok = text.SetBool(section, "Pattern15Bit", s.Pattern15Bit != 0) && ok;
    ok = text.SetBool(section, "NrzlDcOutputDisabledAtSymbolUnlock", s.NrzlDcOutputDisabledAtSymbolUnlock != 0) && ok;
    ok = text.SetBool(section, "NrzlDcOutputDisabledAtEsNo5Db", s.NrzlDcOutputDisabledAtEsNo5Db != 0) && ok;
    ok = text.SetBool(section, "PcmEncoderOutputDisabledAtSymbolUnlock",
                      s.PcmEncoderOutputDisabledAtSymbolUnlock != 0) &&
         ok;
    ok = text.SetBool(section, "PcmEncoderOutputDisabledAtEsNo5Db", s.PcmEncoderOutputDisabledAtEsNo5Db != 0) && ok;
    // Written as the setup holds it, although reading always clears it.
    ok = text.SetBool(section, "BerTestingEnabled", s.BerTestingEnabled != 0) && ok;
    ok = text.SetBool(section, "ExtBerMode", s.ExtBerMode != 0) && ok;
    ok = text.SetBool(section, "KnownErrorMode", s.KnownErrorMode != 0) && ok;
    ok = text.SetBool(section, "QuickReactMode", s.QuickReactMode != 0) && ok;
    ok = text.SetBool(section, "Do90DegClkOut", s.Do90DegClkOut != 0) && ok;
    return ok;
}

}  // namespace rt63
