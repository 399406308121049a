#pragma once
// Path conventions of this platform.
namespace platform {
inline constexpr char PathSeparator = '/';
inline constexpr const char* PathSeparatorText = "/";
inline constexpr const char* LibrarySuffix = ".so";
inline constexpr const char* ProgramSuffix = "";
}  // namespace platform
