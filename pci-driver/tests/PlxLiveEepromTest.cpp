// The opt-in EEPROM read of a PLX bridge on the live bus, against a fake sysfs tree whose
// resource files are plain files: every byte that reaches offset 0x6F is recorded, as
// strace would show it on a real card.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "DriverTestSupport.h"
#include "pcidrv/PlxRegisterAccess.h"
#include "windriver/PlxControlByte.h"

using namespace drivertest;
namespace fs = std::filesystem;
namespace ctl = plxcontrol;

namespace {

// The card FakeTree builds as "0000:03:00.0"; it is the only one the tests register.
const pcidrv::Location kPlx56{3, 0, 0};  // the 9056 (or a 9054 when asked)
// WriteControl addresses the control byte at this I/O base plus ctl::kOffset.
constexpr std::uint64_t kPlx56Io = 0xE000;

// Forwards reads and writes to the real sysfs window and appends every written byte to a per-card
// vector in FakeTree. It also fails the test when a write targets any offset but the control byte.
class RecordingAccess final : public pcidrv::PlxRegisterAccess {
public:
    RecordingAccess(std::unique_ptr<pcidrv::PlxRegisterAccess> inner, std::vector<std::uint8_t>* written)
        : inner_(std::move(inner)), written_(written) {}
    bool ReadByte(std::uint32_t offset, std::uint8_t& value) override { return inner_->ReadByte(offset, value); }
    bool WriteByte(std::uint32_t offset, std::uint8_t value) override {
        EXPECT_EQ(offset, ctl::kOffset) << "only the control byte is written";
        // The byte is recorded before the inner write, so it shows up even if that write fails.
        written_->push_back(value);
        return inner_->WriteByte(offset, value);
    }

private:
    std::unique_ptr<pcidrv::PlxRegisterAccess> inner_;
    // Non-owning pointer into FakeTree::written; the tree is declared before the driver in each
    // test, so the entry outlives the driver.
    std::vector<std::uint8_t>* written_;
};

// The synthetic bus with plain `resource1` files holding each PLX card's register window.
struct FakeTree {
    TempFolder folder{"plx-live"};
    // Declared after `folder`, which it is built from, so member order matters here.
    fs::path devices = folder.Path() / "devices";
    // Keyed by card folder name; operator[] in the openRegisters hook creates an entry the first
    // time a card opens.
    std::map<std::string, std::vector<std::uint8_t>> written;  // by card
    // Every card whose window the driver tried to open, in order, including attempts that failed.
    std::vector<std::string> opened;

    // Copies the fixture tree, then overwrites both PLX cards' resource1 with a 256-byte window.
    // For a chip other than 0x9056, it also patches configuration byte 2, the low byte of the PCI
    // device id, so the scan reports the chip asked for. For example, 0x9054 writes 0x54 there and
    // leaves byte 3 as copied.
    FakeTree(std::uint8_t control56, std::uint16_t device56 = 0x9056, std::uint8_t control80 = 0) {
        fs::copy(SUITE_FIXTURES_DIR "/pci-synthetic/devices", devices, fs::copy_options::recursive);
        Window("0000:03:00.0", device56, control56);
        Window("0000:03:01.0", 0x9080, control80);
        if (device56 != 0x9056) {
            std::string config = ReadFile(Card56() / "config");
            config[2] = static_cast<char>(device56 & 0xFF);
            testsupport::WriteFile(Card56() / "config", config);
        }
    }
    fs::path Card56() const { return devices / "0000:03:00.0"; }
    // Reads the file itself, so the result is what the driver really left after closing.
    std::uint8_t ControlByte56() const { return static_cast<std::uint8_t>(ReadFile(Card56() / "resource1")[0x6F]); }

    // Bytes 0x70..0x73 hold the vendor and device ids little-endian; device 0x9056 gives B5 10 56
    // 90. Only the device's low byte is used, and byte 0x73 is always 0x90.
    void Window(const std::string& card, std::uint16_t device, std::uint8_t control) {
        std::string bytes(256, '\0');
        bytes[0x6F] = static_cast<char>(control);
        bytes[0x70] = static_cast<char>(0xB5);
        bytes[0x71] = 0x10;
        bytes[0x72] = static_cast<char>(device & 0xFF);
        bytes[0x73] = static_cast<char>(0x90);
        testsupport::WriteFile(devices / card / "resource1", bytes);
    }

