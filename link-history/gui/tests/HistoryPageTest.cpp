// The History page and its charts: controls and legend, repainting after the console's
// recordings only while shown and only when the drawing changes, axes redrawn when the look changes, the time axis, BER
// 0 and simulated seconds drawn apart, labels clear of each other at two font sizes, a repaint that walks pixel
// columns, and the export through the dialogs service.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "inhouse/ScriptedDialogs.h"
#include "linkhistory/ConsoleHistory.h"
#include "linkhistory/HistoryPage.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;

using namespace linkhistory;

namespace {

using inhouse::DialogCall;
using inhouse::DialogIcon;
using inhouse::ScopedDialogsService;
using inhouse::ScriptedDialogs;

constexpr int64_t kT0 = 1'700'000'000'000;

void Record(ChannelHistory& history, int fromSecond, int seconds, bool withIrig = true) {
    for (int i = fromSecond * 10; i < (fromSecond + seconds) * 10; ++i) {
        Reading r;
        r.lock = i / 10 % 20 < 15 ? LockState::Locked : LockState::Searching;
        r.ebNoDb = 18.0;
        if (withIrig) r.irigSecondsOfYear = 86400.0 * 45 + 3600 + i / 10.0;
        history.Take(r, kT0 + i * 100);
    }
}

// One reading per second from `from` for `seconds`: locked unless `lock` says otherwise.
void Seconds(ChannelHistory& history, int from, int seconds, const std::function<void(int, Reading&)>& shape) {
    for (int i = from; i < from + seconds; ++i) {
        Reading r;
        r.lock = LockState::Locked;
        r.ebNoDb = 18.0;
        r.irigSecondsOfYear = 86400.0 * 45 + 3600 + i;
        shape(i, r);
        history.Take(r, kT0 + i * 1000LL);
    }
    history.Flush();
}

QImage Grab(HistoryChart& chart) {
    chart.resize(600, 220);
    return chart.grab().toImage();
}

int CountColour(const QImage& image, const QRect& area, QColor colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

TEST(HistoryPage, ANamedChartPerChannelASpanSelectorAndALegend) {
    HistoryBook book(1000);
    HistoryPage page({&book.Channel(0, 0), &book.Channel(0, 1)}, {"Channel 1", "Channel 2"}, "Es/No");
    EXPECT_EQ(page.objectName(), "PanelHistory");
    for (const char* name : {"ChartHistory1", "ChartHistory2", "LabelHistoryChannel1", "LabelHistoryChannel2",
                             "ComboBoxHistorySpan", "LabelHistorySpan", "PanelHistoryLegend"})
        EXPECT_NE(page.findChild<QObject*>(name), nullptr) << name;
    EXPECT_EQ(page.findChild<QLabel*>("LabelHistoryChannel2")->text(), "Channel 2");
    // The legend names every band state, the simulated hatch, both lines and the BER 0 mark.
    const std::vector<std::pair<const char*, const char*>> legend = {
        {"Locked", "Locked"}, {"Marginal", "Marginal lock"}, {"Searching", "Searching"}, {"NoSignal", "No signal"},
        {"Error", "Error"},   {"Absent", "Absent"},          {"Simulated", "Simulated"}, {"Level", "Es/No (dB)"},
        {"Ber", "BER"},       {"BerZero", "BER 0"}};
    for (const auto& [name, text] : legend) {
        const QLabel* label = page.findChild<QLabel*>(QStringLiteral("LabelLegend") + name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text);
        EXPECT_NE(page.findChild<QLabel*>(QStringLiteral("ShapeLegend") + name), nullptr) << name;
    }
    EXPECT_EQ(page.Chart(0)->LevelTitle(), "Es/No (dB)");
    QComboBox* span = page.findChild<QComboBox*>("ComboBoxHistorySpan");
    ASSERT_EQ(span->count(), 3);
    EXPECT_EQ(span->itemText(0), "5 min");
    EXPECT_EQ(span->itemText(1), "1 h");
    EXPECT_EQ(span->itemText(2), "24 h");
    EXPECT_EQ(page.Chart(1)->Span(), 300.0);
    span->setCurrentIndex(2);
    EXPECT_EQ(page.Chart(0)->Span(), 86400.0);
    EXPECT_EQ(page.Chart(1)->Span(), 86400.0);
    page.SetSpanIndex(1);
    EXPECT_EQ(span->currentIndex(), 1);
    EXPECT_EQ(page.Chart(0)->Span(), 3600.0);
}

TEST(HistoryChart, AScreenReaderHearsItsCaptionAndASummary) {
    HistoryBook book(1000);
    ChannelHistory& history = book.Channel(0, 0);
    HistoryPage page({&history}, {"Channel 1"}, "Eb/No");
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(page.Chart(0));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), "Channel 1");
    EXPECT_EQ(chart->text(QAccessible::Description), "Last 5 min: no samples");

