/*
 * Parses the text description of a simulated PCI bus into a SimBusDescription. The text is
 * INI-like: a [driver] section with a version, an [lspci] section holding device lines followed by
 * their hex dump rows, and one [BB:SS.F] section per device made of key = value lines, with # or ;
 * starting a comment. Each device's keys and dump bytes collect in a DeviceEntry together with the
 * lines they came from. Once the whole text is read, Build turns each entry into a SimDevice, and
 * the ranges of all devices are checked for overlap. Every error is thrown as a Fault, caught
 * once, reported as a line and text, and leaves the output empty.
 */
#include "pcidrv/SimulatedBusDescription.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>

#include "platform/Text.h"

namespace pcidrv {

namespace {

// Thrown for every description error. key and keyIndex let the caller move the reported line from
// the device's section header to the line of the key at fault.
struct Fault {
    explicit Fault(std::string t, std::string k = {}, int index = -1)
        : text(std::move(t)), key(std::move(k)), keyIndex(index) {}
    std::string text;
    std::string key;    // the offending key of a device, when the fault is found after its section was read
    int keyIndex = -1;  // which of a repeatable key's lines (-1: the last)
};

// A refused value is quoted in the log: control bytes must not reach it raw.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The description of a large bus is mostly dump lines: they are cut into views of the
// file's text, never copied word by word.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
using platform::Trim;

// Where the word at or after `at` starts and ends (both s.size() when there is none).
std::size_t WordStart(std::string_view s, std::size_t at) {
    while (at < s.size() && IsBlank(s[at])) ++at;
    return at;
}
std::size_t WordEnd(std::string_view s, std::size_t at) {
    while (at < s.size() && !IsBlank(s[at])) ++at;
    return at;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns views into s, valid only while s's storage lives, so callers keep the split string
// alive. Example: " mem32  fe000000 1000 " gives three words.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    for (std::size_t at = WordStart(s, 0); at < s.size(); at = WordStart(s, at)) {
        const std::size_t end = WordEnd(s, at);
        words.push_back(s.substr(at, end - at));
        at = end;
    }
    return words;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHex(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return HexDigit(c) >= 0; });
}

// At most 16 hex digits, already checked.
std::uint64_t HexValue(std::string_view s) {
    std::uint64_t v = 0;
    // Sixteen digits fill exactly 64 bits, so no digit is shifted out.
    for (const char c : s) v = v << 4 | static_cast<std::uint64_t>(HexDigit(c));
    return v;
}

// Hex with or without "0x".
std::uint64_t Hex(std::string_view s, std::uint64_t max, const char* what) {
    // The prefix is stripped only when something follows it, so a bare "0x" fails as not hex.
    // "0x00ff" gives 0xFF. Seventeen digits fail even when leading zeros keep the value small.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    if (!IsHex(s) || s.size() > 16) throw Fault{std::string("bad ") + what + " '" + std::string(s) + "'"};
    const std::uint64_t v = HexValue(s);
    if (v > max) throw Fault{std::string(what) + " out of range"};
    return v;
}

std::uint64_t Decimal(std::string_view s, std::uint64_t max, const char* what) {
    // With at most ten digits the value stays below 10^10, far inside 64 bits, before it is
    // checked against max.
    if (s.empty() || s.size() > 10 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw Fault{std::string("bad ") + what + " '" + std::string(s) + "'"};
    }
    std::uint64_t v = 0;
    for (const char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > max) throw Fault{std::string(what) + " out of range"};
    return v;
}

bool YesNo(std::string_view s) {
    // Case-insensitive: "Yes" and "NO" are both accepted.
    const std::string v = Lower(s);
    if (v == "yes") return true;
    if (v == "no") return false;
    throw Fault{"expected yes or no, not '" + std::string(s) + "'"};
}

