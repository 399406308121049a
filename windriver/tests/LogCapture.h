/*
 * Replaces the global error log with one that writes into a temporary folder, and copies each raw
 * line it emits into a list under a mutex. Lines parses that list into (text, code) pairs, and
 * Find returns the first pair whose text contains a given part. The destructor closes and drops
 * the global log, so no log is installed once the capture ends.
 */
#pragma once
// Installs a fresh error log whose lines a test can read back as (text, code).
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Files.h"
#include "testsupport/Files.h"

namespace windriver {

class LogCapture {
public:
    LogCapture() {
        if (StartupDirectory.empty()) StartupDirectory = platform::CurrentDirectory();
        TheErrorLog = std::make_unique<qelerrorlog>((folder_ / "capture.Log").c_str(), [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            raw_.push_back(line);
        });
    }
    ~LogCapture() {
        if (TheErrorLog) TheErrorLog->CloseFile();
        TheErrorLog.reset();
    }

    // Lines "%06d  DDD:HH:MM:SS.ssssss  text\r\n" split into text and code.
    std::vector<std::pair<std::string, int>> Lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, int>> lines;
        for (std::string line : raw_) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // The text starts after the second double space, and lines without two such separators
            // are skipped; atoi reads the leading code and stops at the first space, e.g. "001430
            // 000:00:00:01.000000  WINDRIVER Version 14.30" gives ("WINDRIVER Version 14.30",
            // 1430).
            const auto first = line.find("  ");
            const auto second = line.find("  ", first + 2);
            if (first == std::string::npos || second == std::string::npos) continue;
            lines.emplace_back(line.substr(second + 2), std::atoi(line.c_str()));
        }
        return lines;
    }
    const std::pair<std::string, int>* Find(const std::string& part) {
        // The parsed lines are kept in found_ so the returned pointer stays valid until the next
        // Find.
        found_ = Lines();
        for (const auto& line : found_) {
            if (line.first.find(part) != std::string::npos) return &line;
        }
        return nullptr;
    }

private:
    testsupport::TempFolder folder_{"logcapture"};
    mutable std::mutex mutex_;
    std::vector<std::string> raw_;
    std::vector<std::pair<std::string, int>> found_;
};

}  // namespace windriver
