/*
 * Stores channel setups as INI keys driven by one table of key names, byte offsets, kinds and
 * clamp ranges. The writer walks that table into a SettingsText, and the reader reads each key
 * from the file and clamps it. Saving the configuration file builds a snapshot through
 * ConfigurationSnapshotOf and console::SaveConfiguration; any other file name is written by
 * console::SaveSetupText. Loading reads the bitsync sections, then the IRIG sections, of the cards
 * and channels in use, then marks every unit as not loaded through SetupsReplaced.
 */
#include "rt61/Rt61SetupFile.h"

#include <filesystem>

#include "console/SettingsFileRead.h"
#include "console/SettingsFileSave.h"
#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/SettingsText.h"
#include "irig/IrigSetupKeys.h"
#include "rt61/progrt61class.h"

namespace rt61 {

namespace {

// Integer keys in file order with the range a value read is held within (low > high:
// taken unchanged). Flag keys sit between them, so the writer walks one list.
enum class Kind { Int, Flag, Byte };
// offset is a byte offset inside Rt61BitsyncSetup; low and high are used only for Int keys.
struct Key {
    const char* name;
    Kind kind;
    std::size_t offset;
    int32_t low;
    int32_t high;
};

// The field name is turned into the key name by the macro, so renaming a field renames its key in
// every file.
#define RT61_KEY(field, kind, low, high)                                                                               \
    Key { #field, kind, offsetof(devapi::Rt61BitsyncSetup, field), low, high }
// Because kAny (1) is greater than kNone (0), the range check in ReadBitsyncKeys fails and such
// values are stored as read.
constexpr int32_t kAny = 1, kNone = 0;  // low > high: no range

// The table order is the order keys are written. Each Flag entry and Byte entry is accessed as one
// uint8_t, and each Int entry as an int32_t, so a field's kind must match its type in the record.
const Key kKeys[] = {
    RT61_KEY(BitDm, Kind::Int, kAny, kNone),
    RT61_KEY(InputImpedence, Kind::Int, 0, 3),
    RT61_KEY(InputSelect, Kind::Int, 0, 3),
    RT61_KEY(Bitrate, Kind::Int, kAny, kNone),
    RT61_KEY(PcmInputCode, Kind::Int, 0, 26),
    RT61_KEY(PcmOutputCode, Kind::Int, 0, 26),
    RT61_KEY(PcmTapeOutput, Kind::Int, 0, 26),
    RT61_KEY(LoopBw, Kind::Int, 0, 7),
    RT61_KEY(DisableOutputOnPllUnlock, Kind::Flag, 0, 0),
    RT61_KEY(DisableOutputAnEsno5, Kind::Flag, 0, 0),
    RT61_KEY(DisableOnTapeOutOn, Kind::Flag, 0, 0),
    RT61_KEY(EnhancedAcqMode, Kind::Flag, 0, 0),
    RT61_KEY(RrcFilterBeta, Kind::Int, kAny, kNone),
    RT61_KEY(BertPatternSelect, Kind::Int, 0, 19),
    RT61_KEY(BertForceError, Kind::Flag, 0, 0),
    RT61_KEY(BertInvert, Kind::Flag, 0, 0),
    RT61_KEY(BertEnable, Kind::Flag, 0, 0),
    RT61_KEY(BertUserPatLengthMinus1, Kind::Int, kAny, kNone),
    RT61_KEY(CombinerEnabled, Kind::Flag, 0, 0),
    Key{"RrcFilterBeta_0", Kind::Byte, offsetof(devapi::Rt61BitsyncSetup, BertUserPattern) + 0, 0, 0},
    Key{"RrcFilterBeta_1", Kind::Byte, offsetof(devapi::Rt61BitsyncSetup, BertUserPattern) + 1, 0, 0},
    Key{"RrcFilterBeta_2", Kind::Byte, offsetof(devapi::Rt61BitsyncSetup, BertUserPattern) + 2, 0, 0},
    Key{"RrcFilterBeta_3", Kind::Byte, offsetof(devapi::Rt61BitsyncSetup, BertUserPattern) + 3, 0, 0},
    RT61_KEY(PcmOutClockPhase, Kind::Int, 0, 3),
    RT61_KEY(TapeOutClockPhase, Kind::Int, 0, 3),
    RT61_KEY(ModInputSelectM1, Kind::Int, kAny, kNone),
    RT61_KEY(DiffSelectedM1, Kind::Flag, 0, 0),
    RT61_KEY(IntPrnSrcM1, Kind::Flag, 0, 0),
    RT61_KEY(PcmOutM1, Kind::Flag, 0, 0),
    RT61_KEY(Rt70PcmSimLoopback, Kind::Flag, 0, 0),
};
#undef RT61_KEY

// T must be the real type of the field at offset, otherwise the read or write covers the wrong
// bytes.
template <typename T>
T& FieldAt(devapi::Rt61BitsyncSetup& setup, std::size_t offset) {
    return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(&setup) + offset);
}
template <typename T>
const T& FieldAt(const devapi::Rt61BitsyncSetup& setup, std::size_t offset) {
    return *reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(&setup) + offset);
}

}  // namespace

