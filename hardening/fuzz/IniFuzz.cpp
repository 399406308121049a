// Settings files: any bytes read without harm, a write is read back exactly while every
// other value in the file stays as it was, and a fresh parse of the written file equals
// what the writer reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <map>
#include <string>
#include <utility>

#include "FuzzFiles.h"
#include "inhouse/QelBorFilesUnit.h"

namespace {

// Names the reader can find again: no blanks at the ends, nothing that makes the line a
// comment or header, no '=' or ']' and no line break.
std::string SafeName(FuzzedDataProvider& in) {
    std::string name;
    for (char c : in.ConsumeRandomLengthString(24)) {
        if (c == '\r' || c == '\n' || c == '\0' || c == '=' || c == ']' || c == '[' || c == ';') continue;
        name += c;
    }
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '\v')) name.erase(0, 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\v')) name.pop_back();
    return name.empty() ? "K" : name;
}

// A value that reads back unchanged: no blanks at the ends, no outer quote pair.
std::string SafeValue(FuzzedDataProvider& in) {
    std::string value;
    for (char c : in.ConsumeRandomLengthString(1100)) {
        if (c == '\r' || c == '\n' || c == '\0') continue;
        value += c;
    }
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v'; };
    for (;;) {
        while (!value.empty() && blank(value.front())) value.erase(0, 1);
        while (!value.empty() && blank(value.back())) value.pop_back();
        if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) break;
        value.pop_back();
    }
    if (value == inhouse::kIniMissingSentinel) value = "x";
    return value;
}

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// What a reader sees for every listed name, as the first match answers it.
Values Snapshot(const std::string& file) {
    Values seen;
    for (const std::string& s : inhouse::inifile::SectionNames(file))
        for (const std::string& k : inhouse::inifile::KeyNames(file, s))
            seen[{s, k}] = inhouse::inifile::GetProfileString(file, s, k, inhouse::kIniMissingSentinel);
    return seen;
}

// The written bytes under a name the writer never touched: parsed from the bytes alone.
void RequireFreshParseAgrees(const std::string& file) {
    const std::string fresh = FuzzFile("fresh.ini", testsupport::ReadFile(file));
    Require(inhouse::inifile::SectionNames(fresh) == inhouse::inifile::SectionNames(file),
            "fresh parse lists other sections");
    Require(Snapshot(fresh) == Snapshot(file), "fresh parse reads other values than the writer");
}

// Any name at all: what the writer accepts must be found again.
std::string AnyName(FuzzedDataProvider& in) {
    std::string name = in.ConsumeRandomLengthString(12);
    return name.find('\0') == std::string::npos ? name : "K";
}

bool SameNameAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80 ? std::tolower(x) != std::tolower(y) : x != y) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string file = FuzzFile("fuzz.ini", in.ConsumeRandomLengthString(4096));

    // Reading anything: values are cut to the buffer and never hold a line end.
    Values before = Snapshot(file);
    for (const auto& [name, value] : before) {
        Require(value.size() <= inhouse::inifile::kDefaultBufferSize - 1, "value longer than the buffer");
        Require(value.find('\n') == std::string::npos, "value holds a line feed");
    }
    const size_t small = in.ConsumeIntegralInRange<size_t>(0, 8);
    if (!before.empty()) {
        const auto& [name, value] = *before.begin();
        std::string cut = inhouse::inifile::GetProfileString(file, name.first, name.second, "d", small);
        Require(cut == value.substr(0, small == 0 ? 0 : small - 1), "small buffer cut wrongly");
    }

    while (in.remaining_bytes() > 0) {
        const int op = in.ConsumeIntegralInRange(0, 4);
        const std::string section = SafeName(in), key = SafeName(in);
        if (op == 0) {
            const std::string value = SafeValue(in);
            Require(WriteIniString(file, section, key, value), "write refused");
            Values after = Snapshot(file);
            std::string back;
            Require(ReadIniString(file, section, key, back), "written key missing");
            if (back != value.substr(0, inhouse::inifile::kDefaultBufferSize - 1))
                std::fprintf(stderr, "[%s] %s = <%s> read back <%s>\n", section.c_str(), key.c_str(), value.c_str(),
                             back.c_str());
            Require(back == value.substr(0, inhouse::inifile::kDefaultBufferSize - 1),
                    "written value read back changed");
            // Every other name answers as before (names equal but for case are the same name).
            for (const auto& [name, old] : before) {
                if (SameNameAscii(name.first, section) && SameNameAscii(name.second, key)) continue;
                auto it = after.find(name);
                Require(it != after.end(), "a write lost another key");
                Require(it->second == old, "a write changed another key");
            }
            before = std::move(after);
        } else if (op == 1) {
            const int64_t number = in.ConsumeIntegral<int32_t>();
            Require(WriteIniInteger(file, section, key, number), "integer write refused");
            int32_t back = 0;
            Require(ReadIniInteger(file, section, key, back) && back == number, "integer round trip");
            bool flag = in.ConsumeBool(), flagBack = !flag;
            Require(WriteIniBool(file, section, key, flag), "bool write refused");
            Require(ReadIniBool(file, section, key, flagBack) && flagBack == flag, "bool round trip");
            before = Snapshot(file);
        } else if (op == 2) {
            // Deleting answers true and leaves a readable file; duplicates may then answer.
            Require(inhouse::inifile::WriteProfileString(file, section, key, std::nullopt), "key delete refused");
            before = Snapshot(file);
        } else if (op == 3) {
            Require(inhouse::inifile::WriteProfileString(file, section, std::nullopt, std::nullopt),
                    "section delete refused");
            before = Snapshot(file);
        } else {
            // Names the reader might not find again: refused, or read back as written.
            const std::string oddSection = AnyName(in), oddKey = AnyName(in);
            if (WriteIniString(file, oddSection, oddKey, "v")) {
                std::string back;
                Require(ReadIniString(file, oddSection, oddKey, back) && back == "v", "accepted name not found again");
                Require(inhouse::inifile::KeyNames(file, oddSection).size() > 0, "accepted section not listed");
            }
            before = Snapshot(file);
        }
        RequireFreshParseAgrees(file);
    }
    return 0;
}
