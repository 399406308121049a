// What the screen shows is what the cards run, on a real X display with openbox: the
// titles name simulated cards (and only then), a main title with a setup name is whole,
// a setup the card refuses stays "Not Loaded" (and is logged), Rt60P's Save sends and
// only then clears the card window's mark.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "desktop/AtSpiReader.h"
#include "desktop/XDesktop.h"
#include "testsupport/Consoles.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Console {
    const char* name;
    const char* program;
    const char* library;
    const char* log;
    const char* positions;
    const char* configuration;
    const char* cardTitle;  // the first card window's caption starts with it
};

const Console kRt61{"Rt61P",
                    "Rt61P",
                    testsupport::kRt61Files.library,
                    testsupport::kRt61Files.log,
                    testsupport::kRt61Files.positions,
                    testsupport::kRt61Files.configuration,
                    "RT61 Card 1"};
const Console kRt60{"Rt60P",
                    "Rt60P",
                    testsupport::kRt60Files.library,
                    testsupport::kRt60Files.log,
                    testsupport::kRt60Files.positions,
                    testsupport::kRt60Files.configuration,
                    "RT60P Card 1"};
const Console kConsoles[] = {kRt61, kRt60};

void PrintTo(const Console& c, std::ostream* os) { *os << c.name; }

// A console in a fresh start-up folder with card 1's window open at start; `unnamed`: the
// library variant that simulates without saying so, as a maker's library would look.
desktop::ProgramSpec Spec(const Console& c, bool unnamed) {
    const std::string library = unnamed ? std::string(SUITE_BIN_DIR) + "/variants/unnamed/" + c.library : c.library;
    return {c.program, {library}};
}

void Prepare(desktop::Program& p, const Console& c, const std::string& configuration = {}) {
    fs::create_directories(p.File("SYSTEM/ERLOGS"));
    testsupport::WriteFile(p.File(c.positions), "[Card Position Area CardNum_0]\r\nCard 1_WasVisible=YES\r\n"
                                                "Card 1_left=400\r\nCard 1_top=100\r\n");
    if (!configuration.empty()) testsupport::WriteFile(p.File(c.configuration), configuration);
}

std::string Log(desktop::Program& p, const Console& c) { return testsupport::ReadFile(p.File(c.log)); }

// Waits until the window's title satisfies `wanted`; the last title seen.
std::string WaitForTitle(const desktop::XDesktop& desk, const desktop::Window& w,
                         const std::function<bool(const std::string&)>& wanted) {
    std::string title;
    for (int i = 0; i < 50; ++i) {
        if (auto now = desk.Describe(w.id)) title = now->title;
        if (wanted(title)) break;
        std::this_thread::sleep_for(100ms);
    }
    return title;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ModelView : public ::testing::TestWithParam<Console> {
protected:
    void StartDesktop(int dpi = 96) {
        desk_ = std::make_unique<desktop::XDesktop>(1280, 1024, dpi);
        ASSERT_TRUE(desk_->Ready()) << desk_->Problem();
    }
    void Shot(const std::string& name) {
        fs::create_directories(desktop::ArtifactFolder());
        desk_->Screenshot(desktop::ArtifactFolder() / name);
    }
    void TearDown() override {
        if (HasFailure() && desk_ && desk_->Ready()) Shot("screen.png");
    }
    std::unique_ptr<desktop::XDesktop> desk_;
};

}  // namespace

