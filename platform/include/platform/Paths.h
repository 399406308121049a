#pragma once
// Path conventions of this platform.
namespace platform {
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kPathSeparatorText = "/";
inline constexpr const char* kLibrarySuffix = ".so";
inline constexpr const char* kProgramSuffix = "";
}  // namespace platform
