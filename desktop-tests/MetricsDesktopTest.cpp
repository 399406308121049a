// A station as it is monitored: a console on the simulator writes its metrics file, the
// node exporter's textfile collector serves it and a Prometheus server scrapes it every
// second (Debian's own binaries, on loopback ports picked here). Prometheus answers 1 for
// the channel's lock before the simulator's lock drop and 0 during it, and promtool
// accepts the file.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <thread>

#include "desktop/XDesktop.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Consoles.h"
#include "testsupport/Files.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Console {
    const char* name;
    desktop::ProgramSpec spec;
    const char* simulatorIni;
    std::string simulator;  // the lock drops 20 s after the open call, for 12 s
    const char* positions;
    const char* config;
    std::string setup;            // a setup that locks: the rt61 simulator needs its test source
    std::string present, absent;  // a series the file holds, and one of a channel the card lacks
};

void PrintTo(const Console& c, std::ostream* os) { *os << c.name; }

const Console kConsoles[] = {
    {"Rt61P", desktop::ConsoleSpec(testsupport::kRt61Files), testsupport::kRt61Files.simulatorIni,
     "[Simulator]\r\nCards=2\r\nSeed=7\r\n[Card1]\r\nSecondPresent=0\r\n[Faults]\r\nLockDropAfterMs=20000\r\n"
     "LockDropForMs=12000\r\n",
     testsupport::kRt61Files.positions, testsupport::kRt61Files.configuration,
     "[BITSYNC_0_0]\r\nInputSelect=3\r\nBitRate=1000000\r\n",
     "telemetry_channel_lock_state{program=\"Rt61P\",card=\"2\",channel=\"1\"}", "card=\"2\",channel=\"2\""},
    {"Rt60P", desktop::ConsoleSpec(testsupport::kRt60Files), testsupport::kRt60Files.simulatorIni,
     "[Simulator]\r\nCards=1\r\nSeed=7\r\nLockDropAfterMs=20000\r\nLockDropForMs=12000\r\n",
     testsupport::kRt60Files.positions, testsupport::kRt60Files.configuration, "",
     "telemetry_channel_lock_state{program=\"Rt60P\",card=\"1\",channel=\"1\"}", "channel=\"2\""},
};

// A loopback port free at the time of asking.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

testsupport::ChildEnd RunTool(testsupport::ChildProcess& tool, const std::vector<std::string>& arguments) {
    testsupport::ChildOptions options;
    options.program = "/usr/bin/promtool";
    options.arguments = arguments;
    if (!tool.Start(options)) return {};
    auto end = tool.Wait(20s);
    return end ? *end : tool.Kill();
}

// The lock of card 1 channel 1 as Prometheus answers it now; nothing while it has none.
std::optional<int> QueryLock(const std::string& server, const char* program) {
    testsupport::ChildProcess tool;
    const std::string expr =
        std::string("telemetry_channel_locked{program=\"") + program + "\",card=\"1\",channel=\"1\"}";
    if (RunTool(tool, {"query", "instant", server, expr}).Status() != 0) return std::nullopt;
    const std::string out = tool.Stdout();
    const std::size_t arrow = out.find("=> ");
    if (arrow == std::string::npos) return std::nullopt;
    return out.compare(arrow + 3, 1, "1") == 0 ? 1 : out.compare(arrow + 3, 1, "0") == 0 ? 0 : -1;
}

class StationMetrics : public ::testing::TestWithParam<Console> {};

}  // namespace