// The substitute library says it simulates: the main title ends with "  SIMULATED CARDS",
// the card window's caption says "SIMULATED" and the log names the library. The same
// library without its simulator export is taken for hardware: none of it.
TEST_P(ModelView, SimulatedCardsAreNamedOnlyWhenTheLibrarySaysSo) {
    const Console& c = GetParam();
    StartDesktop();
    for (const bool unnamed : {false, true}) {
        SCOPED_TRACE(unnamed ? "library without the export" : "substitute library");
        desktop::Program p(Spec(c, unnamed));
        Prepare(p, c);
        ASSERT_TRUE(p.Start(desk_.get())) << p.Process().Error();
        const auto main = desk_->WaitForWindow(p.Pid(), "Ver ");
        const auto card = desk_->WaitForWindow(p.Pid(), c.cardTitle);
        ASSERT_TRUE(main && card);
        const std::string title = WaitForTitle(*desk_, *main, [](const std::string& t) { return !t.empty(); });
        const std::string caption = WaitForTitle(*desk_, *card, [](const std::string& t) { return !t.empty(); });
        const std::string log = Log(p, c);
        if (unnamed) {
            EXPECT_EQ(title.find("SIMULAT"), std::string::npos) << title;
            EXPECT_EQ(caption.find("SIMULATED"), std::string::npos) << caption;
            EXPECT_EQ(log.find("SIMULATES"), std::string::npos);
            EXPECT_NE(log.find(std::string(c.library) + " loaded"), std::string::npos) << log;
        } else {
            EXPECT_TRUE(EndsWith(title, "  SIMULATED CARDS")) << title;
            EXPECT_NE(caption.find("SIMULATED"), std::string::npos) << caption;
            EXPECT_NE(log.find(std::string(c.library) + " loaded: "), std::string::npos) << log;
            EXPECT_NE(log.find("it SIMULATES the cards"), std::string::npos) << log;
        }
        ASSERT_TRUE(p.Terminate());
    }
}

// With a 14-character setup name the main window is as wide as its title needs, at 96 dpi
// and at 1.5 times the scale; the client area keeps its 30 pixels below the menu. The
// screenshots are in the artifact folder (looked at when this was written).
TEST_P(ModelView, TheMainTitleWithALongSetupNameIsWhole) {
    const Console& c = GetParam();
    StartDesktop();
    for (const char* scale : {"1", "1.5"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        desktop::Program p(Spec(c, false));
        const std::string setup = p.File("FOURTEENCHARS1.SET").string();
        testsupport::WriteFile(setup, "[CommonArea]\r\n");
        Prepare(p, c, "[CommonArea]\r\nLastSetupFile=" + setup + "\r\n");
        ASSERT_TRUE(p.Start(desk_.get(), {{"QT_SCALE_FACTOR", scale}})) << p.Process().Error();
        const auto main = desk_->WaitForWindow(p.Pid(), "FOURTEENCHARS1");
        ASSERT_TRUE(main);
        std::this_thread::sleep_for(1s);  // painted
        const auto now = desk_->Describe(main->id);
        ASSERT_TRUE(now);
        EXPECT_TRUE(EndsWith(now->title, "FOURTEENCHARS1  SIMULATED CARDS")) << now->title;
        const double factor = std::stod(scale);
        EXPECT_GT(now->client.width, 310 * factor) << "the design width would cut the title";
        Shot(std::string(c.name) + "-title-scale-" + scale + ".png");
        ASSERT_TRUE(p.Terminate());
    }
}

namespace {

// Pixels of the "Not Loaded" labels' deep red in a window's client area of a screenshot.
int NotLoadedPixels(const fs::path& png, const desktop::Rect& area) {
    QImage image(QString::fromStdString(png.string()));
    int n = 0;
    for (int y = area.y; y < area.y + area.height && y < image.height(); ++y)
        for (int x = area.x; x < area.x + area.width && x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xC00000) ++n;
    return n;
}

}  // namespace

// Rt61P: the configuration sets channel 1 to 30 Mbps with a BIOL input code, beyond the
// card's limit. The card refuses it at start-up: one log line with code 255 names card,
// channel and result, and the setup page keeps its red "Not Loaded" mark.
TEST(ModelViewRt61, ASetupTheCardRefusesStaysNotLoadedAndIsLogged) {
    desktop::XDesktop desk;
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    desktop::Program p(Spec(kRt61, false));
    Prepare(p, kRt61, "[CommonArea]\r\n[BITSYNC_0_0]\r\nBitrate=30000000\r\nPcmInputCode=15\r\n");
    ASSERT_TRUE(p.Start(&desk)) << p.Process().Error();
    const auto card = desk.WaitForWindow(p.Pid(), kRt61.cardTitle);
    ASSERT_TRUE(card);
    std::string log;
    for (int i = 0; i < 50 && log.find("NOT LOADED") == std::string::npos; ++i) {
        std::this_thread::sleep_for(100ms);
        log = Log(p, kRt61);
    }
    const auto at = log.find("RT61 Card 1 Channel 1 setup NOT LOADED: the card library returned 0");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(log.rfind('\n', at) + 1, 8), "000255  ");
    EXPECT_EQ(log.find("Channel 2 setup NOT LOADED"), std::string::npos) << "channel 2's setup was taken";
    std::this_thread::sleep_for(1s);
    const fs::path shot = desktop::ArtifactFolder() / "rt61-refused.png";
    fs::create_directories(shot.parent_path());
    ASSERT_TRUE(desk.Screenshot(shot));
    const auto now = desk.Describe(card->id);
    ASSERT_TRUE(now);
    // Channel 1's panel is the top half of the setup page: its mark shows there only.
    desktop::Rect top = now->client, bottom = now->client;
    top.height = bottom.height = now->client.height / 2;
    bottom.y += top.height;
    EXPECT_GT(NotLoadedPixels(shot, top), 50);
    EXPECT_EQ(NotLoadedPixels(shot, bottom), 0);
    ASSERT_TRUE(p.Terminate());
}