// "BB:SS.F" or "DDDD:BB:SS.F"
std::optional<Location> ParseLocation(std::string_view s) {
    // The domain form is 12 characters long. A non-hex domain is simply not a location, and a
    // section with that name is then unknown. A non-zero domain is refused outright.
    if (s.size() == 12 && s[4] == ':') {
        if (!IsHex(s.substr(0, 4))) return std::nullopt;
        if (HexValue(s.substr(0, 4)) != 0) throw Fault{"only PCI domain 0000 can be described"};
        s.remove_prefix(5);
    }
    // Bus and slot are two hex digits each, and the function is one digit from 0 to 7. "00:1f.3"
    // gives bus 0, slot 0x1F, function 3, while "00:20.0" is refused as slot above 1f.
    if (s.size() != 7 || s[2] != ':' || s[5] != '.' || !IsHex(s.substr(0, 2)) || !IsHex(s.substr(3, 2)) || s[6] < '0' ||
        s[6] > '7') {
        return std::nullopt;
    }
    Location l{static_cast<std::uint32_t>(HexValue(s.substr(0, 2))),
               static_cast<std::uint32_t>(HexValue(s.substr(3, 2))), static_cast<std::uint32_t>(s[6] - '0')};
    if (l.slot > 0x1F) throw Fault{"slot above 1f"};
    return l;
}

std::pair<std::uint32_t, std::uint32_t> IdPair(std::string_view v, const char* what) {
    // Splits at the first colon. Each half is hex, at most 0xFFFF, with an optional 0x.
    const auto colon = v.find(':');
    if (colon == std::string::npos) throw Fault{std::string(what) + " must be VVVV:DDDD"};
    return {static_cast<std::uint32_t>(Hex(v.substr(0, colon), 0xFFFF, what)),
            static_cast<std::uint32_t>(Hex(v.substr(colon + 1), 0xFFFF, what))};
}

// Configuration bytes given by offset: a dump, or config lines.
struct ConfigBytes {
    // value holds the bytes and given marks which offsets were supplied, so a byte that was not
    // supplied never overrides another source.
    std::array<std::uint8_t, 256> value{};
    std::bitset<256> given;

    bool Empty() const { return given.none(); }
    // Up to the last byte given.
    std::size_t Length() const {
        // Bytes given at 0x00..0x3F and at 0x80 give 0x81, not the number of bytes given.
        for (std::size_t n = given.size(); n > 0; --n)
            if (given[n - 1]) return n;
        return 0;
    }
    // Over `c`, which is at least 256 bytes.
    void CopyInto(std::vector<std::uint8_t>& c) const {
        // Positions that were not given keep what c already held.
        for (std::size_t at = 0; at < given.size(); ++at)
            if (given[at]) c[at] = value[at];
    }
};

// "OO: hh hh ..." as lspci -x prints it; false (and nothing taken) when the line is not
// of that form.
bool HexDumpLine(std::string_view line, ConfigBytes& bytes) {
    // The offset before the colon is two or three hex digits. Every following word must be exactly
    // two hex digits, at most 16 of them. Bytes past offset 0xFF are dropped, yet the line still
    // counts as valid. Example: "f8:" with nine bytes sets 0xF8..0xFF and drops the ninth byte.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon < 2 || colon > 3 || !IsHex(line.substr(0, colon))) return false;
    std::uint8_t row[16];
    std::size_t count = 0;
    const std::string_view rest = line.substr(colon + 1);
    for (std::size_t at = WordStart(rest, 0); at < rest.size(); at = WordStart(rest, at)) {
        const std::size_t end = WordEnd(rest, at);
        // The count check refuses a seventeenth word before row would overflow.
        if (end - at != 2 || count == 16) return false;
        const int high = HexDigit(rest[at]), low = HexDigit(rest[at + 1]);
        if (high < 0 || low < 0) return false;
        row[count++] = static_cast<std::uint8_t>(high << 4 | low);
        at = end;
    }
    if (count == 0) return false;
    auto offset = static_cast<std::uint32_t>(HexValue(line.substr(0, colon)));
    for (std::size_t n = 0; n < count; ++n, ++offset) {
        // Extended configuration space (lspci -xxxx) is beyond what the driver serves.
        if (offset < 256) {
            bytes.value[offset] = row[n];
            bytes.given.set(offset);
        }
    }
    return true;
}

