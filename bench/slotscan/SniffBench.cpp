// Sniff + report timings: a simulated bus of 100 devices (8 PLX bridges with their
// serial EEPROM), and this machine's bus beside a bare read of the same devices'
// configuration space from sysfs, in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "inhouse/QelWinSpeakerUnit.h"
#include "pcidrv/PciDriver.h"
#include "slotscan/SnifferUnit.h"
#include "windriver/WinDriverAccess.h"
#include "windriver/WinDriverPciBus.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using slotscan::EepromReadState;
using slotscan::kPciTableCapacity;

// Counts the byte transfers on their way to the emulated driver.
class CountingDevice : public windriver::WinDriverDevice {
public:
    explicit CountingDevice(std::unique_ptr<windriver::WinDriverDevice> inner, uint64_t& transfers)
        : inner_(std::move(inner)), transfers_(transfers) {}
    std::uint32_t Control(std::uint32_t code, void* record, std::uint32_t size) override {
        if (code == windriver::kWinDriverCodeTransfer) ++transfers_;
        return inner_->Control(code, record, size);
    }

private:
    std::unique_ptr<windriver::WinDriverDevice> inner_;
    uint64_t& transfers_;
};

std::string HundredDeviceBus() {
    std::string s = "[driver]\nversion = 1430\n";
    char buf[256];
    int plx = 0;
    for (int d = 0; d < 100; ++d) {
        const int bus = d / 32, slot = d % 32;
        std::snprintf(buf, sizeof buf, "[%02x:%02x.0]\n", bus, slot);
        s += buf;
        if (d % 12 == 5 && plx < 8) {
            std::snprintf(buf, sizeof buf,
                          "plx = %s\nbar0 = mem32 %08x 200\nbar1 = io %04x 100\nirq = %d\neeprom-words =",
                          plx % 2 ? "9080" : "9056", 0xF0000000u + d * 0x10000u, 0x8000 + d * 0x100, 16 + plx);
            s += buf;
            for (int w = 0; w < 64; ++w) {
                std::snprintf(buf, sizeof buf, " %04X", (w * 0x0101 + plx) & 0xFFFF);
                s += buf;
            }
            s += "\n";
            ++plx;
        } else {
            std::snprintf(buf, sizeof buf, "id = 8086:%04x\nbar0 = mem32 %08x 1000\nbar2 = io %04x 20\nirq = %d\n",
                          0x1000 + d, 0xE0000000u + d * 0x10000u, 0x4000 + d * 0x40, 20 + d % 8);
            s += buf;
        }
    }
    return s;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
    double median = 0, best = 0;
};
template <typename F>
Stats Measure(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        t.push_back(Ms(Clock::now() - t0));
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.front()};
}

void SniffAndReport(PciDeviceTable& table) {
    GetPciCardInfo(kPciTableCapacity, table);
    const std::string report = FormatSniffReport(table);
    LogSniffReport(table);
    if (report.empty()) std::abort();
}

// What a program with no sniffer would read for the same report: per device the 256
// configuration bytes it shows, the six BAR lines of `resource` (57 bytes each) and
// `irq`, each with one open and plain reads (a stream would read ahead in 4 KB blocks).
size_t ReadUpTo(const fs::path& file, char* buf, size_t limit) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, buf + got, limit - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got;
}

size_t BareSysfsRead(const fs::path& root) {
    size_t bytes = 0;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    char buf[512];
    for (const std::string& n : names) {
        bytes += ReadUpTo(root / n / "config", buf, 256);
        ReadUpTo(root / n / "resource", buf, 6 * 57);
        ReadUpTo(root / n / "irq", buf, 16);
    }
    return bytes;
}

// A program run in `folder` with standard output discarded (an argument vector, no
// shell); its exit status, -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, const std::string& folder) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunReportProgram(const std::string& folder) { return RunProgram({SLOTSCAN_REPORT_PATH}, folder); }