    // Locked, a drop, locked again; a simulate-mode stretch counts as neither; then 1 error
    // in 2000 bits.
    Seconds(history, 0, 40, [](int i, Reading& r) {
        if (i >= 10 && i < 15) r.lock = LockState::Searching;
        if (i >= 20 && i < 25) r.simulateMode = true;
        r.ebNoDb = 12.34;
        r.bertActive = r.countsRead = i >= 30;
        r.bitsCounted = (i - 29) * 1000.0;
        r.errorCount = i >= 39 ? 1 : 0;
    });
    EXPECT_EQ(chart->text(QAccessible::Description),
              "Last 5 min: 2 lock changes, locked, last Eb/No 12.3 dB, last BER 1.0E-03");
}

// The console refreshes its pages after each recording: a shown page takes the new
// samples and repaints only when its drawing changes; a hidden page takes nothing, and
// paints at once what was recorded meanwhile when shown again.
TEST(HistoryPage, RepaintsOnlyWhileShownAndOnlyWhenTheDrawingChanges) {
    ConsoleHistory console("Test", 1, 1, {});
    ChannelHistory& history = console.Book().Channel(0, 0);
    Record(history, 0, 10);
    QTabWidget tabs;
    tabs.addTab(new QWidget, "Setup");
    HistoryPage* page = console.AddPage(&tabs, {&history}, {"Channel 1"}, "Eb/No");
    EXPECT_EQ(page->objectName(), "TabSheetHistory");
    EXPECT_EQ(tabs.tabText(tabs.count() - 1), "History");
    HistoryChart* chart = page->Chart(0);
    PaintCounter counter;
    chart->installEventFilter(&counter);
    const auto pass = [&](int fromSecond, int seconds) {
        Record(history, fromSecond, seconds);
        console.RefreshShownPages();
        QApplication::processEvents();
    };

    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    tabs.setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);

    // Nothing new: no repaint.  New samples on "5 min": repainted.
    counter.paints = 0;
    console.RefreshShownPages();
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    pass(10, 3);
    EXPECT_GT(counter.paints, 0);

    // On "24 h" a column is minutes wide: more locked seconds draw nothing new, the first
    // searching second does, a lock flapping after it does not.
    page->SetSpanIndex(2);
    QApplication::processEvents();
    counter.paints = 0;
    Record(history, 13, 2);  // locked
    EXPECT_FALSE(chart->Refresh());
    Record(history, 15, 2);  // searching from second 15
    EXPECT_TRUE(chart->Refresh());
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    counter.paints = 0;
    pass(17, 3);  // locked, searching, locked ... within the same column
    EXPECT_EQ(counter.paints, 0);

    // Hidden: the recording passes leave the chart alone; shown again, it paints them.
    page->SetSpanIndex(0);
    QApplication::processEvents();  // the repaint summarises the span
    console.RefreshShownPages();
    ASSERT_EQ(chart->SamplesWalked(), 0u);
    const int columns = chart->ColumnsPainted();
    tabs.setCurrentIndex(0);
    counter.paints = 0;
    pass(20, 4);
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(chart->SamplesWalked(), 0u);
    tabs.setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_GE(chart->ColumnsPainted(), columns + 4);

    // A card window closed takes its page along; the console goes on recording.
    tabs.removeTab(1);
    delete page;
    pass(24, 2);
}

