/*
 * Decides whether a card's device library is loaded in its "W10_" build, and builds that library's
 * path in the start-up folder. The parameterised forms carry the rule, and the plain ones fill in
 * this machine's values.
 */
#include "inhouse/IsWin10Unit.h"

#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"
#include "platform/Paths.h"

bool IsWow64() { return false; }

bool UseW10DeviceDll(bool wow64, const std::string& markerFolder, const std::string& startupDirectory) {
    if (!wow64) return false;
    std::string folder = markerFolder;
    // A slash is appended only when it is missing, so the folder may be given with or without one.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The Win7 marker is checked first, so it wins when both markers exist.
    if (platform::GetFileAttributes(folder + "ThisIsWin7DevPc.txt").exists) return false;
    if (platform::GetFileAttributes(folder + "ThisIsWin10DevPc.txt").exists) return true;
    return platform::AnyFileMatches(startupDirectory, "W10_", platform::kLibrarySuffix);
}

bool UseW10DeviceDll() { return UseW10DeviceDll(IsWow64(), inhouse::kWinDriverMarkerFolder, StartupDirectory); }

std::string DeviceDllPath(const std::string& dllFileName, bool useW10, const std::string& startupDirectory) {
    std::string stem = FileNameStem(dllFileName);
    if (useW10) stem = "W10_" + stem;
    return startupDirectory + platform::kPathSeparatorText + stem + platform::kLibrarySuffix;
}

std::string DeviceDllPath(const std::string& dllFileName) {
    return DeviceDllPath(dllFileName, UseW10DeviceDll(), StartupDirectory);
}
