#pragma once
// Helpers shared by the settings-file fuzz targets: the input becomes a file, and a
// broken property aborts so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzTempFolder.h"

inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

inline std::string FuzzFile(const std::string& name, const std::string& bytes) {
    const std::string path = FuzzTempFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the writer writes, the reader reads back: writing a loaded record, reading that
// file into a fresh record and writing it again gives the same bytes.
template <typename Record, typename Write, typename Read>
void RequireStableRoundTrip(const Record& loaded, Write write, Read read, const char* what) {
    const std::string first = FuzzTempFolder() + "/first.ini", second = FuzzTempFolder() + "/second.ini";
    std::remove(first.c_str());
    std::remove(second.c_str());
    write(first, loaded);
    Record again{};
    read(first, again);
    write(second, again);
    Require(FileBytes(first) == FileBytes(second), what);
}
