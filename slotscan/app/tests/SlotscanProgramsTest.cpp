// The real programs end to end: slotscan-report on the simulated bus and on this
// machine's bus, Slotscan closed by SIGTERM, a second Slotscan refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "SimBusFixture.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Files.h"

namespace fs = std::filesystem;

namespace {

using slotscan::kSimBusEepromFirstLine;
using slotscan::kSimBusFileName;
using slotscan::kSimBusWalkFirstLine;
using slotscan::WriteSimBus;

// Directory of the built programs, fixed at build time through SUITE_BIN_DIR. Start prefixes every
// program name with it.
const std::string kBin = SUITE_BIN_DIR;

using Arguments = std::vector<std::string>;
using testsupport::ReadFile;

// Joins arguments with single spaces for failure messages; an empty list gives an empty string.
std::string Joined(const Arguments& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

// exitCode stays -1 when the child did not exit normally or did not end within the wait.
struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own temporary folder named after the test. Programs started by
        // different tests therefore never share files, logs or the instance lock.
        temp.emplace(std::string("slotscan-e2e-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        dir = temp->Path();
    }

    void Start(testsupport::ChildProcess& p, const std::string& program, const Arguments& args = {}) {
        testsupport::ChildOptions options;
        options.program = kBin + "/" + program;
        options.arguments = args;
        options.folder = dir;
        // Qt runs offscreen, so no display is needed. The two dialog variables are what
        // SlotscanClosesOnSigtermAndRefusesSecondInstance relies on when it reads the refusal back
        // from dialogs.txt.
        options.setEnvironment = {{"QT_QPA_PLATFORM", "offscreen"},
                                  {"XDG_RUNTIME_DIR", dir.string()},  // our own instance lock
                                  {"SUITE_AUTO_DIALOGS", "1"},
                                  {"SUITE_DIALOG_LOG", (dir / "dialogs.txt").string()}};
        // An ASSERT inside a void helper only returns from Start. The calling test keeps running,
        // so a failed start also shows up later through Wait.
        ASSERT_TRUE(p.Start(options)) << program << ": " << p.Error();
    }
    // `outFile`: standard output goes there instead (e.g. /dev/full).
    ProgramRun RunReport(const Arguments& args = {}, const std::string& outFile = {}) {
        testsupport::ChildProcess p;
        if (outFile.empty()) {
            Start(p, "slotscan-report", args);
        } else {
            // The wrapper program takes the output file first, then the report's path, then the
            // report's own arguments, so the report's standard output goes to that file.
            Arguments redirected{outFile, kBin + "/slotscan-report"};
            redirected.insert(redirected.end(), args.begin(), args.end());
            Start(p, "test_support_stdout_to", redirected);
        }
        // Waits at most 120 s. A timeout fails the test, but a run is still returned, with exit
        // code -1 and whatever output was collected.
        const std::optional<testsupport::ChildEnd> end = p.Wait(std::chrono::seconds(120));
        EXPECT_TRUE(end);
        return {end && end->exited ? end->code : -1, p.Stdout(), p.Stderr()};
    }
    // Polls the window program's log every 50 ms. Only sleep time is counted toward ms, so slow
    // reads make the real wait longer.
    bool WaitForLog(const std::string& text, int ms = 30000) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (ReadFile(dir / "Slotscan_1430.Log").find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Built in SetUp, where the test's name is known; dir is its path and the working folder of
    // every started program.
    std::optional<testsupport::TempFolder> temp;
    fs::path dir;
};

// The simulated bus holds 8 devices. Besides the report's text, the test checks that the report
// never creates the window program's log.
TEST_F(ProgramsTest, ReportOnSimulatedBus) {
    WriteSimBus(dir);
    const ProgramRun r = RunReport();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Near the top: the devices are invented.
    EXPECT_EQ(r.out.rfind("\nSIMULATED BUS: these devices come from SimulatedPciBus.txt, not from this machine's PCI "
                          "bus\n",
                          0),
              0u)
        << r.out.substr(0, 200);
    EXPECT_NE(r.out.find("PCI Sniff Results.  Found 8 PCI Devices on the Bus\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kSimBusEepromFirstLine), std::string::npos);
    EXPECT_NE(r.out.find(kSimBusWalkFirstLine), std::string::npos);
    // By default the text uses bare newlines; the second run checks that --crlf brings back CR LF
    // pairs.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    // The card checks the description asks for.
    EXPECT_NE(r.out.find("This Device Failed:  A memory space is not active or correct (probably in dos mode)"),
              std::string::npos);
    EXPECT_NE(r.out.find("This Device Failed:  Failed locking the device..should have been shared but not on open"),
              std::string::npos);
    EXPECT_EQ(r.out.find("????????"), std::string::npos);  // every register was readable
    EXPECT_FALSE(fs::exists(dir / "Slotscan_1430.Log"));   // never empties the window program's log

    const ProgramRun crlf = RunReport({"--crlf"});
    EXPECT_NE(crlf.out.find("\r\n"), std::string::npos);
}

TEST_F(ProgramsTest, ReportWithoutAnyBusFailsWithMessage) {
    struct Case {
        const char* description;
        const char* reason;
    };
    // Each description is unusable: an I/O address that is not hex, an empty file, and a file with
    // only a comment. Every one must exit with 1, print nothing on standard output, and name its
    // reason after a fixed first line on standard error.
    const Case cases[] = {
        {"[03:00.0]\nplx = 9056\nbar1 = io zzzz 100\n", "is malformed, line 3"},
        {"", "describes no device: driver not loaded"},  // not an empty report with exit 0
        {"# nothing here yet\n", "describes no device: driver not loaded"},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(dir / kSimBusFileName, c.description);
        const ProgramRun r = RunReport();
        EXPECT_EQ(r.exitCode, 1) << c.reason;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // The first line tells the truth: a description is here, it just could not be used.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "slotscan-report: the simulated bus description here could not be used (reason below)")
            << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

TEST_F(ProgramsTest, ReportOptions) {
    WriteSimBus(dir);
    struct Case {
        Arguments args;
        std::string outFile;
        int exitCode;
        const char* err;  // the start of standard error
    };
    // Bad arguments exit with 2. /dev/full makes every write fail, so even --help and --json must
    // exit with 1 once their output is lost.
    const Case cases[] = {
        {{"--help"}, {}, 0, ""},
        {{"--bogus"}, {}, 2, "slotscan-report: unknown option --bogus\n"},
        {{"stray"}, {}, 2, "slotscan-report: unexpected argument stray\n"},
        // Output that was lost is no success, whatever was asked for.
        {{}, "/dev/full", 1, "slotscan-report: standard output could not be written"},
        {{"--help"}, "/dev/full", 1, "slotscan-report: standard output could not be written"},
        {{"--json"}, "/dev/full", 1, "slotscan-report: standard output could not be written"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = RunReport(c.args, c.outFile);
        EXPECT_EQ(r.exitCode, c.exitCode) << Joined(c.args) << " > " << c.outFile;
        // rfind(c.err, 0) == 0 checks that standard error starts with the expected text. The empty
        // expectation for --help therefore accepts any error output.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    EXPECT_NE(RunReport({"--version"}).out.find("2.1430"), std::string::npos);
}

TEST_F(ProgramsTest, ReportNamesFromThePciIdList) {
    WriteSimBus(dir);
    // The list has vendor 10b5 with devices 9056 and 9080, one subsystem line under 9056, and a
    // class section. The checks require that only vendor and device lines supply names.
    testsupport::WriteFile(dir / "pci.ids",
                           "# a list\n10b5  PLX Technology, Inc.\n\t9056  PCI9056 Bridge\n"
                           "\t\t10b5 9056  a subsystem\n\t9080  PCI9080 Bridge\nC 06  Bridge\n\t80  Other\n");
    const ProgramRun named = RunReport({"--names=" + (dir / "pci.ids").string()});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_NE(named.out.find("     Names        Vendor : PLX Technology, Inc.     Device : PCI9056 Bridge\n"),
              std::string::npos);
    EXPECT_NE(named.out.find("Device : PCI9080 Bridge"), std::string::npos);
    EXPECT_EQ(named.out.find("Device : a subsystem"), std::string::npos);
    EXPECT_EQ(named.out.find("Vendor : Bridge"), std::string::npos) << "the class list names no vendor";

    // No list: one line of note, and the report as without --names.
    const ProgramRun missing = RunReport({"--names=" + (dir / "none.ids").string()});
    EXPECT_EQ(missing.exitCode, 0);
    // A missing list gives exactly one newline-terminated note on standard error. Apart from that
    // note, the output must equal that of a run without --names.
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_NE(missing.err.find("no PCI ID list at"), std::string::npos);
    EXPECT_EQ(missing.out, RunReport().out);
}

// The JSON document of the simulated bus and of this machine's bus against the schema in
// the docs, checked by an independent validator.
TEST_F(ProgramsTest, ReportJsonFollowsItsSchema) {
    const std::string schema = std::string(SLOTSCAN_APP_DIR) + "/slotscan-report.schema.json";
    // Writes the document to report.json and runs python3 with jsonschema. The schema itself is
    // checked first, then the document against it. Returns the validator's exit status, or -1 if
    // it did not end, together with its standard error.
    auto validate = [&](const std::string& document) {
        const fs::path file = dir / "report.json";
        testsupport::WriteFile(file, document);
        testsupport::ChildProcess v;
        testsupport::ChildOptions options;
        options.program = "/usr/bin/python3";
        options.arguments = {
            "-c",
            "import json, sys, jsonschema\n"
            "schema = json.load(open(sys.argv[1]))\n"
            "jsonschema.Draft202012Validator.check_schema(schema)\n"
            "jsonschema.validate(json.load(open(sys.argv[2])), schema, cls=jsonschema.Draft202012Validator)\n",
            schema, file.string()};
        EXPECT_TRUE(v.Start(options)) << v.Error();
        const std::optional<testsupport::ChildEnd> end = v.Wait(std::chrono::seconds(60));
        EXPECT_TRUE(end);
        return std::make_pair(end ? end->Status() : -1, v.Stderr());
    };
    WriteSimBus(dir);
    const ProgramRun sim = RunReport({"--json"});
    ASSERT_EQ(sim.exitCode, 0) << sim.err;
    const auto [simCode, simErr] = validate(sim.out);
    EXPECT_EQ(simCode, 0) << simErr;
    EXPECT_NE(sim.out.find("\"liveBus\": false"), std::string::npos);
    EXPECT_NE(sim.out.find("\"words\""), std::string::npos) << "the PLX cards' EEPROM words";
    EXPECT_NE(sim.out.find("\"code\": 7"), std::string::npos) << "a card check failure";
    // The validator itself must refuse what breaks the schema.
    std::string broken = sim.out;
    // The 13 replaced characters are the quote, vendorId, the quote, the colon, the space and the
    // opening quote. They are put back with an x added, so the first vendor ID becomes a string
    // the schema must reject. A passing validator would then be proving nothing.
    broken.replace(broken.find("\"vendorId\": \""), 13, "\"vendorId\": \"x");
    EXPECT_NE(validate(broken).first, 0);

    // Without the description file the report reads this machine's bus. Exit code 1 there means no
    // readable bus, and the rest is skipped.
    fs::remove(dir / kSimBusFileName);
    const ProgramRun live = RunReport({"--json"});
    if (live.exitCode == 1) GTEST_SKIP() << "no readable PCI bus here: " << live.err;
    ASSERT_EQ(live.exitCode, 0) << live.err;
    const auto [liveCode, liveErr] = validate(live.out);
    EXPECT_EQ(liveCode, 0) << liveErr;
    EXPECT_NE(live.out.find("\"liveBus\": true"), std::string::npos);
}

// Whatever this machine's bus holds: the devices the kernel lists, in its order,
// with their IDs; no PLX card here can show EEPROM words read through a refused driver.
TEST_F(ProgramsTest, ReportOnThisMachinesBus) {
    const fs::path sysfs = "/sys/bus/pci/devices";
    std::vector<std::string> expected;  // "VVVV DDDD BB SS F" as the report prints them
    if (fs::exists(sysfs)) {
        std::set<std::string> names;
        // std::set sorts the directory names, so expected ends up in address order, which the test
        // takes as the report's order.
        for (const auto& e : fs::directory_iterator(sysfs)) names.insert(e.path().filename());
        for (const std::string& n : names) {
            if (n.rfind("0000:", 0) != 0) continue;  // the records carry no domain
            auto hex = [&](const char* file) {
                std::string v = ReadFile(sysfs / n / file);
                // The sysfs vendor and device files start with "0x". The four characters after the
                // x are kept and uppercased, for example 0x8086 gives 8086.
                v = v.substr(v.find('x') + 1, 4);
                std::transform(v.begin(), v.end(), v.begin(), ::toupper);
                return v;
            };
            char loc[32];
            // A name like 0000:03:1f.2 gives bus "03", slot "1f" and function '2'. These are
            // padded into "0003 001f 0002" and uppercased below to "0003 001F 0002", the
            // four-digit form the report prints.
            std::snprintf(loc, sizeof loc, "00%s 00%s 000%c", n.substr(5, 2).c_str(), n.substr(8, 2).c_str(), n[11]);
            std::string l = loc;
            std::transform(l.begin(), l.end(), l.begin(), ::toupper);
            expected.push_back(hex("vendor") + " " + hex("device") + " " + l);
        }
    }
    const ProgramRun r = RunReport();
    if (expected.empty()) {
        // No devices visible: either no readable bus or an empty one, never a crash.
        EXPECT_TRUE((r.exitCode == 1 && !r.err.empty()) ||
                    (r.exitCode == 0 && r.out.find("No PCI Devices to Log.") != std::string::npos))
            << r.exitCode << r.err;
        return;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> listed;
    // Each match spans the ID line and the location line that follows it. It captures vendor,
    // device, bus, slot and function in report order.
    const std::regex device(
        R"(Vendor ID : ([0-9A-F]{4})     Device ID : ([0-9A-F]{4}).*\n     Location     Bus : ([0-9A-F]{4})     Slot : ([0-9A-F]{4})     Function : ([0-9A-F]{4}))");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), device); it != std::sregex_iterator(); ++it)
        listed.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() + " " +
                         (*it)[5].str());
    // The table holds 100 devices; a larger machine's others are named in the left-out list.
    const size_t held = std::min<size_t>(expected.size(), 100);
    EXPECT_EQ(listed, std::vector<std::string>(expected.begin(), expected.begin() + static_cast<long>(held)))
        << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("Found " + std::to_string(held) + " PCI Devices"), std::string::npos);
    // Devices past the table's 100 are searched for in the left-out list, up to the 256th expected
    // device. For example, with 130 devices, entries 100 to 129 must each appear.
    for (size_t i = held; i < std::min<size_t>(expected.size(), 256); ++i) {
        const std::string& e = expected[i];  // "VVVV DDDD BBBB SSSS FFFF"
        EXPECT_NE(r.out.find("Vendor ID : " + e.substr(0, 4) + "     Device ID : " + e.substr(5, 4) + "     Bus : " +
                             e.substr(10, 4) + "     Slot : " + e.substr(15, 4) + "     Function : " + e.substr(20, 4)),
                  std::string::npos)
            << "left out: " << e;
    }
    // Registering a device the kernel owns is refused by design: one plain line per
    // device, never a device failure.
    auto count = [&](const std::string& text) {
        size_t n = 0;
        // Counts occurrences, overlapping ones included, by restarting each search one character
        // after the last match.
        for (size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("This Device Failed"), 0u);
    // Exactly one not-registered line per held device, so every device was tried and every one was
    // refused the same way.
    EXPECT_EQ(count("  not registered: register access is off on a live bus\n"), held);
    std::cout << "Real bus: " << expected.size() << " devices; first: " << expected.front() << "\n";
}

// The second Slotscan shares the folder, and so the instance lock, with the first. It must exit
// nonzero with a logged dialog, while the first keeps running until SIGTERM makes it exit with 0
// and write its end banner.
TEST_F(ProgramsTest, SlotscanClosesOnSigtermAndRefusesSecondInstance) {
    WriteSimBus(dir);
    testsupport::ChildProcess first;
    Start(first, "Slotscan");
    ASSERT_TRUE(WaitForLog("WINDRIVER Version 14.30")) << ReadFile(dir / "Slotscan_1430.Log");

    testsupport::ChildProcess second;
    Start(second, "Slotscan");
    const std::optional<testsupport::ChildEnd> secondEnd = second.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(secondEnd);
    EXPECT_NE(secondEnd->Status(), 0);
    const std::string boxes = ReadFile(dir / "dialogs.txt");
    EXPECT_NE(boxes.find("RUN FAIL"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!"), std::string::npos);
    EXPECT_TRUE(first.Running());  // the first is not disturbed

    first.Signal(SIGTERM);
    const std::optional<testsupport::ChildEnd> firstEnd = first.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(firstEnd);
    EXPECT_TRUE(firstEnd->exited);
    EXPECT_EQ(firstEnd->code, 0);
    const std::string log = ReadFile(dir / "Slotscan_1430.Log");
    EXPECT_NE(log.find("PROGRAM END"), std::string::npos) << log.substr(log.size() > 600 ? log.size() - 600 : 0);
    // Looks for a second PROGRAM START after the first one. Finding one would mean the refused
    // instance wrote into the log.
    EXPECT_EQ(log.find("PROGRAM START", log.find("PROGRAM START") + 1), std::string::npos)
        << "the second instance must not touch the first one's log";
}

TEST_F(ProgramsTest, SlotscanEndsCleanlyOnASigtermThatComesAsItsLogStarts) {
    // The log starts while the window is still being built, before its close is wired: a
    // signal then must wait for the close, not end the program with no end banner.
    WriteSimBus(dir);
    testsupport::ChildProcess sniffer;
    Start(sniffer, "Slotscan");
    const fs::path logFile = dir / "Slotscan_1430.Log";
    // Polls every millisecond, so the signal arrives as soon as possible after the log file
    // appears.
    for (int waited = 0; waited < 30000 && !fs::exists(logFile); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(fs::exists(logFile));
    sniffer.Signal(SIGTERM);
    const std::optional<testsupport::ChildEnd> end = sniffer.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(end);
    // If exited is false, the signal itself ended the process instead of leading to a normal
    // close.
    EXPECT_TRUE(end->exited) << "ended by a signal";
    EXPECT_EQ(end->code, 0);
    EXPECT_NE(ReadFile(logFile).find("PROGRAM END"), std::string::npos) << ReadFile(logFile);
}

}  // namespace