std::string BitsyncSectionName(int card, int channel) {
    // Card and channel numbers are zero-based here, so card 2 channel 0 gives "BITSYNC_2_0".
    return "BITSYNC_" + std::to_string(card) + "_" + std::to_string(channel);
}

std::string IrigSectionName(int card) { return "IRIG_" + std::to_string(card); }

namespace {

// Every present card's bitsync and IRIG sections, in file order. False when a key could
// not be kept.
bool WriteCardSections(progrt61class& model, inhouse::inifile::SettingsText& text) {
    bool ok = true;
    // All bitsync sections come first and all IRIG sections after, which fixes their order in the
    // file.
    for (int card = 0; card < model.CardCount(); ++card) {
        for (int channel = 0; channel < kChannelsPerCard; ++channel) {
            progrt61bitsyncclass* ch = model.Channel(card, channel);
            // A channel with no object gets no section at all.
            if (!ch) continue;
            ok = WriteBitsyncKeys(text, BitsyncSectionName(card, channel), ch->setup) && ok;
        }
    }
    for (int card = 0; card < model.CardCount(); ++card)
        ok = irig::WriteIrigSetupKeys(text, IrigSectionName(card), model.Card(card).irig.Setup) && ok;
    return ok;
}

}  // namespace

bool WriteBitsyncKeys(inhouse::inifile::SettingsText& text, const std::string& section,
                      const devapi::Rt61BitsyncSetup& setup) {
    bool ok = true;
    for (const Key& k : kKeys) {
        switch (k.kind) {
        // The call comes before "&& ok", so one failed key does not stop the later keys from being
        // written.
        case Kind::Int: ok = text.SetInteger(section, k.name, FieldAt<int32_t>(setup, k.offset)) && ok; break;
        case Kind::Byte: ok = text.SetInteger(section, k.name, FieldAt<uint8_t>(setup, k.offset)) && ok; break;
        // Any nonzero flag byte is written as true.
        case Kind::Flag: ok = text.SetBool(section, k.name, FieldAt<uint8_t>(setup, k.offset) != 0) && ok; break;
        }
    }
    return ok;
}

