// The request layer: status texts, the once-per-process open with its log lines, the
// close rules and the call convention.
#include <gtest/gtest.h>

#include "windriver/LogCapture.h"
#include "windriver/WinDriverAccess.h"
#include "windriver/WinDriverPciBus.h"

namespace {

// Shared between the fixture and every FakeDevice it makes, so a test can count opens and requests
// after the layer has taken ownership of the device.
struct FakeState {
    int opened = 0;
    int requests = 0;
    std::uint32_t version = 1430;
};

// Counts one open per construction and answers every request with 0, filling only the version
// field of a version request.
class FakeDevice : public windriver::WinDriverDevice {
public:
    explicit FakeDevice(FakeState& state) : state_(state) { ++state_.opened; }
    std::uint32_t Control(std::uint32_t code, void* record, std::uint32_t) override {
        ++state_.requests;
        if (code == windriver::kWinDriverCodeVersion)
            static_cast<windriver::WinDriverVersionRequest*>(record)->version = state_.version;
        return 0;
    }

private:
    FakeState& state_;
};

class WinDriverAccess : public ::testing::Test {
protected:
    // Closes the process-wide handle and removes the factory, so the next test starts with no open
    // device and no driver; without this, the once-per-process open would carry one test's device
    // into the next.
    void TearDown() override {
        CloseWinDriverDevice(WinDriverHandle, 1);
        windriver::SetWinDriverDeviceFactory(nullptr);
    }
    void UseFake() {
        // The lambda captures this, so each device it makes records into this test's state.
        windriver::SetWinDriverDeviceFactory([this] { return std::make_unique<FakeDevice>(state); });
    }
    FakeState state;
};

}  // namespace

TEST(WinDriverStatusTexts, FirstMatchOrUnrecognized) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x00000000, "Success"},  // also later in the table as the bus-level success
        {0x2000000F, "Device not found"},
        {0xFFFFFFFF, "Invalid WinDriver handle"},
        {0x20000000, "Error"},
        {0x20000005, "Insufficient resources"},
        {0x20000023, "Driver not installed"},
        {0x12345678, "Unrecognized error code"},
        {0x20000002, "Unrecognized error code"},
    };
    // First match wins, so 0 reads "Success" even though 0 appears again later in the table;
    // 0x20000002 is not in the table and falls through to the default text.
    for (const auto& [code, text] : cases) EXPECT_EQ(WinDriverStatusText(code), text) << std::hex << code;
}

TEST_F(WinDriverAccess, FirstOpenLogsVersionAndHandleOnceAndKeepsTheDevice) {
    windriver::LogCapture log;
    UseFake();
    const windriver::WinDriverHandleValue handle = OpenWinDriverDevice();
    ASSERT_NE(handle, windriver::kInvalidWinDriverHandle);
    EXPECT_EQ(WinDriverHandle, handle);
    const auto lines = log.Lines();
    // Three lines in order: the version, the handle, then a separator of 55 '>' characters with
    // code 1.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::make_pair(std::string("WINDRIVER Version 14.30"), 1430));
    // The handle is written as 8 hex digits in the text and is also used as the line's code.
    EXPECT_EQ(lines[1].first, "WINDRIVER Handle " + FormatHex(static_cast<std::uint32_t>(handle), 8, true));
    EXPECT_EQ(lines[1].second, static_cast<int>(handle));
    EXPECT_EQ(lines[2], std::make_pair(std::string(55, '>'), 1));
    EXPECT_EQ(windriver::WinDriverVersionCopy().version, 1430u);

    // A second open returns the same handle without making another device or writing to the log.
    EXPECT_EQ(OpenWinDriverDevice(), handle);
    EXPECT_TRUE(QueryWinDriverVersion());
    EXPECT_EQ(state.opened, 1) << "the device is opened once per process";
    EXPECT_EQ(log.Lines().size(), 3u) << "a second open writes nothing";
}

TEST_F(WinDriverAccess, MinorVersionHasNoLeadingZero) {
    windriver::LogCapture log;
    state.version = 1203;
    UseFake();
    ASSERT_NE(OpenWinDriverDevice(), windriver::kInvalidWinDriverHandle);
    const auto* line = log.Find("WINDRIVER Version");
    ASSERT_TRUE(line);
    // 1203 splits into major 12 and minor 3, and the minor part is printed without padding.
    EXPECT_EQ(line->first, "WINDRIVER Version 12.3");
    EXPECT_EQ(line->second, 1203);
}