// Rt60P: a bit rate of 0 is refused by the card: the window keeps "*" and "Not Loaded".
// Then an edit made on the card window is sent by File > Save, and the mark goes.
TEST(ModelViewRt60, ARefusedSetupKeepsTheMarkAndSaveSendsThenClearsIt) {
    desktop::XDesktop desk;
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    desktop::Program p(Spec(kRt60, false));
    const std::string setup = p.File("MINE.RT60P").string();
    testsupport::WriteFile(setup, "[CommonArea]\r\n");
    Prepare(p, kRt60, "[CommonArea]\r\nLastSetupFile=" + setup + "\r\n[BITSYNC_0]\r\nBitRate=0\r\n");
    ASSERT_TRUE(p.Start(&desk)) << p.Process().Error();
    const auto main = desk.WaitForWindow(p.Pid(), "Ver ");
    const auto card = desk.WaitForWindow(p.Pid(), kRt60.cardTitle);
    ASSERT_TRUE(main && card);
    std::string caption = WaitForTitle(desk, *card, [](const std::string& t) { return t.rfind("*", 0) == 0; });
    EXPECT_EQ(caption.rfind("*RT60P Card 1", 0), 0u) << caption;
    EXPECT_NE(Log(p, kRt60).find("RT60P Card 1 setup NOT LOADED: the card library returned 5"), std::string::npos);

    // A valid rate, typed into the prompt of the bit-rate label (row 0 of the bitsync
    // panel, below the status strip and the tab bar), then Save.
    bool prompted = false;
    for (int y : {39 + 22 + 22 + 8, 39 + 26 + 22 + 8, 39 + 30 + 22 + 8}) {
        desk.Click(*card, 160, y);
        std::this_thread::sleep_for(700ms);
        for (const auto& w : desk.WindowsOf(p.Pid(), 1, 0s))
            if (w.id != main->id && w.id != card->id) {
                desk.Run("xdotool", {"key", "--window", w.id, "ctrl+a"});
                desk.Run("xdotool", {"type", "--window", w.id, "1000000"});
                desk.Run("xdotool", {"key", "--window", w.id, "Return"});
                prompted = true;
            }
        if (prompted) break;
    }
    ASSERT_TRUE(prompted) << "no bit-rate prompt came";
    std::this_thread::sleep_for(500ms);
    caption = WaitForTitle(desk, *card, [](const std::string& t) { return t.rfind("*", 0) == 0; });
    ASSERT_EQ(caption.rfind("*", 0), 0u) << "an edit marks the window: " << caption;
    desk.Click(*main, 16, 8);  // File
    std::this_thread::sleep_for(400ms);
    desk.Run("xdotool", {"key", "Down", "Return"});  // Save
    caption = WaitForTitle(desk, *card, [](const std::string& t) { return !t.empty() && t[0] != '*'; });
    EXPECT_EQ(caption.rfind("RT60P Card 1", 0), 0u) << caption;
    EXPECT_NE(testsupport::ReadFile(setup).find("BitRate=1000000"), std::string::npos);
    ASSERT_TRUE(p.Terminate());
}

namespace {

bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& t : texts)
        if (!t.empty()) all += "[" + t + "] ";
    return all;
}

