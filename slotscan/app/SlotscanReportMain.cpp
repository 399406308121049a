// slotscan-report: the sniffer's bus sniff without a window, for a remote shell or a
// script. The bus is chosen from the current folder exactly as the sniffer does.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "inhouse/QelWinSpeakerUnit.h"
#include "pcidrv/PciBus.h"
#include "platform/Files.h"
#include "slotscan/PciIdNames.h"
#include "slotscan/SniffJson.h"
#include "slotscan/SnifferUnit.h"
#include "windriver/WinDriverAccess.h"
#include "windriver/WinDriverPciBus.h"

namespace {

using slotscan::kDefaultPciIdsPath;
using slotscan::kPciTableCapacity;
using slotscan::PciIdNames;

// Printed on its own for --help, and after the message on any argument error.
const char* const kUsage = "Usage: slotscan-report [--crlf] [--verbose] [--names[=FILE]] [--json] [--eeprom]\n"
                           "Sniffs the PCI bus and prints the sniff report on standard output.\n"
                           "The bus is the simulated one when the current folder holds its description\n"
                           "file, else this machine's bus. Exit status 0 on success, 1 when no bus could\n"
                           "be read or the output could not be written, 2 on a usage error.\n"
                           "  --crlf         keep the report's CR LF line ends\n"
                           "  --verbose      copy the driver's log lines to standard error\n"
                           "  --names[=FILE] add vendor and device names from the PCI ID list\n"
                           "                 (default /usr/share/misc/pci.ids)\n"
                           "  --json         print the sniff as one JSON document\n"
                           "  --eeprom       on this machine's bus, read the serial EEPROM of PLX 9056/9080\n"
                           "                 bridges no kernel driver holds (root only). This WRITES to\n"
                           "                 each such card during the sniff: some 5,000 byte writes to\n"
                           "                 byte 0x6F of its control register, driving only the EEPROM\n"
                           "                 lines (clock, select, data; 9056 data-input enable); reload\n"
                           "                 and reset bits always 0, lines left low at the end. Cards held\n"
                           "                 in reset are left alone; one read per card at a time (a second\n"
                           "                 waits 10 s, then reports the card busy). See slotscan-report(1).\n";

// Drops the CR of each CR LF pair and keeps a lone CR: "a\r\r\nb" becomes "a\r\nb".
std::string WithLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Everything on standard output, flushed and checked: a lost report is a failure.
bool WriteOut(const std::string& text) {
    // A short write, a failed flush or the stream's error flag each make the write fail; the
    // message then shows strerror(errno) as it stands at that point.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    if (written && flushed && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "slotscan-report: standard output could not be written: %s\n", std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool crlf = false, verbose = false, json = false, eeprom = false, names = false;
    std::string idsPath = kDefaultPciIdsPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --help and --version end the run as soon as they are met, so later arguments are not
        // checked.
        if (arg == "--help" || arg == "-h") return WriteOut(kUsage) ? 0 : 1;
        if (arg == "--version") return WriteOut("slotscan-report 2.1430\n") ? 0 : 1;
        if (arg == "--crlf")
            crlf = true;
        else if (arg == "--verbose")
            verbose = true;
        else if (arg == "--json")
            json = true;
        else if (arg == "--eeprom")
            eeprom = true;
        else if (arg == "--names")
            names = true;
        else if (arg.rfind("--names=", 0) == 0 && arg.size() > 8) {
            names = true;
            idsPath = arg.substr(8);
        } else {
            // A word without a leading dash, or a lone "-", is reported as an unexpected argument
            // rather than an unknown option.
            const bool option = arg.size() > 1 && arg[0] == '-';
            std::fprintf(stderr, "slotscan-report: %s %s\n%s", option ? "unknown option" : "unexpected argument",
                         argv[i], kUsage);
            return 2;
        }
    }

    // The library's log lines (driver version, bus choice, description errors) are kept
    // in memory rather than in a log file, which would empty the window program's log.
    std::vector<std::string> lines;
    // The simulated-bus check further down is given this folder through DriverSetup, so the bus is
    // chosen from where the program was started.
    StartupDirectory = platform::CurrentDirectory();
    // The log's file is /dev/null and every line reaches this callback instead: it is kept for the
    // failure message, and copied to standard error at once under --verbose.
    TheErrorLog = std::make_unique<qelerrorlog>("/dev/null", [&lines, verbose](const std::string& line) {
        lines.push_back(line);
        if (verbose) std::fputs(line.c_str(), stderr);
    });

    PciIdNames idNames;
    // The list is loaded only under --names; a failed load leaves the names out, but the sniff
    // still runs.
    const bool haveNames = names && idNames.Load(idsPath);
    if (names && !haveNames)
        std::fprintf(stderr, "slotscan-report: no PCI ID list at %s: names left out\n", idsPath.c_str());

    // Both settings are made before OpenWinDriverDevice below, which opens the device this factory
    // describes.
    windriver::SetWinDriverDeviceFactory(windriver::EmulatedPciDriverFactory());
    windriver::SetWinDriverReadsPlxEeprom(eeprom);
    int status = 0;
    // On failure, the first line says whether a simulated bus description exists here; the held
    // log lines then give the reason, unless --verbose has already printed them.
    if (OpenWinDriverDevice() == windriver::kInvalidWinDriverHandle) {
        pcidrv::DriverSetup here;
        here.startupFolder = StartupDirectory;
        std::fputs(pcidrv::SimulatedBusFilePresent(here)
                       ? "slotscan-report: the simulated bus description here could not be used (reason below)\n"
                       : "slotscan-report: no PCI bus could be read (no simulated bus description here and no "
                         "readable PCI bus on this machine)\n",
                   stderr);
        if (!verbose)
            for (const std::string& line : lines) std::fputs(line.c_str(), stderr);
        status = 1;
    } else {
        auto table = std::make_unique<PciDeviceTable>();
        GetPciCardInfo(kPciTableCapacity, *table);
        // Null when names were not asked for or could not be loaded, so neither formatter adds
        // name fields.
        const PciIdNames* shown = haveNames ? &idNames : nullptr;
        std::string out;
        if (json) {
            out = slotscan::FormatSniffJson(*table, shown);
        } else {
            // The report does not end with a line break, so one CR LF is appended before the line
            // ends are converted.
            const std::string report = FormatSniffReport(*table, shown) + "\r\n";
            out = crlf ? report : WithLf(report);
        }
        // A failed write only sets the status; the device is still closed afterwards.
        if (!WriteOut(out)) status = 1;
        CloseWinDriverDevice(WinDriverHandle, 1);
    }
    // The log is closed and released on both paths before main returns.
    TheErrorLog->CloseFile();
    TheErrorLog.reset();
    return status;
}
