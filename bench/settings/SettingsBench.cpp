// A configuration file padded with 50 MB of junk, read at start-up and written at the
// close the way the consoles do: every phase must end in under 2 s.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include "inhouse/IniProfile.h"
#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/SettingsText.h"
#include "platform/Files.h"

namespace {

// CPU time of the process: the machine's other load does not count against the goal.
struct Clock {
    struct time_point {
        double cpu, wall;
    };
    static time_point now() {
        timespec c{}, w{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
        ::clock_gettime(CLOCK_MONOTONIC, &w);
        return {c.tv_sec + c.tv_nsec * 1e-9, w.tv_sec + w.tv_nsec * 1e-9};
    }
};
double Seconds(Clock::time_point a, Clock::time_point b) { return b.cpu - a.cpu; }
double Wall(Clock::time_point a, Clock::time_point b) { return b.wall - a.wall; }

constexpr size_t JunkBytes = 50u << 20;

std::string OwnSections() {
    std::string text = "[CommonArea]\r\nLastSetupFile=SETUP.RT61\r\n";
    for (int s = 0; s < 8; ++s) {
        text += "[BITSYNC_" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 30; ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(k * 7) + "\r\n";
    }
    return text;
}

// The shapes junk takes: many small sections, one section of many keys, random bytes.
std::string Junk(int shape) {
    std::string junk;
    junk.reserve(JunkBytes + 64);
    std::mt19937 random(7);
    for (long i = 0; junk.size() < JunkBytes; ++i) {
        if (shape == 0) {
            junk += "[Junk " + std::to_string(i) + "]\r\nKey=" + std::to_string(i) + "\r\n";
        } else if (shape == 1) {
            if (i == 0) junk += "[Junk]\r\n";
            junk += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
        } else {
            junk.push_back(static_cast<char>(random() & 0xFF));
        }
    }
    return junk;
}

const char* const ShapeNames[] = {"many small sections", "one section of many keys", "random bytes"};

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-settings-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    const std::string file = pattern + "/RT61CFG.CFG";
    bool met = true;
    std::printf("a configuration file with %zu MB of junk after its own sections (goal: each phase < 2 s of CPU)\n",
                JunkBytes >> 20);
    for (int shape = 0; shape < 3; ++shape) {
        const std::string junk = OwnSections() + Junk(shape);
        platform::ReplaceFileSafely(file, junk);
        // As the last run left it: changed long ago (a fresh file is read again at each
        // look, in case it changes again within its time stamp's tick).
        struct timespec old[2];
        ::clock_gettime(CLOCK_REALTIME, &old[0]);
        old[0].tv_sec -= 3600;
        old[1] = old[0];
        ::utimensat(AT_FDCWD, file.c_str(), old, 0);

        // Start-up: the file checked, then 259 key reads.
        auto t0 = Clock::now();
        const bool readable = inhouse::inifile::ReadSettingsFile(file).ok();
        int found = 0;
        for (int s = 0; s < 8; ++s)
            for (int k = 0; k < 32; ++k) {
                int32_t v = 0;
                found += ReadIniInteger(file, "BITSYNC_" + std::to_string(s), "Key" + std::to_string(k), v);
            }
        std::string last;
        for (int i = 0; i < 3; ++i) found += ReadIniString(file, "CommonArea", "LastSetupFile", last);
        auto t1 = Clock::now();

        // Close: the console's own sections, everything else of the file kept, one replace.
        inhouse::inifile::SettingsText text;
        for (int s = 0; s < 8; ++s)
            for (int k = 0; k < 30; ++k) text.SetInteger("BITSYNC_" + std::to_string(s), "Key" + std::to_string(k), k);
        text.Adopt(inhouse::inifile::SettingsText::FromFile(file));
        const bool saved = platform::ReplaceFileSafely(file, text.Text()).ok();
        auto t2 = Clock::now();

        // One key written through the profile layer (the file is read again: it just changed).
        const bool written = WriteIniInteger(file, "BITSYNC_3", "Key3", 12345);
        auto t3 = Clock::now();

        const double start = Seconds(t0, t1), close = Seconds(t1, t2), key = Seconds(t2, t3);
        const bool ok = readable && saved && written && found == 8 * 30 + 3 && start < 2 && close < 2 && key < 2;
        met = met && ok;
        std::printf("%s (%zu bytes)\n", ShapeNames[shape], junk.size());
        std::printf("  start-up, check + 259 key reads : %6.3f s CPU (%6.3f s wall)\n", start, Wall(t0, t1));
        std::printf("  close, read whole + save        : %6.3f s CPU (%6.3f s wall)\n", close, Wall(t1, t2));
        std::printf("  one key written                 : %6.3f s CPU (%6.3f s wall)   %s\n", key, Wall(t2, t3),
                    ok ? "met" : "MISSED");
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident: %ld MB\n", usage.ru_maxrss / 1024);
    std::filesystem::remove_all(pattern);
    return met ? 0 : 1;
}