    // Points the driver at the fake tree and turns off the simulated bus so no description file is
    // looked for. It turns EEPROM reading on, claims privilege, and sets the 150 ms busy wait that
    // OneReaderPerCard measures.
    pcidrv::DriverSetup Setup(CapturedLog& log) {
        pcidrv::DriverSetup setup;
        setup.sysfsRoot = devices.string();
        setup.allowSimulated = false;
        setup.log = log.Sink();
        setup.readPlxEeprom = true;
        setup.privileged = [] { return true; };
        setup.eepromBusyWait = std::chrono::milliseconds(150);
        // Takes the card name from the resource file's parent folder and records the attempt
        // before opening. On failure it returns nullptr with `why` as OpenSysfsRegisterWindow set
        // it; on success it wraps the window in RecordingAccess.
        setup.openRegisters = [this](const std::string& file, bool memory, std::uint64_t start, std::uint64_t size,
                                     std::string& why) -> std::unique_ptr<pcidrv::PlxRegisterAccess> {
            const std::string card = fs::path(file).parent_path().filename().string();
            opened.push_back(card);
            auto real = pcidrv::OpenSysfsRegisterWindow(file, memory, start, size, why);
            if (!real) return nullptr;
            return std::make_unique<RecordingAccess>(std::move(real), &written[card]);
        };
        return setup;
    }
};

std::uint32_t RegisterAt(windriver::WinDriverDevice& driver, const pcidrv::Location& at,
                         windriver::WinDriverCardRegistration& r) {
    // Cleared first so no handle from an earlier registration is sent along.
    r = {};
    r.card = CardInfo(driver, at);
    return Register(driver, r);
}

std::uint32_t WriteControl(windriver::WinDriverDevice& driver, std::uint8_t value) {
    return Transfer(driver, windriver::kWinDriverWriteIoByte, kPlx56Io + ctl::kOffset, &value, 1);
}

}  // namespace

// Every byte written carries the reader's EEPROM lines and nothing of the chip-wide bits;
// the end leaves the lines low instead of writing the saved byte back.
TEST(PlxLiveEeprom, WritesNeverRaiseReloadOrResetAndTheEndLeavesOnlyTheLinesLow) {
    // `saved` is the control byte the card holds beforehand. `left` is the byte expected both as
    // the final write and in the file afterwards.
    struct Case {
        const char* what;
        std::uint16_t device;
        std::uint8_t saved, left;
    };
    const Case cases[] = {
        {"9056, reload bit reads 1", 0x9056, 0x30, 0x00},
        {"9056, data-input enable on", 0x9056, 0x92, 0x80},
        {"9080, local-init status and reload bit", 0x9080, 0xB3, 0x80},
    };
    // What a reader asks for, including requests that carry the dangerous bits.
    const std::uint8_t requests[] = {0x00, 0x02, 0x06, 0x07, 0x06, 0x82, 0x83, 0x82, 0xFF, 0x7F, 0x60, 0x20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree and driver per case keep one case's writes out of the next.
        FakeTree tree(c.saved, c.device);
        CapturedLog log;
        auto driver = pcidrv::OpenPciDriver(tree.Setup(log));
        ASSERT_TRUE(driver);
        // The first Scan starts a run; the later Scan ends the EEPROM read and triggers the
        // closing write.
        Scan(*driver);
        windriver::WinDriverCardRegistration r;
        ASSERT_EQ(RegisterAt(*driver, kPlx56, r), windriver::kWinDriverStatusSuccess) << r.description;
        for (std::uint8_t request : requests)
            ASSERT_EQ(WriteControl(*driver, request), windriver::kWinDriverStatusSuccess);
        Scan(*driver);  // a new scan ends the read

        const std::vector<std::uint8_t>& written = tree.written["0000:03:00.0"];
        // One write per request plus the single closing write made when the read ends.
        ASSERT_EQ(written.size(), std::size(requests) + 1);
        // These are the bits each write must copy from its request. For instance, request 0xFF on
        // a 9056 must carry 0x87 in these bits while its chip-wide and read-only bits are cleared.
        const std::uint8_t driven = c.device == 0x9056 ? 0x87 : 0x07;
        for (std::size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(i);
            // This check covers the closing byte as well.
            EXPECT_EQ(written[i] & (ctl::kChipActions | ctl::kReadOnlyBits), 0)
                << "reload and reset are 0 in every write, the read-only bits too";
            if (i < std::size(requests)) {
                EXPECT_EQ(written[i] & driven, requests[i] & driven);
            }
            // On the 9080, bit 0x80 follows the saved byte rather than the request: saved 0xB3
            // keeps 0x80 set in every write, and the closing byte is 0x80.
            if (c.device == 0x9080) {
                EXPECT_EQ(written[i] & 0x80, c.saved & 0x80) << "the 9080's status bit as found";
            }
        }
        // For saved 0x30 the end writes 0x00, not 0x30: the saved byte is never written back.
        EXPECT_EQ(written.back(), c.left);
        EXPECT_EQ(tree.ControlByte56(), c.left);
        // operator[] creates an empty entry if none exists, so empty means 03:01.0's window was
        // never written.
        EXPECT_TRUE(tree.written["0000:03:01.0"].empty()) << "the card beside it was never granted";
    }
}

