// Logpane's search on a 1 GiB log: the log is written to a temporary folder, indexed as
// the viewer indexes it, then searched for text found only on its last line (the whole
// file is scanned). Measured: CPU time of the search and how much the process's resident
// size grows during it, against the line index's own size.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "logpane/LogLineIndex.h"
#include "logpane/LogSearch.h"

namespace fs = std::filesystem;

namespace {

// Only the calling thread's CPU is counted, so other processes' load does not add to the search
// time.
double CpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// "VmRSS" or "VmHWM" of this process, in KiB.
long StatusKb(const char* field) {
    // Finds the line that starts with field; the value begins one character after the field's
    // name, and atol skips the spaces before the number. A missing field gives -1.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// Writing "5" to clear_refs resets the process's peak resident size (VmHWM) to its current size,
// so the peak read afterwards belongs to the search.
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

}  // namespace

int main(int argc, char** argv) {
    const long long mib = argc > 1 ? std::atoll(argv[1]) : 1024;
    char folder[] = "/tmp/bench-logsearch-XXXXXX";
    if (!::mkdtemp(folder)) return 2;
    const std::string path = std::string(folder) + "/Slotscan_1430.Log";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::vector<char> buf(1 << 20);
        std::setvbuf(f, buf.data(), _IOFBF, buf.size());
        char line[160];
        long long written = 0;
        // Writes until at least mib MiB are written, so the file ends up slightly larger.
        for (unsigned n = 0; written < mib << 20; ++n) {
            const int len =
                std::snprintf(line, sizeof line,
                              "%06u  %03u:%02u:%02u:%02u.%06u  Sniff step %u: device [%02x:%02x.%u] read, "
                              "status ok\r\n",
                              n % 7, 1 + n % 365, n % 24, n % 60, n % 60, n % 1000000, n, n % 256, n % 32, n % 8);
            std::fwrite(line, 1, size_t(len), f);
            written += len;
        }
        // The only line holding "BIT FAULT" or "fault", so every case's first match is on the
        // file's last line.
        std::fputs("000001  365:23:59:59.999999  Card 2 BIT FAULT at the very end\r\n", f);
        std::fclose(f);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    logpane::LogLineIndex index;
    const qint64 size = qint64(fs::file_size(path));
    // Extends the index in 32 MiB steps until it covers the whole file; a failed step exits with
    // 2.
    while (index.Bytes() < size)
        if (!index.Extend(fd, size, 32 << 20)) return 2;
    const double indexKb = double(index.MemoryBytes()) / 1024;
    std::printf("log: %lld MiB, %lld lines; line index %.0f KiB\n", (long long)(size >> 20),
                (long long)index.LineCount(), indexKb);

    struct Case {
        const char* what;
        const char* pattern;
        logpane::SearchOptions options;
    } cases[] = {{"match case", "BIT FAULT", {true, false}},
                 {"any case", "bit fault", {false, false}},
                 {"whole word, any case", "fault", {false, true}}};
    bool met = true;
    // Never set, so each search runs to its end.
    std::atomic<bool> cancel{false};
    for (const Case& c : cases) {
        const logpane::LogSearch search(c.pattern, c.options);
        const long before = StatusKb("VmRSS:");
        ResetPeak();
        const double t0 = CpuSeconds();
        const qint64 at = search.FindInFile(fd, 0, index.Bytes(), true, cancel);
        const double cpu = CpuSeconds() - t0;
        // The peak after the search minus the resident size before it: how far the search's memory
        // rose above where it started.
        const long grew = StatusKb("VmHWM:") - before;
        const qint64 line = index.LineOf(fd, at);
        // LineOf is zero-based, so the last line is LineCount() - 1; the printout adds 1 to show
        // it counted from one.
        const bool ok = line == index.LineCount() - 1 && cpu < 1.0 && grew < 2 * indexKb;
        met = met && ok;
        std::printf("%-22s first match on line %lld: %.3f s CPU (goal < 1 s), resident grew %ld KiB "
                    "(goal < %.0f KiB, twice the index)  %s\n",
                    c.what, (long long)line + 1, cpu, grew, 2 * indexKb, ok ? "met" : "MISSED");
    }
    ::close(fd);
    fs::remove_all(folder);
    return met ? 0 : 1;
}
