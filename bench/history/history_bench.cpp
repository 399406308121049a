// history_bench [seconds]: the History tab's cost with 4 cards x 2 channels of full 24 h
// rings, in one run, offscreen: the repaint of every chart at "24 h" against "5 min",
// and the CPU of the shown "24 h" page over `seconds` (default 600) of recording with a
// lock flapping every second against the same page on a steady lock (the paint floor:
// the recording, the page's once-a-second look and the repaints its time axis needs).
// Times are the process's CPU, so a busy machine slows both sides alike.
#include <QApplication>
#include <QPalette>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "linkhistory/HistoryPage.h"

using namespace linkhistory;

namespace {

constexpr int kCards = 4, kChannels = 2;
constexpr int64_t kT0 = 1'700'000'000'000;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// One reading per second; the lock flaps every second when `flapping`, the test runs
// with a count each second, Eb/No wanders a little.
Reading ReadingAt(int64_t second, bool flapping) {
    Reading r;
    r.lock = flapping && second % 2 ? LockState::Searching : LockState::Locked;
    r.flags = kFlagSignalAboveThreshold | kFlagQualityAboveThreshold;
    r.ebNoDb = 15.0 + (second % 17) * 0.1;
    r.agcVolts = 1.25;
    r.irigSecondsOfYear = 86400.0 * 45 + static_cast<double>(second % 86400);
    r.bertActive = true;
    r.countsRead = true;
    r.bitsCounted = 1e6 * static_cast<double>(second % 4000);
    r.errorCount = static_cast<double>(second % 4000) * (second % 300 < 30 ? 10 : 0);
    return r;
}

struct Rig {
    HistoryBook book;
    std::vector<std::unique_ptr<HistoryPage>> pages;
    int64_t second = 0;

    explicit Rig(bool flapping) {
        for (; second < 86400; ++second) Record(flapping);
        for (int card = 0; card < kCards; ++card) {
            auto page = std::make_unique<HistoryPage>(
                std::vector<const ChannelHistory*>{&book.Channel(card, 0), &book.Channel(card, 1)},
                std::vector<QString>{"Channel 1", "Channel 2"});
            QPalette p = page->palette();
            p.setColor(QPalette::Window, QColor(1, 51, 102));  // the console's blue
            page->setPalette(p);
            page->resize(640, 560);
            page->show();
            pages.push_back(std::move(page));
        }
        QApplication::processEvents();
    }
    void Record(bool flapping) {
        for (int card = 0; card < kCards; ++card)
            for (int channel = 0; channel < kChannels; ++channel)
                book.Channel(card, channel).Take(ReadingAt(second, flapping), kT0 + second * 1000);
    }
    void Span(int index) {
        for (auto& page : pages) page->SetSpanIndex(index);
        QApplication::processEvents();  // the first paint summarises the span
    }
    // CPU seconds of one repaint of all eight charts, the mean of `rounds`.
    double Repaint(int rounds) {
        const double start = CpuSeconds();
        for (int i = 0; i < rounds; ++i)
            for (auto& page : pages)
                for (int c = 0; c < kChannels; ++c) page->Chart(c)->repaint();
        return (CpuSeconds() - start) / rounds;
    }
    // CPU of `seconds` of recording with the page's once-a-second look and the repaints
    // it asks for.
    double Run(int seconds, bool flapping, int& repaints) {
        repaints = 0;
        const double start = CpuSeconds();
        for (int s = 0; s < seconds; ++s, ++second) {
            Record(flapping);
            for (auto& page : pages)
                for (int c = 0; c < kChannels; ++c) repaints += page->Chart(c)->Refresh();
            QApplication::processEvents();
        }
        return CpuSeconds() - start;
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;

    Rig steady(false), flapping(true);
    std::printf("4 cards x 2 channels, %zu samples per ring, charts %d px wide\n",
                steady.book.Channel(0, 0).Ring().Size(), steady.pages[0]->Chart(0)->PlotRect().width());

    flapping.Span(0);
    const double five = flapping.Repaint(50);
    flapping.Span(2);
    const double day = flapping.Repaint(50);
    std::printf("repaint of 8 charts: 5 min %.3f ms, 24 h %.3f ms: %.2fx (goal <= 1.5x)\n", five * 1e3, day * 1e3,
                day / five);

    steady.Span(2);
    int steadyRepaints = 0, flappingRepaints = 0;
    const double floor = steady.Run(seconds, false, steadyRepaints);
    const double flap = flapping.Run(seconds, true, flappingRepaints);
    std::printf("24 h view, %d s of recording: steady lock %.1f ms CPU (%d repaints), lock flapping every second "
                "%.1f ms (%d repaints): %.2fx the paint floor (goal <= 1.2x)\n",
                seconds, floor * 1e3, steadyRepaints, flap * 1e3, flappingRepaints, flap / floor);

    steady.Span(0);
    int fiveRepaints = 0;
    const double fiveRun = steady.Run(seconds, false, fiveRepaints);
    std::printf("5 min view, %d s of recording: %.1f ms CPU (%d repaints, a chart a second)\n", seconds, fiveRun * 1e3,
                fiveRepaints);
    return 0;
}