TEST(PlxLiveEeprom, CardHeldInResetOrUnknownChipIsNeverTouched) {
    struct Case {
        const char* what;
        std::uint16_t device;
        std::uint8_t saved;
        const char* reason;
        bool opened;
    };
    // `opened` is true where the window is opened to read the control byte before the refusal. For
    // the 9054, no window is opened at all.
    const Case cases[] = {
        {"held in reset", 0x9056, 0x40, "held in reset", true},
        {"held in reset, reload bit too", 0x9056, 0x70, "held in reset", true},
        {"9054: a chip this reader does not know", 0x9054, 0x00, "register access is off on a live bus", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree tree(c.saved, c.device);
        CapturedLog log;
        auto driver = pcidrv::OpenPciDriver(tree.Setup(log));
        ASSERT_TRUE(driver);
        Scan(*driver);
        windriver::WinDriverCardRegistration r;
        // The refusal comes back as InsufficientResources, with the reason in r.description; a
        // later transfer is refused the same way.
        EXPECT_EQ(RegisterAt(*driver, kPlx56, r), windriver::kWinDriverStatusInsufficientResources);
        EXPECT_NE(std::string(r.description).find(c.reason), std::string::npos) << r.description;
        EXPECT_EQ(WriteControl(*driver, 0x02), windriver::kWinDriverStatusInsufficientResources);
        Scan(*driver);
        // The driver is destroyed before the checks, so any write it makes on closing would
        // already be in the file.
        driver.reset();
        EXPECT_EQ(tree.opened.empty(), !c.opened);
        EXPECT_TRUE(tree.written["0000:03:00.0"].empty());
        EXPECT_EQ(tree.ControlByte56(), c.saved);
    }
}

// Two readers of one card: the second waits its bounded time, then says the card is busy;
// once the first is done the card is free again.
TEST(PlxLiveEeprom, OneReaderPerCard) {
    // Both drivers share one tree, so they contend for the same card.
    FakeTree tree(0x00);
    CapturedLog log;
    auto first = pcidrv::OpenPciDriver(tree.Setup(log));
    auto second = pcidrv::OpenPciDriver(tree.Setup(log));
    ASSERT_TRUE(first && second);
    Scan(*first);
    Scan(*second);
    windriver::WinDriverCardRegistration r1, r2;
    ASSERT_EQ(RegisterAt(*first, kPlx56, r1), windriver::kWinDriverStatusSuccess);
    ASSERT_EQ(WriteControl(*first, 0x02), windriver::kWinDriverStatusSuccess);

    const auto started = std::chrono::steady_clock::now();
    // The second registration must block for at least eepromBusyWait (150 ms in Setup) before it
    // gives up.
    EXPECT_EQ(RegisterAt(*second, kPlx56, r2), windriver::kWinDriverStatusInsufficientResources);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150)) << "it waited";
    EXPECT_NE(std::string(r2.description).find("busy"), std::string::npos) << r2.description;
    EXPECT_EQ(WriteControl(*second, 0x00), windriver::kWinDriverStatusInsufficientResources);

    // Ending the first driver's read frees the card, so the second registration then succeeds.
    Scan(*first);  // the first read ends
    EXPECT_EQ(RegisterAt(*second, kPlx56, r2), windriver::kWinDriverStatusSuccess) << r2.description;
    // 0x02 is the first reader's request and 0x00 its closing byte (saved 0x00). The second
    // reader's successful registration adds nothing.
    EXPECT_EQ(tree.written["0000:03:00.0"], (std::vector<std::uint8_t>{0x02, 0x00}))
        << "the second reader wrote nothing while the first held the card";
}

