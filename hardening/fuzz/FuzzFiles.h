#pragma once
// Helpers shared by the fuzz targets: one private folder per fuzzing process (parallel
// jobs never share files), the input as a file, and a broken property that aborts so
// libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/Files.h"

inline const std::string& FuzzTempFolder() {
    static const testsupport::TempFolder folder("fuzz");
    static const std::string path = folder.Path().string();
    return path;
}

inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

inline std::string FuzzFile(const std::string& name, const std::string& bytes) {
    const std::string path = FuzzTempFolder() + "/" + name;
    testsupport::WriteFile(path, bytes);
    return path;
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
    Require(testsupport::ReadFile(first) == testsupport::ReadFile(second), what);
}