// Everything gathered for one location before Build runs. section is set only by a [location]
// header, so an entry created by an lspci line alone can still get its section later. dump holds
// [lspci] bytes and patch holds config lines. The optional fields tell a key that was left out
// from one that was given.
struct DeviceEntry {
    bool section = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> id, subsystem;
    std::optional<std::uint32_t> classCode, revision;
    SimBar bars[6];
    std::vector<SimBar> extra;
    std::vector<std::uint32_t> irqs;
    ConfigBytes dump, patch;
    int plx = 0;  // 0x9056, 0x9080
    std::optional<int> eepromWords;
    std::vector<std::uint16_t> eeprom;
    bool sequential = true, present = true;
    std::optional<std::uint32_t> chipId;
    SimDevice::Rule rule = SimDevice::Rule::Grant;
    std::uint32_t refuseStatus = windriver::kWinDriverStatusInsufficientResources;
    std::map<std::string, std::vector<int>> keyLines;  // every line of each key, in file order
};

// The size must be a power of two and the address a multiple of it: mem32 fe000000 1000 passes,
// fe000800 1000 fails as unaligned. Memory ranges are at least 16 bytes, and I/O ranges 4 to 256.
// For mem32 and io, both the address and the size must fit in 32 bits.
SimBar ParseBar(const std::vector<std::string_view>& w) {
    if (w.size() < 3 || w.size() > 4) throw Fault{"bar wants: mem32|mem64|io ADDRESS SIZE [prefetch]"};
    SimBar bar;
    const std::string kind = Lower(w[0]);
    if (kind == "mem32")
        bar.kind = SimBar::Kind::Mem32;
    else if (kind == "mem64")
        bar.kind = SimBar::Kind::Mem64;
    else if (kind == "io")
        bar.kind = SimBar::Kind::Io;
    else
        throw Fault{"bar type must be mem32, mem64 or io"};
    const std::uint64_t max = bar.kind == SimBar::Kind::Mem64 ? ~0ull : 0xFFFFFFFFull;
    bar.address = Hex(w[1], max, "bar address");
    bar.size = Hex(w[2], max, "bar size");
    if (bar.size == 0 || (bar.size & (bar.size - 1)) != 0) throw Fault{"bar size must be a power of two"};
    if (bar.address % bar.size != 0) throw Fault{"bar address must be aligned to its size"};
    if (bar.kind != SimBar::Kind::Io && bar.size < 16) throw Fault{"memory bar size below 16"};
    if (bar.kind == SimBar::Kind::Io && (bar.size < 4 || bar.size > 256)) throw Fault{"I/O bar size must be 4..256"};
    if (w.size() == 4) {
        if (Lower(w[3]) != "prefetch" || bar.kind == SimBar::Kind::Io) throw Fault{"only memory bars can be prefetch"};
        bar.prefetch = true;
    }
    return bar;
}

// bar5 cannot hold a 64-bit BAR because its upper half needs the next slot. Whether bar n+1 is
// free is checked in Build, after all bar lines have been read in whatever order they came.
void SetBar(DeviceEntry& entry, int n, std::string_view value) {
    const SimBar bar = ParseBar(Words(value));
    if (bar.kind == SimBar::Kind::Mem64 && n == 5) throw Fault{"a 64-bit bar needs the next slot: not bar5"};
    if (entry.bars[n].kind != SimBar::Kind::None) throw Fault{"bar" + std::to_string(n) + " given twice"};
    entry.bars[n] = bar;
}

