// slotscan-report: the sniffer's bus sniff without a window, for a remote shell or a
// script. The bus is chosen from the current folder exactly as the sniffer does.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QelWinSpeakerUnit.h"
#include "SnifferUnit.h"
#include "platform/Files.h"
#include "WinDriverAccess.h"

namespace {

const char* const Usage =
    "Usage: slotscan-report [--crlf] [--verbose]\n"
    "Sniffs the PCI bus and prints the sniff report on standard output.\n"
    "The bus is the simulated one when the current folder holds its description\n"
    "file, else this machine's bus. Exit status 0 on success, 1 when no bus could\n"
    "be read, 2 on a usage error.\n"
    "  --crlf     keep the report's CR LF line ends\n"
    "  --verbose  copy the driver's log lines to standard error\n";

std::string WithLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool crlf = false;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::puts("slotscan-report 2.1430");
            return 0;
        }
        if (!std::strcmp(argv[i], "--crlf")) crlf = true;
        else if (!std::strcmp(argv[i], "--verbose")) verbose = true;
        else {
            std::fprintf(stderr, "slotscan-report: unknown option %s\n%s", argv[i], Usage);
            return 2;
        }
    }

    // The library's log lines (driver version, bus choice, description errors) are kept
    // in memory rather than in a log file, which would empty the window program's log.
    std::vector<std::string> lines;
    StartupDirectory = platform::CurrentDirectory();
    TheErrorLog = std::make_unique<qelerrorlog>("/dev/null", [&lines, verbose](const std::string& line) {
        lines.push_back(line);
        if (verbose) std::fputs(line.c_str(), stderr);
    });

    int status = 0;
    if (OpenWinDriverDevice() == InvalidWinDriverHandle) {
        std::fputs("slotscan-report: no PCI bus could be read (no simulated bus description here and no "
                   "readable PCI bus on this machine)\n",
                   stderr);
        if (!verbose)
            for (const std::string& line : lines) std::fputs(line.c_str(), stderr);
        status = 1;
    } else {
        auto table = std::make_unique<PciDeviceTable>();
        GetPciCardInfo(PciTableCapacity, *table);
        const std::string report = FormatSniffReport(*table) + "\r\n";
        std::fputs((crlf ? report : WithLf(report)).c_str(), stdout);
        std::fflush(stdout);
        CloseWinDriverDevice(WinDriverHandle, 1);
    }
    TheErrorLog->CloseFile();
    TheErrorLog.reset();
    return status;
}