// The card window's texts, read again until `wanted` holds (the panels follow the model
// at their next refresh pass) or 5 s have passed.
std::vector<std::string> ReadUntil(const desktop::AtSpiReader& reader, const std::string& title,
                                   const std::function<bool(const std::vector<std::string>&)>& wanted) {
    std::vector<std::string> texts;
    for (int i = 0; i < 25; ++i) {
        texts = reader.Texts(title);
        if (wanted(texts)) break;
        std::this_thread::sleep_for(200ms);
    }
    return texts;
}

}  // namespace

// File > Recall with the card window open: the panels on show read the recalled values
// (read from the widgets through the accessibility bus, as a screen reader does).
TEST_P(ModelView, RecallWithTheCardWindowOpenShowsTheRecalledSetup) {
    const Console& c = GetParam();
    const bool rt61 = std::string(c.name) == "Rt61P";
    StartDesktop();
    desktop::AtSpiReader reader(*desk_);
    ASSERT_TRUE(reader.Ready()) << reader.Problem();
    desktop::Program p(Spec(c, false));
    Prepare(p, c);
    const std::string recalled = p.File(rt61 ? "RECALLED.RT61" : "RECALLED.RT60P").string();
    testsupport::WriteFile(recalled, rt61 ? "[BITSYNC_0_0]\r\nBitrate=4321\r\n[IRIG_0]\r\nSourceFormat=IRIG A\r\n"
                                          : "[BITSYNC_0]\r\nBitRate=2500000\r\n[IRIG_0]\r\nSourceFormat=IRIG A\r\n");
    ASSERT_TRUE(p.Start(desk_.get(), reader.Environment())) << p.Process().Error();
    const auto main = desk_->WaitForWindow(p.Pid(), "Ver ");
    const auto card = desk_->WaitForWindow(p.Pid(), c.cardTitle);
    ASSERT_TRUE(main && card);
    std::this_thread::sleep_for(1500ms);
    if (rt61) {
        for (int i = 0; i < 3; ++i) desk_->Key(*card, "ctrl+Tab");  // the "Irig" page
    }
    const auto before = ReadUntil(reader, c.cardTitle, [](const auto& t) { return Has(t, "IRIG B"); });
    ASSERT_TRUE(Has(before, "IRIG B")) << Joined(before);

    desk_->Click(*main, 16, 8);  // File > Recall
    std::this_thread::sleep_for(400ms);
    desk_->Run("xdotool", {"key", "Down", "Down", "Down", "Return"});
    std::optional<desktop::Window> dialog;
    for (int i = 0; i < 50 && !dialog; ++i) {
        for (const auto& w : desk_->WindowsOf(p.Pid(), 1, 0s))
            if (w.id != main->id && w.id != card->id) dialog = w;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(dialog) << "no file dialog";
    std::this_thread::sleep_for(500ms);
    desk_->Run("xdotool", {"type", "--window", dialog->id, recalled});
    desk_->Key(*dialog, "Return");

    auto after = ReadUntil(reader, c.cardTitle, [](const auto& t) { return Has(t, "IRIG A"); });
    EXPECT_TRUE(Has(after, "IRIG A")) << Joined(after);
    EXPECT_FALSE(Has(after, "IRIG B")) << Joined(after);
    if (rt61) {
        for (int i = 0; i < 2; ++i) desk_->Key(*card, "ctrl+Tab");  // past "History" to "Setup"
        after = ReadUntil(reader, c.cardTitle, [](const auto& t) { return Has(t, "4.32 kBps"); });
        EXPECT_EQ(desktop::ValueAfter(after, "Bit Rate"), "4.32 kBps") << Joined(after);
        EXPECT_FALSE(Has(after, "Not Loaded")) << "the card took the recalled setups: " << Joined(after);
    } else {
        // The IRIG and bitsync panels follow the model on passes of their own; wait for the
        // bitsync's as well.
        after = ReadUntil(reader, c.cardTitle, [](const auto& t) { return Has(t, "2.5 Mbps"); });
        EXPECT_TRUE(Has(after, "2.5 Mbps")) << Joined(after);
        EXPECT_FALSE(Has(after, "Not Loaded")) << Joined(after);
    }
    Shot(std::string(c.name) + "-recalled.png");
    ASSERT_TRUE(p.Terminate());
}

INSTANTIATE_TEST_SUITE_P(Consoles, ModelView, ::testing::ValuesIn(kConsoles),
                         [](const auto& param) { return std::string(param.param.name); });