// A day of samples costs a repaint what five minutes do: the paint walks pixel columns,
// and a second's refresh walks that second's sample.
TEST(HistoryChart, ARepaintWalksColumnsNotSamples) {
    HistoryRing ring(kDayCapacity);
    ChannelRecorder recorder(ring);
    for (int i = 0; i < 86400; ++i) {
        Reading r;
        r.lock = i % 2 ? LockState::Locked : LockState::Searching;
        r.ebNoDb = 10.0 + i % 7;
        recorder.Take(r, kT0 + i * 1000LL);
    }
    recorder.Flush();
    HistoryChart chart(ring, "Eb/No");
    chart.SetSpan(86400);
    Grab(chart);
    EXPECT_GE(chart.SamplesWalked(), 86000u);  // the first paint summarises the span once
    Grab(chart);
    EXPECT_EQ(chart.SamplesWalked(), 0u);
    EXPECT_LE(chart.ColumnsPainted(), chart.PlotRect().width());
    EXPECT_GE(chart.ColumnsPainted(), chart.PlotRect().width() - 2);
    Reading r;
    r.lock = LockState::Locked;
    recorder.Take(r, kT0 + 86400 * 1000LL);
    recorder.Take(r, kT0 + 86401 * 1000LL);
    chart.Refresh();
    EXPECT_EQ(chart.SamplesWalked(), 1u);
}

TEST(HistoryChart, TheTimeAxisSaysWhoseTimeItShows) {
    HistoryBook book(1000);
    Record(book.Channel(0, 0), 0, 30);
    Record(book.Channel(0, 1), 0, 30, false);
    HistoryChart card(book.Channel(0, 0).Ring(), "Eb/No");
    Grab(card);
    EXPECT_EQ(card.TimeTitle(), "card time");
    // Tick labels are the card's IRIG time (day 045 of the record), ddd:hh:mm:ss.
    int irigLabels = 0;
    for (const auto& t : card.Texts()) irigLabels += t.text.startsWith("045:0");
    EXPECT_GE(irigLabels, 2);

    // A chart narrower than its labels want (Rt60P's card window) still says when.
    HistoryChart narrow(book.Channel(0, 0).Ring(), "Eb/No");
    narrow.resize(200, 170);
    narrow.grab();
    irigLabels = 0;
    for (const auto& t : narrow.Texts()) irigLabels += t.text.startsWith("045:0");
    EXPECT_EQ(irigLabels, 1);

    HistoryChart host(book.Channel(0, 1).Ring(), "Eb/No");
    Grab(host);
    EXPECT_EQ(host.TimeTitle(), "host time");
    const QDateTime d = QDateTime::fromSecsSinceEpoch(kT0 / 1000);
    const QString day = QString::asprintf("%03d:", d.date().dayOfYear());
    int hostLabels = 0;
    for (const auto& t : host.Texts()) hostLabels += t.text.startsWith(day) && t.text.size() == 12;
    EXPECT_GE(hostLabels, 2);
    // Both charts title their axes with units.
    for (HistoryChart* chart : {&card, &host}) {
        QStringList texts;
        for (const auto& t : chart->Texts()) texts << t.text;
        for (const char* want : {"Eb/No (dB)", "BER", "0", "1E-8", "30", "15"})
            EXPECT_TRUE(texts.contains(want)) << want << " in " << texts.join('|').toStdString();
    }
}

QStringList TextsOf(const HistoryChart& chart) {
    QStringList texts;
    for (const auto& t : chart.Texts())
        texts << QStringLiteral("%1@%2,%3,%4x%5")
                     .arg(t.text)
                     .arg(t.rect.x())
                     .arg(t.rect.y())
                     .arg(t.rect.width())
                     .arg(t.rect.height());
    return texts;
}

