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

#include "QelWinSpeakerUnit.h"
#include "SnifferUnit.h"
#include "PciDriver.h"
#include "WinDriverAccess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the byte transfers on their way to the emulated driver.
class CountingDevice : public WinDriverDevice {
public:
    explicit CountingDevice(std::unique_ptr<WinDriverDevice> inner, uint64_t& transfers)
        : inner_(std::move(inner)), transfers_(transfers) {}
    std::uint32_t Control(std::uint32_t code, void* record, std::uint32_t size) override {
        if (code == WinDriverCodeTransfer) ++transfers_;
        return inner_->Control(code, record, size);
    }

private:
    std::unique_ptr<WinDriverDevice> inner_;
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
    GetPciCardInfo(PciTableCapacity, table);
    const std::string report = FormatSniffReport(table);
    LogSniffReport(table);
    if (report.empty()) std::abort();
}

// What a program with no sniffer would do: list the devices and read each config file.
size_t BareSysfsRead(const fs::path& root) {
    size_t bytes = 0;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    char buf[4096];
    for (const std::string& n : names) {
        std::ifstream in(root / n / "config", std::ios::binary);
        in.read(buf, sizeof buf);
        bytes += static_cast<size_t>(in.gcount());
    }
    return bytes;
}

// slotscan-report in `folder`, output discarded; its exit status.
int RunReportProgram(const std::string& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execl(SLOTSCAN_REPORT_PATH, "slotscan-report", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const fs::path dir = fs::temp_directory_path() / ("bench-slotscan-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sim");
    fs::create_directories(dir / "real");
    std::ofstream(dir / "sim" / pcidrv::SimulatedBusFileName) << HundredDeviceBus();
    StartupDirectory = dir.string();
    TheErrorLog = std::make_unique<qelerrorlog>("/dev/null");  // the report's log lines cost what they cost
    auto table = std::make_unique<PciDeviceTable>();

    // Simulated bus.
    uint64_t transfers = 0;
    pcidrv::DriverSetup sim;
    sim.startupFolder = (dir / "sim").string();
    sim.allowSysfs = false;
    SetWinDriverDeviceFactory([&]() -> std::unique_ptr<WinDriverDevice> {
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
    const fs::path sysfs = pcidrv::DefaultSysfsRoot;
    UseWinDriverBus((dir / "real").string(), sysfs.string());
    if (!fs::exists(sysfs) || OpenWinDriverDevice() == InvalidWinDriverHandle) {
        std::printf("real bus: not readable here, skipped\n");
    } else {
        SniffAndReport(*table);
        const Stats sniff = Measure(runs, [&] { SniffAndReport(*table); });
        size_t bytes = 0;
        const Stats bare = Measure(runs, [&] { bytes = BareSysfsRead(sysfs); });
        std::printf("real bus: %d devices (%zu config bytes readable)\n", table->count, bytes);
        std::printf("  sniff + report: median %.3f ms, best %.3f ms\n", sniff.median, sniff.best);
        std::printf("  bare sysfs config read: median %.3f ms, best %.3f ms\n", bare.median, bare.best);
        std::printf("  ratio (median): %.2f (goal <= 2)\n", sniff.median / bare.median);
        CloseWinDriverDevice(WinDriverHandle, 1);

        // The whole program, process start included, for scale.
        const std::string folder = (dir / "real").string();
        const Stats program = Measure(std::min(runs, 10), [&] {
            if (RunReportProgram(folder) != 0) std::printf("  slotscan-report failed\n");
        });
        std::printf("  slotscan-report process (start to exit): median %.2f ms\n", program.median);
    }
    TheErrorLog->CloseFile();
    TheErrorLog.reset();
    fs::remove_all(dir);
    return 0;
}
