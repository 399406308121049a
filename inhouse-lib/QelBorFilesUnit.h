#pragma once
// Typed readers and writers of settings files.  A reader answers whether the key was
// present and leaves the caller's variable alone when it was not.
#include <cstdint>
#include <string>

#include "inhouse/IniProfile.h"

namespace inhouse {
inline constexpr const char* kIniMissingSentinel = "BOGUS SECTION or KEY";
}  // namespace inhouse

bool ReadIniString(const std::string& file, const std::string& section, const std::string& key, std::string& value);
bool ReadIniInteger(const std::string& file, const std::string& section, const std::string& key, int32_t& value);
bool ReadIniUnsigned(const std::string& file, const std::string& section, const std::string& key, uint32_t& value,
                     int base);
// Present: true, and value = (text is exactly "YES").
bool ReadIniBool(const std::string& file, const std::string& section, const std::string& key, bool& value);

bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
// Plain decimal; 64-bit so signed and unsigned 32-bit settings both fit.
bool WriteIniInteger(const std::string& file, const std::string& section, const std::string& key, int64_t value);
bool WriteIniBool(const std::string& file, const std::string& section, const std::string& key, bool value);

// Makes everything written to the file durable (file and folder synced).
bool FlushSettingsFile(const std::string& file);

// Characters of the file-name part before the first "."; "" on failure.
std::string FileNameStem(const std::string& path);
// False when missing; true when unreadable, read-only or otherwise not a plain writable file.
bool FileIsProtected(const std::string& path);