// The axes are drawn once and reused: a chart whose look changes after a paint shows and
// lists exactly what a chart given that look from the start does, never the old axes.
TEST(HistoryChart, AChangedLookRepaintsTheAxesAnew) {
    HistoryBook book(1000);
    ChannelHistory& history = book.Channel(0, 0);
    Record(history, 0, 400);
    const std::pair<const char*, std::function<void(HistoryChart&)>> changes[] = {
        {"palette",
         [](HistoryChart& c) {
             QPalette p = c.palette();
             p.setColor(QPalette::Window, QColor(0, 0, 160));
             c.setPalette(p);
         }},
        {"font",
         [](HistoryChart& c) {
             QFont f = c.font();
             f.setPointSizeF(f.pointSizeF() * 1.5);
             c.setFont(f);
         }},
        {"size", [](HistoryChart& c) { c.resize(700, 260); }},
        {"height only", [](HistoryChart& c) { c.resize(600, 140); }},
    };
    for (const auto& [what, change] : changes) {
        HistoryChart reused(history.Ring(), "Eb/No");
        reused.resize(600, 220);
        const QImage before = reused.grab().toImage();
        EXPECT_EQ(reused.grab().toImage(), before) << what;  // a repaint from the kept axes
        change(reused);
        const QImage after = reused.grab().toImage();
        HistoryChart fresh(history.Ring(), "Eb/No");
        fresh.resize(600, 220);
        change(fresh);
        EXPECT_NE(after, before) << what;
        EXPECT_EQ(after, fresh.grab().toImage()) << what;
        EXPECT_EQ(TextsOf(reused), TextsOf(fresh)) << what;
    }

    // The time axis's title follows the newest samples' clock.
    HistoryChart reused(history.Ring(), "Eb/No");
    reused.resize(600, 220);
    reused.grab();
    ASSERT_EQ(reused.TimeTitle(), "card time");
    const QStringList cardTexts = TextsOf(reused);
    Record(history, 400, 20, false);
    const QImage after = reused.grab().toImage();
    EXPECT_EQ(reused.TimeTitle(), "host time");
    EXPECT_TRUE(TextsOf(reused).filter(QStringLiteral("host time@")).size() == 1)
        << TextsOf(reused).join('|').toStdString();
    EXPECT_NE(TextsOf(reused), cardTexts);
    HistoryChart fresh(history.Ring(), "Eb/No");
    fresh.resize(600, 220);
    EXPECT_EQ(after, fresh.grab().toImage());
    EXPECT_EQ(TextsOf(reused), TextsOf(fresh));
}

// A count without an error is marked on its own row, never on the 1E-8 floor; simulated
// seconds are hatched in the band, with no lock colour and no line.
TEST(HistoryChart, BerZeroAndSimulatedSecondsAreDrawnApart) {
    HistoryBook book(1000);
    ChannelHistory& history = book.Channel(0, 0);
    Seconds(history, 0, 300, [](int i, Reading& r) {
        r.bertActive = true;
        r.countsRead = true;
        r.bitsCounted = 1e6 * i;
        r.errorCount = i < 100 ? 0 : i < 150 ? (i - 100) * 10 : 500;  // errors only in seconds 100..149
        if (i >= 200 && i < 260) r.simulateMode = true;
    });
    HistoryChart chart(history.Ring(), "Eb/No");
    const QImage image = Grab(chart);
    const QRect plot = chart.PlotRect(), zero = chart.ZeroRowRect(), band = chart.BandRect();
    EXPECT_GT(zero.top(), plot.bottom());
    // BER 0 marks in the zero row; on the plot's floor row no BER colour at all.
    EXPECT_GT(CountColour(image, zero, HistoryChart::BerColor()), 50);
    EXPECT_EQ(CountColour(image, QRect(plot.left(), plot.bottom() - 1, plot.width(), 2), HistoryChart::BerColor()), 0);
    // Errors in 100..149: the BER line in the plot.
    EXPECT_GT(CountColour(image, plot, HistoryChart::BerColor()), 10);
    // The simulated minute: hatch ink in the band, not one lock colour, and no Eb/No line.
    const int x0 = plot.right() - static_cast<int>((299 - 205) * plot.width() / 300.0);
    const int x1 = plot.right() - static_cast<int>((299 - 255) * plot.width() / 300.0);
    const QRect simulatedBand(x0, band.top(), x1 - x0, band.height());
    EXPECT_GT(CountColour(image, simulatedBand, HistoryChart::SimulatedColor()), 5);
    for (const QColor& c : HistoryChart::BandColors())
        EXPECT_EQ(CountColour(image, simulatedBand, c), 0) << c.name().toStdString();
    EXPECT_EQ(CountColour(image, QRect(x0, plot.top(), x1 - x0, plot.height()), HistoryChart::LevelColor()), 0);
    EXPECT_GT(
        CountColour(image, QRect(plot.left(), plot.top(), x0 - plot.left(), plot.height()), HistoryChart::LevelColor()),
        0);
}

