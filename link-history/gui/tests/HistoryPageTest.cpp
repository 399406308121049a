// The History page: its controls, repainting only while shown, the IRIG axis labels, the
// export through the dialogs service, and a page closed and opened again on the same
// histories.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include "ScriptedDialogs.h"
#include "linkhistory/HistoryPage.h"
#include "testsupport/Files.h"

using testsupport::ReadFile;
using testsupport::TempFolder;

using namespace linkhistory;

namespace {

constexpr int64_t kT0 = 1'700'000'000'000;

void Record(ChannelHistory& history, int fromSecond, int seconds, bool withIrig = true)
{
    for (int i = fromSecond * 10; i < (fromSecond + seconds) * 10; ++i) {
        Reading r;
        r.lock = i / 10 % 20 < 15 ? LockState::Locked : LockState::Searching;
        r.ebNoDb = 18.0;
        if (withIrig) r.irigSecondsOfYear = 86400.0 * 45 + 3600 + i / 10.0;
        history.Take(r, kT0 + i * 100);
    }
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

TEST(HistoryPage, OneNamedChartPerChannelAndASpanSelector)
{
    HistoryBook book(1000);
    HistoryPage page({&book.Channel(0, 0), &book.Channel(0, 1)}, {"Channel 1", "Channel 2"});
    EXPECT_EQ(page.objectName(), "PanelHistory");
    for (const char* name : {"StripChartHistory1", "StripChartHistory2", "LabelHistoryChannel1",
                             "LabelHistoryChannel2", "ComboBoxHistorySpan", "LabelHistorySpan", "TimerHistoryRepaint"})
        EXPECT_NE(page.findChild<QObject*>(name), nullptr) << name;
    EXPECT_EQ(page.findChild<QLabel*>("LabelHistoryChannel2")->text(), "Channel 2");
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

TEST(HistoryPage, RepaintsOnlyWhileItsTabIsShownAndTheHistoryChanged)
{
    HistoryBook book(1000);
    ChannelHistory& history = book.Channel(0, 0);
    Record(history, 0, 10);
    QTabWidget tabs;
    tabs.addTab(new QWidget, "Setup");
    HistoryPage* page = AddHistoryTab(&tabs, {&history}, {"Channel 1"});
    EXPECT_EQ(page->objectName(), "TabSheetHistory");
    EXPECT_EQ(tabs.tabText(tabs.count() - 1), "History");
    PaintCounter counter;
    page->Chart(0)->installEventFilter(&counter);

    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    EXPECT_FALSE(page->Refreshing());
    tabs.setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(page->Refreshing());
    EXPECT_GT(counter.paints, 0);

    // Nothing new: a second passes without a repaint.  New samples: repainted.
    counter.paints = 0;
    QTest::qWait(1200);
    EXPECT_EQ(counter.paints, 0);
    Record(history, 10, 3);
    QTest::qWait(1200);
    EXPECT_GT(counter.paints, 0);

    // On "24 h" a second more moves no pixel: no repaint until the lock changes.
    page->SetSpanIndex(2);
    QTest::qWait(1200);
    counter.paints = 0;
    Record(history, 13, 2);  // locked
    QTest::qWait(1200);
    EXPECT_EQ(counter.paints, 0);
    Record(history, 15, 2);  // searching from second 15
    QTest::qWait(1200);
    EXPECT_GT(counter.paints, 0);

    tabs.setCurrentIndex(0);
    EXPECT_FALSE(page->Refreshing());
    tabs.setCurrentIndex(1);
    tabs.hide();
    EXPECT_FALSE(page->Refreshing());
}

TEST(HistoryChartSource, TheTimeAxisReadsTheCardsIrigTime)
{
    HistoryBook book(1000);
    Record(book.Channel(0, 0), 0, 30);
    Record(book.Channel(0, 1), 0, 30, false);
    const HistoryChartSource withIrig(book.Channel(0, 0).Ring());
    const double start = kT0 / 1000;
    EXPECT_EQ(withIrig.TimeLabel(start + 10), "045:01:00:10");
    EXPECT_EQ(withIrig.TimeLabel(start + 10.5), "045:01:00:10");
    EXPECT_EQ(withIrig.TimeLabel(start + 35), "045:01:00:35");  // a few seconds past the newest sample
    // Without IRIG time, or far from any sample: the host's local time, in the same shape.
    const auto local = [](double t) {
        const QDateTime d = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t));
        return QString::asprintf("%03d:", d.date().dayOfYear()) + d.toString("HH:mm:ss");
    };
    const HistoryChartSource without(book.Channel(0, 1).Ring());
    EXPECT_EQ(without.TimeLabel(start + 10), local(start + 10));
    EXPECT_EQ(withIrig.TimeLabel(start + 600), local(start + 600));
    EXPECT_EQ(withIrig.TimeLabel(start + 600).size(), withIrig.TimeLabel(start + 10).size());

    std::vector<StripChartPoint> points;
    withIrig.Visit(start + 14, start + 16, [&](const StripChartPoint& p) { points.push_back(p); });
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].band, HistoryChartSource::BandOf(LockState::Locked));
    EXPECT_EQ(points[1].band, HistoryChartSource::BandOf(LockState::Searching));
    EXPECT_DOUBLE_EQ(points[1].line, 18.0);
    EXPECT_TRUE(std::isnan(points[1].logLine));  // no test running
}

TEST(HistoryPage, AReopenedPageShowsEverySecondOnce)
{
    HistoryBook book(1000);
    {
        HistoryPage first({&book.Channel(2, 0)}, {"Bitsync"});
        Record(book.Channel(2, 0), 0, 20);
    }  // the card window closed
    Record(book.Channel(2, 0), 19, 11);  // its refresh resumes within the last second seen
    HistoryPage second({&book.Channel(2, 0)}, {"Bitsync"});
    const HistoryChartSource source(book.Channel(2, 0).Ring());
    std::vector<double> times;
    source.Visit(0, 4e9, [&](const StripChartPoint& p) { times.push_back(p.time); });
    ASSERT_EQ(times.size(), 29u);  // seconds 0..28; 29 is still in progress
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i], times[i - 1] + 1);
}

TEST(ExportHistory, WritesTheChosenFileOrSaysWhyNot)
{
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
    EXPECT_EQ(ReadFile(folder / "pass.csv"), FormatHistoryCsv({{1, 0, &book.Channel(1, 0).Ring()},
                                                                {1, 1, &book.Channel(1, 1).Ring()}}));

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