// Later lines of a single-valued key overwrite earlier ones. bar lines refuse repeats, while mem,
// io, irq, config and eeprom-words lines accumulate.
void SetKey(DeviceEntry& entry, const std::string& key, std::string_view value) {
    if (key == "id") {
        entry.id = IdPair(value, "id");
    } else if (key == "subsystem") {
        entry.subsystem = IdPair(value, "subsystem");
    } else if (key == "class") {
        entry.classCode = static_cast<std::uint32_t>(Hex(value, 0xFFFFFF, "class"));
    } else if (key == "revision") {
        entry.revision = static_cast<std::uint32_t>(Hex(value, 0xFF, "revision"));
    } else if (key.size() == 4 && key.compare(0, 3, "bar") == 0 && key[3] >= '0' && key[3] <= '5') {
        SetBar(entry, key[3] - '0', value);
    } else if (key == "mem" || key == "io") {
        // More ranges than six BARs can hold (a card listing nine memory ranges).
        std::vector<std::string_view> w = Words(value);
        // Extra ranges are parsed as mem64, so their addresses may exceed 32 bits; they are never
        // written into configuration space.
        w.insert(w.begin(), key == "io" ? "io" : "mem64");
        entry.extra.push_back(ParseBar(w));
    } else if (key == "irq") {
        // The value is decimal, not hex, and fits in 32 bits. Each line adds one interrupt item,
        // in file order.
        entry.irqs.push_back(static_cast<std::uint32_t>(Decimal(value, 0xFFFFFFFF, "irq")));
        if (entry.irqs.back() == 0) throw Fault{"irq 0 means none: leave the key out"};
    } else if (key == "config") {
        // Config lines use the same "OO: hh hh" form as a dump and go to patch, which Build
        // applies last.
        if (!HexDumpLine(value, entry.patch)) throw Fault{"config wants 'OO: hh hh ...'"};
    } else if (key == "plx") {
        if (value == "9056")
            entry.plx = 0x9056;
        else if (value == "9080")
            entry.plx = 0x9080;
        else
            throw Fault{"plx must be 9056 or 9080"};
    } else if (key == "eeprom") {
        const std::string v = Lower(value);
        if (v == "93c46")
            entry.eepromWords = 64;
        else if (v == "93c56")
            entry.eepromWords = 128;
        else
            throw Fault{"eeprom must be 93C46 or 93C56"};
    } else if (key == "eeprom-words") {
        for (const std::string_view w : Words(value)) {
            // The words fill the EEPROM from word 0, in order across all eeprom-words lines, and
            // Build pads the rest.
            entry.eeprom.push_back(static_cast<std::uint16_t>(Hex(w, 0xFFFF, "eeprom word")));
        }
    } else if (key == "eeprom-sequential") {
        entry.sequential = YesNo(value);
    } else if (key == "eeprom-present") {
        entry.present = YesNo(value);
    } else if (key == "chip-id") {
        entry.chipId = static_cast<std::uint32_t>(Hex(value, 0xFF, "chip-id"));
    } else if (key == "register") {
        const std::string lower = Lower(value);
        const std::vector<std::string_view> w = Words(lower);
        if (w.size() == 1 && w[0] == "grant")
            entry.rule = SimDevice::Rule::Grant;
        else if (w.size() == 1 && w[0] == "nolock")
            entry.rule = SimDevice::Rule::NoLock;
        else if (!w.empty() && w.size() <= 2 && w[0] == "refuse") {
            entry.rule = SimDevice::Rule::Refuse;
            // Without a status word the refusal keeps its default, insufficient resources. A
            // status of 0 is refused.
            if (w.size() == 2) entry.refuseStatus = static_cast<std::uint32_t>(Hex(w[1], 0xFFFFFFFF, "status"));
            if (entry.refuseStatus == 0) throw Fault{"a refusal needs a non-zero status"};
        } else {
            throw Fault{"register must be grant, nolock or refuse [STATUS]"};
        }
    } else {
        throw Fault{"unknown key '" + key + "'"};
    }
}

