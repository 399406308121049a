/*
 * Reads a 64-bit ELF shared library from disk, collects the names its dynamic symbol table defines
 * for binding, and compares them with an expected set for test assertions. At copies each
 * fixed-size record out of the file after a bounds check, so every header, section and symbol read
 * passes the same check and needs no alignment. ExportedSymbols walks all section headers and
 * reads each SHT_DYNSYM table through the string table its sh_link names. EntryPoints builds an
 * expected set, and ExportsExactly turns a thrown error or any difference into a gtest failure
 * message.
 */
#include "sim/SimExports.h"

#include <elf.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "testsupport/Files.h"

namespace simtest {

namespace {

// A record of the file at `offset`, or an error naming the file when it lies outside.
template <typename Record>
Record At(std::string_view file, uint64_t offset, const std::string& path) {
    // The check is written as two comparisons so that offset plus the record size cannot overflow.
    if (offset > file.size() || file.size() - offset < sizeof(Record))
        throw std::runtime_error("truncated ELF file: " + path);
    Record r;
    // memcpy into a local avoids reading a struct from an unaligned place in the buffer.
    std::memcpy(&r, file.data() + offset, sizeof r);
    return r;
}

}  // namespace

std::set<std::string> ExportedSymbols(const std::string& path) {
    const std::string file = testsupport::ReadFile(path);
    const auto header = At<Elf64_Ehdr>(file, 0, path);
    // Only the 64-bit class is accepted, because the Elf64 structures are used throughout.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error("not a 64-bit ELF file: " + path);
    auto section = [&](uint64_t index) {
        if (index >= header.e_shnum) throw std::runtime_error("bad section index in " + path);
        // The entry is found by e_shentsize from the header, not by the size of the struct.
        return At<Elf64_Shdr>(file, header.e_shoff + index * header.e_shentsize, path);
    };
    std::set<std::string> names;
    bool found = false;
    for (uint64_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        found = true;
        // sh_link is checked against e_shnum like any other index.
        const Elf64_Shdr strings = section(symbols.sh_link);
        if (strings.sh_offset > file.size() || file.size() - strings.sh_offset < strings.sh_size)
            throw std::runtime_error("truncated string table in " + path);
        const std::string_view table(file.data() + strings.sh_offset, strings.sh_size);
        // Entry 0 is the null symbol.
        for (uint64_t k = 1; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            const auto sym = At<Elf64_Sym>(file, symbols.sh_offset + k * sizeof(Elf64_Sym), path);
            const int binding = ELF64_ST_BIND(sym.st_info);
            const int type = ELF64_ST_TYPE(sym.st_info);
            // Every kind the dynamic linker binds counts: functions, objects, thread-locals
            // and indirect functions alike; only what the file itself defines is exported.
            if (sym.st_shndx == SHN_UNDEF || binding == STB_LOCAL || type == STT_SECTION || type == STT_FILE) continue;
            // A name offset past the table, or a name with no terminating NUL, gives npos.
            const size_t end = sym.st_name < table.size() ? table.find('\0', sym.st_name) : std::string_view::npos;
            if (end == std::string_view::npos) throw std::runtime_error("bad symbol name in " + path);
            // The set merges a name that appears in more than one symbol.
            names.emplace(table.substr(sym.st_name, end - sym.st_name));
        }
    }
    // A file with no dynamic symbol table offers nothing to bind.
    if (!found) throw std::runtime_error("no dynamic symbol table in " + path);
    return names;
}

std::set<std::string> EntryPoints(std::span<const char* const> names, std::initializer_list<const char*> without,
                                  std::initializer_list<const char*> with) {
    // Duplicate names collapse, and erasing a name that is absent does nothing.
    std::set<std::string> points(names.begin(), names.end());
    for (const char* name : without) points.erase(name);
    points.insert(with.begin(), with.end());
    return points;
}

::testing::AssertionResult ExportsExactly(const std::string& path, const std::set<std::string>& expected) {
    std::set<std::string> exported;
    try {
        exported = ExportedSymbols(path);
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << e.what();
    }
    std::string missing, over;
    for (const auto& name : expected)
        if (!exported.count(name)) missing += " " + name;
    for (const auto& name : exported)
        if (!expected.count(name)) over += " " + name;
    if (missing.empty() && over.empty()) return ::testing::AssertionSuccess();
    // "-" marks an empty list, so both halves of the message are always present.
    return ::testing::AssertionFailure() << path << " lacks:" << (missing.empty() ? " -" : missing)
                                         << "; exports besides:" << (over.empty() ? " -" : over);
}

}  // namespace simtest