// Whole processes side by side, alternating (ours first, then the peer) so drifting
// load hits both alike; the median of each and the ratio of the medians.
void ComparePairs(const char* what, const std::vector<std::string>& ours, const std::vector<std::string>& peer,
                  const std::string& folder, int pairs) {
    if (RunProgram(peer, folder) != 0) {
        std::printf("%s: %s did not run here, skipped\n", what, peer[0].c_str());
        return;
    }
    RunProgram(ours, folder);  // warm both
    std::vector<double> a, b;
    for (int i = 0; i < pairs; ++i) {
        auto t0 = Clock::now();
        if (RunProgram(ours, folder) != 0) std::printf("  slotscan-report failed\n");
        a.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        RunProgram(peer, folder);
        b.push_back(Ms(Clock::now() - t0));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    const double ma = a[a.size() / 2], mb = b[b.size() / 2];
    std::printf("%s, %d alternating pairs of whole processes:\n", what, pairs);
    std::printf("  slotscan-report: median %.2f ms   %s: median %.2f ms   ratio %.2f (goal <= 1.0)\n", ma,
                peer[0].c_str(), mb, ma / mb);
}

// The same 100 devices as an lspci -xxx dump: the simulated bus reads it from its
// description, lspci -F from the file, so both tools show the same devices.
std::string HundredDeviceDump() {
    std::string s;
    char buf[128];
    for (int d = 0; d < 100; ++d) {
        std::snprintf(buf, sizeof buf, "%02x:%02x.0 0200: 8086:%04x\n", d / 32, d % 32, 0x1000 + d);
        s += buf;
        for (int line = 0; line < 16; ++line) {
            std::snprintf(buf, sizeof buf, "%02x:", line * 16);
            s += buf;
            for (int b = 0; b < 16; ++b) {
                const int at = line * 16 + b;
                int v = (at * 7 + d) & 0xFF;
                if (at == 0) v = 0x86;
                if (at == 1) v = 0x80;
                if (at == 2) v = (0x1000 + d) & 0xFF;
                if (at == 3) v = (0x1000 + d) >> 8;
                if (at == 0x0E) v = 0;  // a normal header
                std::snprintf(buf, sizeof buf, " %02x", v);
                s += buf;
            }
            s += "\n";
        }
        s += "\n";
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int pairs = std::max(15, runs);
    const fs::path dir = fs::temp_directory_path() / ("bench-slotscan-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sim");
    fs::create_directories(dir / "real");
    std::ofstream(dir / "sim" / pcidrv::kSimulatedBusFileName) << HundredDeviceBus();
    StartupDirectory = dir.string();
    TheErrorLog = std::make_unique<qelerrorlog>("/dev/null");  // the report's log lines cost what they cost
    auto table = std::make_unique<PciDeviceTable>();

    // Simulated bus.
    uint64_t transfers = 0;
    pcidrv::DriverSetup sim;
    sim.startupFolder = (dir / "sim").string();
    sim.allowSysfs = false;
    windriver::SetWinDriverDeviceFactory([&]() -> std::unique_ptr<windriver::WinDriverDevice> {
        auto d = pcidrv::OpenPciDriver(sim);
        if (!d) return nullptr;
        return std::make_unique<CountingDevice>(std::move(d), transfers);
    });
    SniffAndReport(*table);  // warm-up, and the transfer count of one sniff
    const uint64_t perSniff = transfers;
    int plx = 0, eepromRead = 0;
    for (int d = 0; d < table->count; ++d) {
        plx += table->records[d].hasEeprom;
        eepromRead += table->records[d].eepromState == EepromReadState::Read;
    }
    const Stats simStats = Measure(runs, [&] { SniffAndReport(*table); });
    std::printf("simulated bus: %d devices, %d PLX (%d EEPROMs read), %llu byte transfers per sniff\n", table->count,
                plx, eepromRead, static_cast<unsigned long long>(perSniff));
    std::printf("  sniff + report: median %.2f ms, best %.2f ms over %d runs (goal < 50 ms)\n", simStats.median,
                simStats.best, runs);
    CloseWinDriverDevice(WinDriverHandle, 1);

    // This machine's bus.
    const fs::path sysfs = pcidrv::kDefaultSysfsRoot;
    windriver::UseWinDriverBus((dir / "real").string(), sysfs.string());
    if (!fs::exists(sysfs) || OpenWinDriverDevice() == windriver::kInvalidWinDriverHandle) {
        std::printf("real bus: not readable here, skipped\n");
    } else {
        SniffAndReport(*table);
        const Stats sniff = Measure(runs, [&] { SniffAndReport(*table); });
        size_t bytes = 0;
        const Stats bare = Measure(runs, [&] { bytes = BareSysfsRead(sysfs); });
        std::printf("real bus: %d devices (%zu config bytes readable)\n", table->count, bytes);
        std::printf("  sniff + report: median %.3f ms, best %.3f ms\n", sniff.median, sniff.best);
        std::printf("  bare sysfs read (config 256 bytes, resource, irq): median %.3f ms, best %.3f ms\n", bare.median,
                    bare.best);
        std::printf("  ratio (median): %.2f (goal <= 2)\n", sniff.median / bare.median);
        CloseWinDriverDevice(WinDriverHandle, 1);

        // The whole program, process start included, for scale.
        const std::string folder = (dir / "real").string();
        const Stats program = Measure(std::min(runs, 10), [&] {
            if (RunReportProgram(folder) != 0) std::printf("  slotscan-report failed\n");
        });
        std::printf("  slotscan-report process (start to exit): median %.2f ms\n", program.median);
        ComparePairs("real bus", {SLOTSCAN_REPORT_PATH}, {"lspci", "-n", "-xxx"}, folder, pairs);
    }
    fs::create_directories(dir / "dump");
    const std::string dump = HundredDeviceDump();
    std::ofstream(dir / "dump" / "lspci.txt") << dump;
    std::ofstream(dir / "dump" / pcidrv::kSimulatedBusFileName) << "[lspci]\n" << dump;
    ComparePairs("simulated bus of 100 devices", {SLOTSCAN_REPORT_PATH},
                 {"lspci", "-n", "-xxx", "-F", (dir / "dump" / "lspci.txt").string()}, (dir / "dump").string(), pairs);
    TheErrorLog->CloseFile();
    TheErrorLog.reset();
    fs::remove_all(dir);
    return 0;
}
