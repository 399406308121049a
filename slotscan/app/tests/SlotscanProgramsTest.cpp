// The real programs end to end: slotscan-report on the simulated bus and on this
// machine's bus, Slotscan closed by SIGTERM, a second Slotscan refused.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <thread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "SimBusFixture.h"

namespace fs = std::filesystem;

namespace {

const std::string Bin = SUITE_BIN_DIR;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "slotscan_programs_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
        (void)app;
        dir = fs::temp_directory_path() / ("slotscan-e2e-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.string()));  // our own instance lock
        env.insert("SUITE_AUTO_DIALOGS", "1");
        env.insert("SUITE_DIALOG_LOG", QString::fromStdString((dir / "dialogs.txt").string()));
    }
    void TearDown() override { fs::remove_all(dir); }

    void Start(QProcess& p, const std::string& program, const QStringList& args = {}) {
        p.setWorkingDirectory(QString::fromStdString(dir.string()));
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(Bin + "/" + program), args);
        ASSERT_TRUE(p.waitForStarted(20000)) << program;
    }
    ProgramRun RunReport(const QStringList& args = {}) {
        QProcess p;
        Start(p, "slotscan-report", args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
    bool WaitForLog(const std::string& text, int ms = 30000) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (ReadFile(dir / "Slotscan_1430.Log").find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    fs::path dir;
    QProcessEnvironment env;
};

TEST_F(ProgramsTest, ReportOnSimulatedBus) {
    WriteSimBus(dir);
    const ProgramRun r = RunReport();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("PCI Sniff Results.  Found 8 PCI Devices on the Bus\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(SimBusEepromFirstLine), std::string::npos);
    EXPECT_NE(r.out.find(SimBusWalkFirstLine), std::string::npos);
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
    std::ofstream(dir / SimBusFileName) << "[03:00.0]\nplx = 9056\nbar1 = io zzzz 100\n";
    const ProgramRun r = RunReport();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("no PCI bus could be read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is malformed, line 3"), std::string::npos) << r.err;
}

TEST_F(ProgramsTest, ReportOptions) {
    EXPECT_EQ(RunReport({"--help"}).exitCode, 0);
    EXPECT_NE(RunReport({"--version"}).out.find("2.1430"), std::string::npos);
    const ProgramRun bad = RunReport({"--bogus"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown option --bogus"), std::string::npos);
}

// Whatever this machine's bus holds: the devices the kernel lists, in its order,
// with their IDs; no PLX card here can show EEPROM words read through a refused driver.
TEST_F(ProgramsTest, ReportOnThisMachinesBus) {
    const fs::path sysfs = "/sys/bus/pci/devices";
    std::vector<std::string> expected;  // "VVVV DDDD BB SS F" as the report prints them
    if (fs::exists(sysfs)) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(sysfs)) names.insert(e.path().filename());
        for (const std::string& n : names) {
            if (n.rfind("0000:", 0) != 0) continue;  // the records carry no domain
            auto hex = [&](const char* file) {
                std::string v = ReadFile(sysfs / n / file);
                v = v.substr(v.find('x') + 1, 4);
                std::transform(v.begin(), v.end(), v.begin(), ::toupper);
                return v;
            };
            char loc[32];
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
    const std::regex device(
        R"(Vendor ID : ([0-9A-F]{4})     Device ID : ([0-9A-F]{4}).*\n     Location     Bus : ([0-9A-F]{4})     Slot : ([0-9A-F]{4})     Function : ([0-9A-F]{4}))");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), device); it != std::sregex_iterator(); ++it)
        listed.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() + " " +
                         (*it)[5].str());
    EXPECT_EQ(listed, expected) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("Found " + std::to_string(expected.size()) + " PCI Devices"), std::string::npos);
    // Registering a device the kernel owns is refused: every device shows a failure block.
    size_t failed = 0;
    for (size_t at = r.out.find("This Device Failed"); at != std::string::npos; at = r.out.find("This Device Failed", at + 1))
        ++failed;
    EXPECT_EQ(failed, expected.size());
    std::cout << "Real bus: " << expected.size() << " devices; first: " << expected.front() << "\n";
}

TEST_F(ProgramsTest, SlotscanClosesOnSigtermAndRefusesSecondInstance) {
    WriteSimBus(dir);
    QProcess first;
    Start(first, "Slotscan");
    ASSERT_TRUE(WaitForLog("WINDRIVER Version 14.30")) << ReadFile(dir / "Slotscan_1430.Log");

    QProcess second;
    Start(second, "Slotscan");
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_NE(second.exitCode(), 0);
    const std::string boxes = ReadFile(dir / "dialogs.txt");
    EXPECT_NE(boxes.find("RUN FAIL"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("ALREADY HAVE THE PROGRAM RUNNING.  KILL IT FIRST!"), std::string::npos);
    EXPECT_EQ(first.state(), QProcess::Running);  // the first is not disturbed

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const std::string log = ReadFile(dir / "Slotscan_1430.Log");
    EXPECT_NE(log.find("PROGRAM END"), std::string::npos) << log.substr(log.size() > 600 ? log.size() - 600 : 0);
    EXPECT_EQ(log.find("PROGRAM START", log.find("PROGRAM START") + 1), std::string::npos)
        << "the second instance must not touch the first one's log";
}

}  // namespace