// Checks that the consent hook is asked once per run, with every PLX card named, only when a card
// is first registered. A "no" fails every registration and opens no window.
TEST(PlxLiveEeprom, OperatorIsAskedOnceNamingTheCardsAndNoMeansUntouched) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        FakeTree tree(0x00);
        CapturedLog log;
        pcidrv::DriverSetup setup = tree.Setup(log);
        std::vector<std::vector<std::string>> asked;
        setup.eepromConsent = [&](const std::vector<std::string>& cards) {
            asked.push_back(cards);
            return answer;
        };
        auto driver = pcidrv::OpenPciDriver(setup);
        ASSERT_TRUE(driver);
        Scan(*driver);
        windriver::WinDriverCardRegistration r;
        EXPECT_TRUE(asked.empty()) << "not before a card is to be read";
        const std::uint32_t expected =
            answer ? windriver::kWinDriverStatusSuccess : windriver::kWinDriverStatusInsufficientResources;
        EXPECT_EQ(RegisterAt(*driver, kPlx56, r), expected);
        // The second card in the same run does not ask again; `asked` keeps a single entry.
        EXPECT_EQ(RegisterAt(*driver, {3, 1, 0}, r), expected);
        if (!answer) {
            EXPECT_STREQ(r.description, "EEPROM reading declined by the operator");
        }
        EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"0000:03:00.0", "0000:03:01.0"}}));
        // With consent, one window per registered card is opened; without it, none.
        EXPECT_EQ(tree.opened.size(), answer ? 2u : 0u);
        // A new Scan starts a new run, so the next registration asks again.
        Scan(*driver);  // a new run asks again
        RegisterAt(*driver, kPlx56, r);
        EXPECT_EQ(asked.size(), 2u);
    }
}

// The kernel maps a memory BAR's resource file from the page that holds the BAR.
TEST(PlxLiveEeprom, MemoryBarStartingMidPageIsReachedAtItsOffset) {
    TempFolder folder("plx-mem");
    // The page size comes from the host, so the offsets below follow it.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::string bytes(2 * page, '\0');
    const std::size_t at = page / 2;  // the BAR starts half-way into its page
    bytes[at + 0x72] = 0x56;
    // A decoy at file offset 0x72: reading from the file's start instead of the BAR's offset gives
    // 0x11, not 0x56.
    bytes[0x72] = 0x11;
    const fs::path file = folder / "resource0";
    ASSERT_TRUE(testsupport::WriteFile(file, bytes));
    std::string why;
    // The BAR starts `at` bytes into its page. With 4096-byte pages, at = 2048, so the window's
    // byte 0x72 must come from file offset 2048 + 0x72 = 2162.
    auto window = pcidrv::OpenSysfsRegisterWindow(file.string(), true, 0xFEBFE000 + at, 0x100, why);
    ASSERT_TRUE(window) << why;
    std::uint8_t chip = 0;
    ASSERT_TRUE(window->ReadByte(0x72, chip));
    EXPECT_EQ(chip, 0x56);
    ASSERT_TRUE(window->WriteByte(0x6F, 0x02));
    // Closing the window first ensures the write is in the file before it is read back.
    window.reset();
    const std::string after = ReadFile(file);
    EXPECT_EQ(after[at + 0x6F], 0x02);
    EXPECT_EQ(after[0x6F], 0) << "page 0 of the file is not the BAR";
}