// Little-endian, as PCI configuration fields are stored: Put32 of 0x12345678 writes 78 56 34 12.
void Put16(std::vector<std::uint8_t>& c, std::size_t at, std::uint32_t v) {
    c[at] = static_cast<std::uint8_t>(v);
    c[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& c, std::size_t at, std::uint32_t v) {
    Put16(c, at, v);
    Put16(c, at + 2, v >> 16);
}

// Configuration bytes are built in three layers: a header generated from the keys, then the dump,
// then the config lines, each layer replacing only the bytes it gives. The result is then checked
// against the rules that need the whole entry, and the plx window and EEPROM are attached. Each
// fault carries the key to blame. entry may be changed: a plx device without an id gets one.
SimDevice Build(const Location& location, DeviceEntry& entry) {
    SimDevice d;
    d.location = location;
    // A plx device without an id key gets a fixed vendor ID, with the plx number as its device ID.
    if (entry.plx != 0 && !entry.id) entry.id = std::make_pair(0x10B5u, static_cast<std::uint32_t>(entry.plx));
    if (!entry.id && entry.dump.Empty()) throw Fault{"no id"};

    // Generated header first; a dump overrides it, config lines override both.
    std::vector<std::uint8_t> c(256, 0);
    bool anyIo = false, anyMem = false;
    if (entry.id) {
        Put16(c, 0x00, entry.id->first);
        Put16(c, 0x02, entry.id->second);
    }
    for (int n = 0; n < 6; ++n) {
        const SimBar& b = entry.bars[n];
        const std::size_t at = 0x10 + 4 * n;
        switch (b.kind) {
        case SimBar::Kind::None: break;
        case SimBar::Kind::Io:
            anyIo = true;
            // Bit 0 marks an I/O BAR. A memory BAR sets bit 3 when prefetchable, and a 64-bit one
            // also sets bit 2 and puts the upper half of the address in the next slot. For
            // example, mem64 at 0x100000000 with prefetch gives 0x0000000C, then 0x00000001.
            Put32(c, at, static_cast<std::uint32_t>(b.address) | 0x1);
            break;
        case SimBar::Kind::Mem32:
            anyMem = true;
            Put32(c, at, static_cast<std::uint32_t>(b.address) | (b.prefetch ? 0x8 : 0));
            break;
        case SimBar::Kind::Mem64:
            anyMem = true;
            if (entry.bars[n + 1].kind != SimBar::Kind::None) {
                throw Fault{"bar" + std::to_string(n) + " is 64-bit, so bar" + std::to_string(n + 1) +
                                " must stay free",
                            "bar" + std::to_string(n + 1)};
            }
            Put32(c, at, static_cast<std::uint32_t>(b.address) | 0x4 | (b.prefetch ? 0x8 : 0));
            Put32(c, at + 4, static_cast<std::uint32_t>(b.address >> 32));
            break;
        }
    }
    // In the command register, bit 0 enables I/O decoding and bit 1 enables memory decoding; each
    // is set when any BAR of that kind exists.
    Put16(c, 0x04, (anyIo ? 0x1 : 0) | (anyMem ? 0x2 : 0));
    const std::uint32_t classCode = entry.classCode.value_or(entry.plx ? 0x068000 : 0xFF0000);
    // The class code fills the upper three bytes and the revision the lowest one: class 020000
    // with revision 01 gives 0x02000001. Without a class key, plx devices and other devices get
    // different defaults.
    Put32(c, 0x08, (classCode << 8) | entry.revision.value_or(0));
    if (entry.subsystem) {
        Put16(c, 0x2C, entry.subsystem->first);
        Put16(c, 0x2E, entry.subsystem->second);
    } else if (entry.id) {
        Put16(c, 0x2C, entry.id->first);
        Put16(c, 0x2E, entry.id->second);
    }
    if (!entry.irqs.empty()) {
        // The interrupt line holds the first irq, or 0xFF when that irq is above 0xFE, and the
        // interrupt pin is set to 1.
        c[0x3C] = static_cast<std::uint8_t>(entry.irqs.front() > 0xFE ? 0xFF : entry.irqs.front());
        c[0x3D] = 1;
    }
    // Without a dump, all 256 bytes are described. With a dump, the length ends at its last given
    // byte, so generated bytes beyond it are cut off unless config lines reach further.
    std::size_t length = 256;
    if (!entry.dump.Empty()) {
        // A normal user's dump stops at 64 bytes: so does this device.
        length = entry.dump.Length();
        entry.dump.CopyInto(c);
    }
    entry.patch.CopyInto(c);
    length = std::max(length, entry.patch.Length());
    c.resize(length);
    d.config = std::move(c);
    // Fewer than four bytes leave out the IDs that Scan reads. The fault points at a config line
    // when there is one, and otherwise at the section header.
    if (d.config.size() < 4)
        throw Fault{"configuration bytes must include the IDs", entry.patch.Empty() ? "" : "config"};
    // A type-1 header (a bridge) has only BAR 0 and BAR 1: its bytes 0x18..0x27 are bus
    // numbers and windows, which a BAR there would overwrite.
    if (d.config.size() > 0x0E && (d.config[0x0E] & 0x7F) == 1) {
        for (int n = 2; n < 6; ++n) {
            if (entry.bars[n].kind != SimBar::Kind::None) {
                throw Fault{"bar" + std::to_string(n) + " on a bridge: a type-1 header has only bar0 and bar1",
                            "bar" + std::to_string(n)};
            }
        }
    }

    for (int n = 0; n < 6; ++n) d.bars[n] = entry.bars[n];
    d.extra = entry.extra;
    d.irqs = entry.irqs;
    // Each BAR, extra range and irq becomes one resource item in Resources.
    std::size_t items = d.extra.size() + d.irqs.size();
    for (const SimBar& b : d.bars) items += b.kind != SimBar::Kind::None;
    if (items > windriver::kWinDriverMaxItems) {
        // The key that brought the count past the limit: the latest resource line.
        std::string last;
        int lastLine = 0;
        // keyLines is ordered by key name, so the latest line is found by comparing line numbers.
        // Any bar key counts through its prefix.
        for (const auto& [key, lines] : entry.keyLines) {
            const bool resource = key == "irq" || key == "mem" || key == "io" || key.compare(0, 3, "bar") == 0;
            if (resource && lines.back() > lastLine) {
                lastLine = lines.back();
                last = key;
            }
        }
        throw Fault{"more than 20 resource items", last};
    }
    d.rule = entry.rule;
    d.refuseStatus = entry.refuseStatus;

    if (entry.plx != 0) {
        // Without an eeprom key, the part holds 128 words for 9056 and 64 words for 9080.
        const int words = entry.eepromWords.value_or(entry.plx == 0x9056 ? 128 : 64);
        if (static_cast<int>(entry.eeprom.size()) > words)
            throw Fault{"more eeprom-words than the part holds", "eeprom-words"};
        std::vector<std::uint16_t> contents = entry.eeprom;
        contents.resize(words, 0xFFFF);  // an erased part reads all ones
        // The chip ID defaults to 0x56 for 9056 and 0x80 for 9080.
        const auto chip = static_cast<std::uint8_t>(entry.chipId.value_or(entry.plx == 0x9056 ? 0x56 : 0x80));
        d.plx = std::make_unique<PlxRegisterWindow>(
            chip,
            std::make_unique<Eeprom93Cx6>(std::move(contents), words == 128 ? 8 : 6, entry.sequential, entry.present));
    } else if (entry.eepromWords || !entry.eeprom.empty() || entry.chipId) {
        // The fault points at the first line of whichever of these keys appears earliest in the
        // file.
        int first = 0;
        std::string key;
        for (const char* k : {"eeprom", "eeprom-words", "chip-id"}) {
            auto it = entry.keyLines.find(k);
            if (it != entry.keyLines.end() && (first == 0 || it->second.front() < first)) {
                first = it->second.front();
                key = k;
            }
        }
        throw Fault{"eeprom and chip-id keys need plx = 9056 or 9080", key, 0};
    }
    return d;
}

}  // namespace

