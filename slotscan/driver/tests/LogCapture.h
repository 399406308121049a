/*
 * Each capture makes its own temporary folder, named from the process id and a running counter. It
 * points the global error log at a file there and keeps every line the log passes to its callback.
 * Lines parses those raw lines into text and leading number. Find returns a pointer into a member
 * copy, so that pointer stays valid only until the next Find. The destructor closes and drops the
 * log before deleting the folder.
 */
#pragma once
// Installs a fresh error log whose lines a test can read back as (text, code).
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QelWinSpeakerUnit.h"
#include "platform/Files.h"

class LogCapture {
public:
    LogCapture() {
        folder_ = (std::filesystem::temp_directory_path() /
                   ("logcapture-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
                      .string();
        std::filesystem::create_directories(folder_);
        // StartupDirectory is filled only when still empty, so a value a test already set is kept.
        if (StartupDirectory.empty()) StartupDirectory = platform::CurrentDirectory();
        TheErrorLog = std::make_unique<qelerrorlog>((folder_ + "/capture.Log").c_str(), [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            raw_.push_back(line);
        });
    }
    ~LogCapture() {
        // The file is closed and the log dropped before the folder goes, so nothing still writes
        // into it while it is removed.
        if (TheErrorLog) TheErrorLog->CloseFile();
        TheErrorLog.reset();
        std::error_code ec;
        // The error_code overload swallows a failed removal instead of throwing from the
        // destructor.
        std::filesystem::remove_all(folder_, ec);
    }

    // Lines "%06d  DDD:HH:MM:SS.ssssss  text\r\n" split into text and code.
    std::vector<std::pair<std::string, int>> Lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, int>> lines;
        for (std::string line : raw_) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // Example: "000012  001:02:03:04.000000  Card found\r\n" gives text "Card found" and
            // code 12, since atoi reads only the leading digits; a line without two double-space
            // separators is skipped.
            const auto first = line.find("  ");
            const auto second = line.find("  ", first + 2);
            if (first == std::string::npos || second == std::string::npos) continue;
            lines.emplace_back(line.substr(second + 2), std::atoi(line.c_str()));
        }
        return lines;
    }
    const std::pair<std::string, int>* Find(const std::string& part) {
        // The result is stored in found_ so the returned pointer refers to a member, not to a
        // temporary vector.
        found_ = Lines();
        for (const auto& line : found_) {
            if (line.first.find(part) != std::string::npos) return &line;
        }
        return nullptr;
    }

private:
    // Together with the pid, this keeps the folders of captures in one process apart.
    static inline int counter_ = 0;
    std::string folder_;
    mutable std::mutex mutex_;
    std::vector<std::string> raw_;
    std::vector<std::pair<std::string, int>> found_;
};