// No text touches another, nor leaves the chart, at the standard font and at 1.5 times it,
// on every span and at the charts' smallest size.
TEST(HistoryChart, NoLabelTouchesAnotherAtEitherScale) {
    HistoryBook book(1000);
    Record(book.Channel(0, 0), 0, 400);
    for (double scale : {1.0, 1.5})
        for (double span : {300.0, 3600.0, 86400.0})
            for (int size = 0; size < 3; ++size) {
                HistoryChart chart(book.Channel(0, 0).Ring(), "Eb/No");
                QFont font = chart.font();
                font.setPointSizeF(font.pointSizeF() * scale);
                chart.setFont(font);
                chart.SetSpan(span);
                chart.resize(size == 0 ? chart.minimumSizeHint() : size == 1 ? chart.sizeHint() : QSize(900, 300));
                chart.grab();
                const auto& texts = chart.Texts();
                ASSERT_GE(texts.size(), 5u);
                // The floor and the BER 0 row keep both their labels, the time axis one at least.
                int floors = 0, times = 0;
                for (const auto& t : texts) {
                    floors += t.text == "1E-8";
                    times += t.text.size() == 12 && t.text[3] == QLatin1Char(':');  // ddd:hh:mm:ss
                }
                EXPECT_EQ(floors, 1) << scale << "x " << chart.width() << "x" << chart.height();
                EXPECT_GE(times, 1) << scale << "x " << chart.width() << "x" << chart.height();
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    EXPECT_TRUE(chart.rect().contains(texts[i].rect))
                        << texts[i].text.toStdString() << " outside at " << scale << "x " << chart.width() << " "
                        << texts[i].rect.x() << "," << texts[i].rect.y() << " " << texts[i].rect.width() << "x"
                        << texts[i].rect.height();
                    for (std::size_t j = i + 1; j < texts.size(); ++j)
                        EXPECT_FALSE(texts[i].rect.adjusted(-1, -1, 1, 1).intersects(texts[j].rect))
                            << "\"" << texts[i].text.toStdString() << "\" touches \"" << texts[j].text.toStdString()
                            << "\" at " << scale << "x, span " << span << ", " << chart.width() << "x"
                            << chart.height();
                }
            }
}

TEST(HistoryPage, AReopenedPageShowsEverySecondOnce) {
    HistoryBook book(1000);
    {
        HistoryPage first({&book.Channel(2, 0)}, {"Bitsync"});
        Record(book.Channel(2, 0), 0, 20);
    }                                    // the card window closed
    Record(book.Channel(2, 0), 19, 11);  // its refresh resumes within the last second seen
    HistoryPage second({&book.Channel(2, 0)}, {"Bitsync"});
    const HistoryRing& ring = book.Channel(2, 0).Ring();
    ASSERT_EQ(ring.Size(), 29u);  // seconds 0..28; 29 is still in progress
    for (std::size_t i = 1; i < ring.Size(); ++i) EXPECT_EQ(ring.At(i).hostSecond, ring.At(i - 1).hostSecond + 1);
}

TEST(ExportHistory, WritesTheChosenFileOrSaysWhyNot) {
    TempFolder folder;
    HistoryBook book(1000);
    Record(book.Channel(1, 0), 0, 5);
    Record(book.Channel(1, 1), 0, 5);
    const std::vector<const ChannelHistory*> channels = {&book.Channel(1, 0), &book.Channel(1, 1)};
    ScriptedDialogs dialogs;
    ScopedDialogsService scope(dialogs);

    dialogs.QueueFile(folder / "pass.csv");
    EXPECT_EQ(ExportHistory(nullptr, channels, folder.Path()), ExportResult::Exported);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].kind, DialogCall::Kind::SaveFile);
    EXPECT_EQ(dialogs.Calls()[0].file.initialDirectory, folder.Path());
    EXPECT_EQ(dialogs.Calls()[0].file.defaultExtension, "csv");
    EXPECT_EQ(ReadFile(folder / "pass.csv"),
              FormatHistoryCsv({{1, 0, &book.Channel(1, 0).Ring()}, {1, 1, &book.Channel(1, 1).Ring()}}));

    dialogs.ClearCalls();
    dialogs.QueueFileCancel();
    EXPECT_EQ(ExportHistory(nullptr, channels, folder.Path()), ExportResult::Cancelled);
    EXPECT_EQ(dialogs.Calls().size(), 1u);

    dialogs.ClearCalls();
    dialogs.QueueFile(folder / "gone/pass.csv");
    EXPECT_EQ(ExportHistory(nullptr, channels, folder.Path()), ExportResult::Failed);
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].kind, DialogCall::Kind::Message);
    EXPECT_EQ(dialogs.Calls()[1].caption, "Export History");
    EXPECT_EQ(dialogs.Calls()[1].icon, DialogIcon::Error);
}
