#pragma once
// Choice between the normal and the "W10_" build of a card's device library.
#include <string>

namespace inhouse {

// The folder standing in for "C:\WinDriver\": it holds the marker files
// "ThisIsWin10DevPc.txt" and "ThisIsWin7DevPc.txt".
inline constexpr const char* kWinDriverMarkerFolder = "/etc/windriver/";

}  // namespace inhouse

// True for a 32-bit program on 64-bit Windows; there is no such layer here: false.
bool IsWow64();

// The rule itself: never without the 64-bit layer; the Win7 marker, then the Win10
// marker, then any "W10_*.so" file in the start-up folder.
bool UseW10DeviceDll(bool wow64, const std::string& markerFolder, const std::string& startupDirectory);
// With IsWow64(), inhouse::kWinDriverMarkerFolder and StartupDirectory.
bool UseW10DeviceDll();

// StartupDirectory + "/" + ["W10_"] + stem of `dllFileName` + ".so".
std::string DeviceDllPath(const std::string& dllFileName);
std::string DeviceDllPath(const std::string& dllFileName, bool useW10, const std::string& startupDirectory);