TEST_P(StationMetrics, PrometheusSeesTheLockDrop) {
    const Console& c = GetParam();
    desktop::XDesktop desk;
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    desktop::Program p(c.spec);
    const fs::path textfiles = p.File("textfile");
    fs::create_directories(textfiles);
    fs::permissions(textfiles, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    const fs::path metricsFile = textfiles / (std::string(c.name) + ".prom");

    // The node exporter with nothing but the textfile collector, and Prometheus scraping it.
    const int exporterPort = FreePort(), serverPort = FreePort();
    ASSERT_GT(exporterPort, 0);
    ASSERT_GT(serverPort, 0);
    testsupport::ChildProcess exporter, server;
    testsupport::ChildOptions exporterOptions;
    exporterOptions.program = "/usr/bin/prometheus-node-exporter";
    exporterOptions.arguments = {"--web.listen-address=127.0.0.1:" + std::to_string(exporterPort),
                                 "--collector.disable-defaults", "--collector.textfile",
                                 "--collector.textfile.directory=" + textfiles.string()};
    ASSERT_TRUE(exporter.Start(exporterOptions)) << exporter.Error();
    const fs::path config = p.File("prometheus.yml");
    testsupport::WriteFile(config, "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                   "scrape_configs:\n  - job_name: station\n    static_configs:\n"
                                   "      - targets: ['127.0.0.1:" +
                                       std::to_string(exporterPort) + "']\n");
    testsupport::ChildOptions serverOptions;
    serverOptions.program = "/usr/bin/prometheus";
    serverOptions.arguments = {"--config.file=" + config.string(), "--storage.tsdb.path=" + p.File("tsdb").string(),
                               "--web.listen-address=127.0.0.1:" + std::to_string(serverPort)};
    serverOptions.folder = p.Folder();
    ASSERT_TRUE(server.Start(serverOptions)) << server.Error();
    const std::string serverUrl = "http://127.0.0.1:" + std::to_string(serverPort);

    std::filesystem::create_directories(p.File("SYSTEM/ERLOGS"));
    testsupport::WriteFile(p.File(c.simulatorIni), c.simulator);
    testsupport::WriteFile(p.File(c.positions), "[Card Position Area CardNum_0]\r\nCard 1_left=400\r\nCard 1_top=10\r\n"
                                                "Card 1_WasVisible=YES\r\n");
    testsupport::WriteFile(p.File(c.config), "[CommonArea]\r\nMetricsFile=" + metricsFile.string() + "\r\n" + c.setup);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(p.Start(&desk)) << p.Process().Error();

    // Locked before the drop (20 s after the start), unlocked during it (20..32 s).
    bool lockedBefore = false, unlockedDuring = false;
    std::vector<std::string> answers;
    while (std::chrono::steady_clock::now() - started < 40s && !unlockedDuring) {
        const auto lock = QueryLock(serverUrl, c.name);
        const auto at = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        answers.push_back(std::to_string(at.count()) + "s:" + (lock ? std::to_string(*lock) : "none"));
        if (lock == 1 && at < 19s) lockedBefore = true;
        if (lock == 0 && lockedBefore && at > 20s) unlockedDuring = at < 33s;
        std::this_thread::sleep_for(1s);
    }
    std::string timeline;
    for (const auto& a : answers) timeline += a + " ";
    RecordProperty("timeline", timeline);
    EXPECT_TRUE(lockedBefore) << timeline;
    EXPECT_TRUE(unlockedDuring) << timeline;

    // promtool's lint of the file the console keeps.
    testsupport::ChildProcess check;
    ASSERT_TRUE(check.Fork([&] {
        const int in = open(metricsFile.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) return 2;
        execl("/usr/bin/promtool", "promtool", "check", "metrics", static_cast<char*>(nullptr));
        return 3;
    }));
    const std::string text = testsupport::ReadFile(metricsFile);
    EXPECT_NE(text.find(c.present), std::string::npos) << text;
    EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    const auto checked = check.Wait(20s);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->Status(), 0) << check.Stdout() << check.Stderr() << testsupport::ReadFile(metricsFile);

    ASSERT_TRUE(p.Terminate());
    // A clean exit leaves the file saying so.
    EXPECT_NE(
        testsupport::ReadFile(metricsFile).find(std::string("telemetry_console_up{program=\"") + c.name + "\"} 0"),
        std::string::npos);
    if (::testing::Test::HasFailure()) p.KeepFolder();
    server.Signal(SIGTERM);
    exporter.Signal(SIGTERM);
    if (!server.Wait(20s)) server.Kill();
    if (!exporter.Wait(20s)) exporter.Kill();
}

INSTANTIATE_TEST_SUITE_P(Consoles, StationMetrics, ::testing::ValuesIn(kConsoles),
                         [](const auto& param) { return std::string(param.param.name); });