TEST_F(WinDriverAccess, CloseRulesAndRequestsOnClosedOrInvalidHandles) {
    UseFake();
    const windriver::WinDriverHandleValue handle = OpenWinDriverDevice();
    ASSERT_NE(handle, windriver::kInvalidWinDriverHandle);
    windriver::WinDriverVersionRequest version{};

    // Nothing closes when the flag is clear or the handle is -1 or 0, and the flag comes back
    // unchanged in those cases; the handle still reaches the device afterwards.
    EXPECT_EQ(CloseWinDriverDevice(handle, 0), 0) << "flag clear: nothing closed";
    EXPECT_EQ(CloseWinDriverDevice(windriver::kInvalidWinDriverHandle, 1), 1);
    EXPECT_EQ(CloseWinDriverDevice(0, 1), 1);
    EXPECT_EQ(WinDriverIoctl(windriver::kWinDriverCodeVersion, handle, &version, sizeof version), 0u) << "still open";

    EXPECT_EQ(CloseWinDriverDevice(handle, 1), 0);
    EXPECT_EQ(WinDriverHandle, windriver::kInvalidWinDriverHandle);
    const int before = state.requests;
    // The closed handle gets the error status and -1 gets 0xFFFFFFFF; neither request reaches the
    // fake, so the request count stays where it was.
    EXPECT_EQ(WinDriverIoctl(windriver::kWinDriverCodeVersion, handle, &version, sizeof version),
              windriver::kWinDriverStatusError)
        << "a closed handle reaches no driver: the preset comes back";
    EXPECT_EQ(
        WinDriverIoctl(windriver::kWinDriverCodeVersion, windriver::kInvalidWinDriverHandle, &version, sizeof version),
        0xFFFFFFFFu);
    EXPECT_EQ(state.requests, before);

    // Opening again gives a new handle: the old one never reaches the new device.
    const windriver::WinDriverHandleValue reopened = OpenWinDriverDevice();
    // The reopen hands out a new value, and requests on the stale handle keep getting the error
    // status.
    EXPECT_NE(reopened, handle);
    EXPECT_EQ(WinDriverIoctl(windriver::kWinDriverCodeVersion, handle, &version, sizeof version),
              windriver::kWinDriverStatusError);
}

// No factory is installed here, so the start-up open fails and the handle stays at -1.
TEST_F(WinDriverAccess, WithoutAFactoryThereIsNoDriver) {
    windriver::LogCapture log;
    EXPECT_FALSE(OpenJungoDriver());
    EXPECT_EQ(WinDriverHandle, windriver::kInvalidWinDriverHandle);
    EXPECT_TRUE(log.Find("HARDWARE DRIVER NOT LOADED.  CANNOT NOT TALK TO HARDWARE!!!!!!!!!!!!!!"));
}

TEST_F(WinDriverAccess, MissingDriverIsLoggedAtStartAndPickedUpLater) {
    windriver::LogCapture log;
    bool available = false;
    // The factory returns nullptr until available is set, so the start-up open fails; a later open
    // asks the factory again rather than remembering the failure.
    windriver::SetWinDriverDeviceFactory([&]() -> std::unique_ptr<windriver::WinDriverDevice> {
        if (!available) return nullptr;
        return std::make_unique<FakeDevice>(state);
    });
    EXPECT_FALSE(OpenJungoDriver());
    EXPECT_EQ(WinDriverHandle, windriver::kInvalidWinDriverHandle);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              std::make_pair(std::string("OpenJungoDriver says default driver is: \\\\.\\windrvr1430"), 161028));
    EXPECT_EQ(lines[1],
              std::make_pair(std::string("HARDWARE DRIVER NOT LOADED.  CANNOT NOT TALK TO HARDWARE!!!!!!!!!!!!!!"), 1));
    // An open that fails after start-up adds no log lines of its own.
    EXPECT_EQ(OpenWinDriverDevice(), windriver::kInvalidWinDriverHandle);
    EXPECT_EQ(log.Lines().size(), 2u) << "a failed open logs nothing itself";

    available = true;
    EXPECT_NE(OpenWinDriverDevice(), windriver::kInvalidWinDriverHandle);
    EXPECT_TRUE(log.Find("WINDRIVER Version 14.30"));
}

// All three opens use the same temporary start-up folder; only whether the description file
// exists, and what it says, changes the bus.
TEST_F(WinDriverAccess, EmulatedDriverChoosesTheBusFromTheStartupFolder) {
    windriver::LogCapture log;
    const testsupport::TempFolder temp("windriver-bus");
    const std::string folder = temp.Path().string();

    // No description: the real bus from the given sysfs tree.
    windriver::UseWinDriverBus(folder, SUITE_FIXTURES_DIR "/pci-vm/sys-bus-pci/devices");
    windriver::WinDriverHandleValue handle = OpenWinDriverDevice();
    ASSERT_NE(handle, windriver::kInvalidWinDriverHandle);
    auto scan = std::make_unique<windriver::WinDriverPciScanRequest>();
    *scan = {};
    EXPECT_EQ(WinDriverIoctl(windriver::kWinDriverCodePciScan, handle, scan.get(), sizeof *scan), 0u);
    EXPECT_EQ(scan->deviceCount, 6u);
    // Closing here makes the next OpenJungoDriver open afresh, so it reads the description file
    // written below.
    CloseWinDriverDevice(handle, 1);

    // A malformed description: the driver is not loaded and the log says why.
    testsupport::WriteFile(temp / pcidrv::kSimulatedBusFileName, "[00:01.0]\nid = 1234\n");
    EXPECT_FALSE(OpenJungoDriver());
    const auto* error = log.Find("is malformed, line 2");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->second, 255);

    // Fixed: the next open uses the simulated bus.
    testsupport::WriteFile(temp / pcidrv::kSimulatedBusFileName, "[00:01.0]\nid = 1234:5678\n");
    handle = OpenWinDriverDevice();
    ASSERT_NE(handle, windriver::kInvalidWinDriverHandle);
    *scan = {};
    EXPECT_EQ(WinDriverIoctl(windriver::kWinDriverCodePciScan, handle, scan.get(), sizeof *scan), 0u);
    ASSERT_EQ(scan->deviceCount, 1u);
    EXPECT_EQ(scan->ids[0].deviceId, 0x5678u);
}