// Reads the text line by line, with lineNumber tracking the line being read for error reports;
// section headers decide where the following lines go. Devices end up in out in the order of the
// entries map, keyed by Location, not in file order. On any fault it returns false, with error set
// to "line N: text" and out reset.
bool ParseSimulatedBus(const std::string& text, SimBusDescription& out, std::string& error) {
    out = {};
    std::map<Location, DeviceEntry> entries;
    std::map<Location, int> entryLine;
    enum class Section { None, Driver, Lspci, Device } section = Section::None;
    DeviceEntry* current = nullptr;
    DeviceEntry* dumpDevice = nullptr;
    int lineNumber = 0;
    // Every fault below escapes to the single handler at the end, where lineNumber still names the
    // line at fault.
    try {
        const std::string_view all = text;
        for (std::size_t next = 0; next < all.size();) {
            std::string_view raw = platform::NextLine(all, next).text;
            ++lineNumber;
            // A byte-order mark, as editors on the other platform write one.
            if (lineNumber == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
            // A comment runs from the first # or ; anywhere on the line, so a value can contain
            // neither character.
            const std::string_view line = Trim(raw.substr(0, raw.find_first_of("#;")));
            if (line.empty()) continue;

            if (line.front() == '[' && line.back() == ']') {
                const std::string name = Lower(Trim(line.substr(1, line.size() - 2)));
                // A header clears the previous section's device and dump target, so keys and dump
                // rows cannot spill into the next section.
                dumpDevice = nullptr;
                current = nullptr;
                if (name == "driver") {
                    section = Section::Driver;
                } else if (name == "lspci") {
                    section = Section::Lspci;
                } else if (auto location = ParseLocation(name)) {
                    // The entry may already exist from an [lspci] line; only a second [location]
                    // header is an error.
                    DeviceEntry& entry = entries[*location];
                    if (entry.section) throw Fault{"device " + name + " described twice"};
                    entry.section = true;
                    // This replaces any line an [lspci] device line stored, so faults found by
                    // Build point at the section header.
                    entryLine[*location] = lineNumber;
                    current = &entry;
                    section = Section::Device;
                } else {
                    throw Fault{"unknown section [" + name + "]"};
                }
                continue;
            }

            if (section == Section::Lspci) {
                // Detail lines of lspci -v are indented: not device data.
                if (raw[0] == ' ' || raw[0] == '\t') continue;
                const std::string_view first = line.substr(0, WordEnd(line, 0));
                // A dump row starts with "OO:", never seven or twelve characters long, so it
                // cannot be taken for a device line.
                if (auto location = ParseLocation(first)) {
                    DeviceEntry& entry = entries[*location];
                    if (!entry.dump.Empty()) throw Fault{"device " + std::string(first) + " dumped twice"};
                    if (!entryLine.count(*location)) entryLine[*location] = lineNumber;
                    dumpDevice = &entry;
                    continue;
                }
                if (!dumpDevice) throw Fault{"lspci dump data before a device line"};
                // Unindented lines that are neither device lines nor dump rows are refused.
                if (!HexDumpLine(line, dumpDevice->dump)) throw Fault{"not an lspci -xxx line"};
                continue;
            }

            const auto eq = line.find('=');
            if (eq == std::string::npos) throw Fault{"expected key = value"};
            // Keys are case-insensitive, while values keep their case and inner spaces.
            const std::string key = Lower(Trim(line.substr(0, eq)));
            const std::string_view value = Trim(line.substr(eq + 1));
            if (value.empty()) throw Fault{"no value for '" + key + "'"};

            if (section == Section::Driver) {
                if (key != "version") throw Fault{"unknown key '" + key + "' in [driver]"};
                // The version is decimal and at most 9999, and a repeated version line overwrites
                // the earlier one.
                out.version = static_cast<std::uint32_t>(Decimal(value, 9999, "version"));
            } else if (section == Section::Device) {
                // The line is recorded before SetKey runs, so Build can later point a fault at it.
                current->keyLines[key].push_back(lineNumber);
                SetKey(*current, key, value);
            } else {
                throw Fault{"key outside a section"};
            }
        }

        // A fault from Build points at the section header, unless it names a key. In that case
        // keyIndex picks one of that key's lines, and a keyIndex of -1 or out of range picks the
        // last line.
        for (auto& [location, entry] : entries) {
            lineNumber = entryLine[location];
            try {
                out.devices.push_back(Build(location, entry));
            } catch (Fault& fault) {
                auto it = entry.keyLines.find(fault.key);
                if (it != entry.keyLines.end()) {
                    const auto& lines = it->second;
                    lineNumber = fault.keyIndex >= 0 && fault.keyIndex < static_cast<int>(lines.size())
                                     ? lines[static_cast<std::size_t>(fault.keyIndex)]
                                     : lines.back();
                }
                throw;
            }
        }
        // Overlapping windows would make transfers ambiguous.
        struct Window {
            std::uint64_t start, end;
            bool io;
            int line;  // of the key that describes it
        };
        // The windows of every device are collected with the line that declared them and then
        // compared pairwise. I/O and memory are separate address spaces, so only ranges of the
        // same kind can clash.
        std::vector<Window> windows;
        for (const SimDevice& d : out.devices) {
            const DeviceEntry& entry = entries[d.location];
            auto lineOf = [&](const std::string& key, std::size_t index) {
                auto it = entry.keyLines.find(key);
                return it != entry.keyLines.end() && index < it->second.size() ? it->second[index]
                                                                               : entryLine[d.location];
            };
            auto add = [&](const SimBar& b, int line) {
                if (b.kind != SimBar::Kind::None) {
                    windows.push_back({b.address, b.address + b.size - 1, b.kind == SimBar::Kind::Io, line});
                }
            };
            // lineOf falls back to the section header line when the key has no recorded line at
            // that index.
            for (int n = 0; n < 6; ++n) add(d.bars[n], lineOf("bar" + std::to_string(n), 0));
            // Extra ranges in file order: mem and io lines interleaved as written.
            std::vector<int> extraLines;
            for (const char* k : {"mem", "io"}) {
                auto it = entry.keyLines.find(k);
                if (it != entry.keyLines.end())
                    extraLines.insert(extraLines.end(), it->second.begin(), it->second.end());
            }
            // mem and io lines are merged and sorted so that the k-th line matches the k-th extra
            // range, which SetKey appended in file order.
            std::sort(extraLines.begin(), extraLines.end());
            for (std::size_t k = 0; k < d.extra.size(); ++k) {
                add(d.extra[k], k < extraLines.size() ? extraLines[k] : entryLine[d.location]);
            }
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
            for (std::size_t j = i + 1; j < windows.size(); ++j) {
                const Window& a = windows[i];
                const Window& b = windows[j];
                // Ends are inclusive: ranges 0x1000..0x10FF and 0x1100..0x11FF do not overlap,
                // while a range starting at 0x10FF would overlap the first.
                if (a.io == b.io && a.start <= b.end && b.start <= a.end) {
                    // The later of the two lines is reported, since the clash exists only once
                    // both ranges have been declared.
                    lineNumber = std::max(a.line, b.line);
                    throw Fault{"a bar overlaps another device's or its own"};
                }
            }
        }
    } catch (const Fault& fault) {
        error = "line " + std::to_string(lineNumber) + ": " + Escaped(fault.text);
        out = {};
        return false;
    } catch (const std::exception& e) {
        error = "line " + std::to_string(lineNumber) + ": " + Escaped(e.what());
        out = {};
        return false;
    }
    return true;
}

}  // namespace pcidrv