void ReadBitsyncKeys(const std::string& file, const std::string& section, devapi::Rt61BitsyncSetup& setup) {
    for (const Key& k : kKeys) {
        if (k.kind == Kind::Flag) {
            bool flag = false;
            if (ReadIniBool(file, section, k.name, flag)) FieldAt<uint8_t>(setup, k.offset) = flag ? 1 : 0;
            continue;
        }
        int32_t value = 0;
        // A missing or unreadable key leaves the field as it was.
        if (!ReadIniInteger(file, section, k.name, value)) continue;
        if (k.kind == Kind::Byte) {
            // Only the low 8 bits are kept, so 300 is stored as 44.
            FieldAt<uint8_t>(setup, k.offset) = static_cast<uint8_t>(value & 0xFF);
        } else {
            // A PcmInputCode of 30 becomes 26, and -1 becomes 0.
            if (k.low <= k.high) value = value < k.low ? k.low : (value > k.high ? k.high : value);
            FieldAt<int32_t>(setup, k.offset) = value;
        }
    }
}

console::ConfigurationSnapshot ConfigurationSnapshotOf(progrt61class& model, const std::string& configFileName,
                                                       const std::string& setupFileName) {
    console::ConfigurationSnapshot snapshot;
    snapshot.file = configFileName;
    snapshot.lastSetupFile = setupFileName;
    // Without a loaded library, or in simulate mode, the snapshot carries only the two file names
    // and no card sections.
    snapshot.cardsPresent = model.Loaded() && !model.Simulate();
    if (!snapshot.cardsPresent) return snapshot;
    snapshot.allKept = WriteCardSections(model, snapshot.cards);
    // Channels and cards not here this run (a one-channel card, a card taken out).
    for (int card = 0; card < kMaxCards; ++card) {
        const bool present = card < model.CardCount();
        for (int channel = 0; channel < kChannelsPerCard; ++channel)
            if (!present || !model.Channel(card, channel))
                snapshot.absentCardSections.push_back(BitsyncSectionName(card, channel));
        // A card in use always writes its IRIG section in WriteCardSections, so only cards not in
        // use list it as absent.
        if (!present) snapshot.absentCardSections.push_back(IrigSectionName(card));
    }
    return snapshot;
}

SaveResult SaveSetupFile(progrt61class& model, const std::string& fileName, const std::string& configFileName,
                         const std::string& setupFileName) {
    // This is a plain string comparison, so the configuration path is taken only for the exact
    // same name.
    if (fileName == configFileName)
        return console::SaveConfiguration(ConfigurationSnapshotOf(model, configFileName, setupFileName));
    inhouse::inifile::SettingsText text;
    const bool ok = WriteCardSections(model, text);
    // No card in use: an empty file, as on the station.
    return console::SaveSetupText(fileName, text, ok);
}

bool LoadSetupFile(progrt61class& model, const std::string& fileName, const std::string& configFileName,
                   std::string& setupFileName) {
    const bool configuration = fileName == configFileName;
    // At start-up, before anything is read or written in the folder.
    if (configuration) console::RemoveLeftoverTemporaries(std::filesystem::path(fileName).parent_path().string());
    if (!FileExists(fileName)) return false;
    if (!console::SettingsFileReadable(configuration ? "CONFIGURATION FILE" : "SETUP FILE", fileName, configuration))
        return false;
    if (fileName == configFileName) {
        std::string last;
        // The stored name is taken only when it is non-empty and its file exists; otherwise
        // setupFileName is left unchanged.
        if (ReadIniString(fileName, "CommonArea", "LastSetupFile", last) && !last.empty() && FileExists(last))
            setupFileName = last;
    }
    // Only cards and channels in use are read; the sections of any others are ignored.
    for (int card = 0; card < model.CardCount(); ++card) {
        for (int channel = 0; channel < kChannelsPerCard; ++channel) {
            progrt61bitsyncclass* ch = model.Channel(card, channel);
            if (ch) ReadBitsyncKeys(fileName, BitsyncSectionName(card, channel), ch->setup);
        }
    }
    for (int card = 0; card < model.CardCount(); ++card)
        irig::ReadIrigSetupKeys(fileName, IrigSectionName(card), model.Card(card).irig.Setup);
    // The values just read have not been sent, so every unit is marked "Not Loaded".
    model.SetupsReplaced();
    return true;
}

}  // namespace rt61
