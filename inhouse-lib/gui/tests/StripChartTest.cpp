// The strip chart drawn offscreen for a fixed history, checked at the pixels the
// history maps to.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLabel>

#include <cmath>
#include <set>

#include "StripChart.h"

namespace {

const QColor kLocked(0, 255, 0), kUnlocked(255, 0, 0), kLine(0, 255, 255), kLog(255, 0, 255);

// Points 0..end-1, one per second, made by `make`.
class FixedSource : public StripChartSource {
public:
    FixedSource(int count, std::function<bool(int, StripChartPoint&)> make) : count_(count), make_(std::move(make)) {}
    double LatestTime() const override { return count_ > 0 ? count_ - 1.0 : std::nan(""); }
    void Visit(double from, double to, const std::function<void(const StripChartPoint&)>& visit) const override
    {
        for (int t = std::max(0, int(std::ceil(from))); t <= to && t < count_; ++t) {
            StripChartPoint p;
            p.time = t;
            if (make_(t, p)) visit(p);
        }
    }
    QString TimeLabel(double time) const override
    {
        labelled.insert(time);
        return QStringLiteral("T%1").arg(time);
    }
    mutable std::set<double> labelled;

private:
    int count_;
    std::function<bool(int, StripChartPoint&)> make_;
};

QImage Render(StripChart& chart)
{
    QImage image(chart.size(), QImage::Format_RGB32);
    image.fill(Qt::gray);
    chart.render(&image);
    return image;
}

// The colour at (x, y) or one pixel away.
bool ColourNear(const QImage& image, int x, int y, const QColor& colour)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixelColor(x + dx, y + dy) == colour) return true;
    return false;
}

}  // namespace

TEST(StripChart, AFixedFiveMinuteHistoryLandsOnItsPixels)
{
    // Locked but for 100..149 s; Eb/No 15 dB with no record at 200..219 s; BER 1E-5
    // before the drop and 0 (the floor) after it.
    FixedSource source(300, [](int t, StripChartPoint& p) {
        if (t >= 200 && t < 220) return false;
        p.band = t >= 100 && t < 150 ? 2 : 0;
        p.line = 15.0;
        p.logLine = t < 100 ? 1e-5 : (t >= 150 ? 0.0 : std::nan(""));
        return true;
    });
    StripChart chart;
    chart.resize(400, 120);
    chart.SetSpan(300);
    chart.SetLineRange(0, 30, "dB");
    chart.SetLogRange(-8, 0);
    chart.SetSource(&source);
    const QImage image = Render(chart);
    const double end = 299;
    const int bandY = chart.BandRect().center().y();
    const QRect plot = chart.PlotRect();
    ASSERT_EQ(plot.width(), 400 - 34 - 40);

    EXPECT_EQ(image.pixelColor(chart.XFor(50, end), bandY), kLocked);
    EXPECT_EQ(image.pixelColor(chart.XFor(125, end), bandY), kUnlocked);
    EXPECT_EQ(image.pixelColor(chart.XFor(100, end), bandY), kUnlocked);  // the drop's first second shows
    EXPECT_EQ(image.pixelColor(chart.XFor(149, end), bandY), kUnlocked);
    EXPECT_EQ(image.pixelColor(chart.XFor(151, end), bandY), kLocked);
    EXPECT_EQ(image.pixelColor(chart.XFor(210, end), bandY), StripChart::Background());  // no record: no band

    EXPECT_EQ(image.pixelColor(chart.XFor(50, end), chart.YForLine(15)), kLine);
    EXPECT_EQ(chart.YForLine(15), plot.bottom() - int(std::round(0.5 * (plot.height() - 1))));
    EXPECT_EQ(image.pixelColor(chart.XFor(230, end), chart.YForLine(15)), kLine);
    EXPECT_FALSE(ColourNear(image, chart.XFor(210, end), chart.YForLine(15), kLine));  // not joined over the gap

    EXPECT_EQ(chart.YForLog(1e-5), plot.bottom() - int(std::round(3.0 / 8.0 * (plot.height() - 1))));
    EXPECT_EQ(image.pixelColor(chart.XFor(50, end), chart.YForLog(1e-5)), kLog);
    EXPECT_EQ(image.pixelColor(chart.XFor(170, end), chart.YForLog(0)), kLog);  // zero sits on the floor
    EXPECT_EQ(chart.YForLog(0), plot.bottom());
    EXPECT_FALSE(ColourNear(image, chart.XFor(125, end), chart.YForLog(1e-5), kLog));  // no BER during the drop
    EXPECT_FALSE(ColourNear(image, chart.XFor(50, end), chart.YForLog(1e-6), kLog));

    // The axis is labelled by the source at whole minutes of the span.
    EXPECT_EQ(source.labelled, (std::set<double>{0, 60, 120, 180, 240}));
}

TEST(StripChart, ADaySpanStillShowsAOneSecondDrop)
{
    FixedSource source(86400, [](int t, StripChartPoint& p) {
        p.band = t == 43200 ? 2 : 0;
        p.line = t == 43200 ? 0.0 : 20.0;
        p.logLine = std::nan("");
        return true;
    });
    StripChart chart;
    chart.resize(400, 120);
    chart.SetSpan(86400);
    chart.SetSource(&source);
    const QImage image = Render(chart);
    const int x = chart.XFor(43200, 86399);
    EXPECT_EQ(image.pixelColor(x, chart.BandRect().center().y()), kUnlocked);
    EXPECT_EQ(image.pixelColor(x + 3, chart.BandRect().center().y()), kLocked);
    // The column spans the dip from 20 dB down to 0.
    EXPECT_EQ(image.pixelColor(x, chart.YForLine(10)), kLine);
    EXPECT_EQ(image.pixelColor(x + 3, chart.YForLine(10)), StripChart::Background());
}

TEST(StripChart, NoSourceOrAnEmptyOneDrawsOnlyTheFrame)
{
    FixedSource empty(0, [](int, StripChartPoint&) { return true; });
    StripChart chart;
    chart.resize(300, 100);
    for (const StripChartSource* source : {static_cast<const StripChartSource*>(nullptr), static_cast<const StripChartSource*>(&empty)}) {
        chart.SetSource(source);
        const QImage image = Render(chart);
        const QRect plot = chart.PlotRect();
        EXPECT_EQ(image.pixelColor(plot.center().x(), chart.YForLog(1e-5)), StripChart::Background());
        EXPECT_EQ(image.pixelColor(chart.BandRect().center()), StripChart::Background());
    }
    EXPECT_TRUE(empty.labelled.empty());
}

TEST(StripChart, ASummaryInWordsForAScreenReader)
{
    StripChart chart;
    chart.SetMeanings("lock", "Eb/No", "BER");
    chart.SetSpan(300);
    EXPECT_EQ("Last 5 min: no data", chart.Summary().toStdString());
    // 600 s of history: locked, a drop at 400..409 s, locked again; the line and log values
    // stop 5 s before the end.  Only the last 300 s count: two changes, the drop's.
    FixedSource source(600, [](int t, StripChartPoint& p) {
        p.band = (t >= 400 && t < 410) ? 2 : 0;
        p.line = t < 595 ? 0.1 * t : std::nan("");
        p.logLine = t < 595 ? 1.5e-6 : std::nan("");
        return true;
    });
    chart.SetSource(&source);
    EXPECT_EQ("Last 5 min: 2 lock changes, last Eb/No 59.4 dB, last BER 1.5E-06", chart.Summary().toStdString());
    chart.SetSpan(100);  // 500..599: no change, and a span that is no whole minute
    EXPECT_EQ("Last 100 s: 0 lock changes, last Eb/No 59.4 dB, last BER 1.5E-06", chart.Summary().toStdString());
    FixedSource early(600, [](int t, StripChartPoint& p) {
        p.band = t < 599 ? 0 : 1;
        p.line = p.logLine = std::nan("");
        return true;
    });
    chart.SetSource(&early);
    chart.SetSpan(3600);
    EXPECT_EQ("Last 1 h: 1 lock change, no Eb/No, no BER", chart.Summary().toStdString());

    // What a screen reader gets: the caption whose buddy the chart is, and the summary.
    QWidget page;
    chart.setParent(&page);
    auto* title = new QLabel("Channel 1", &page);
    title->setBuddy(&chart);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&chart);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(QAccessible::Chart, a->role());
    EXPECT_EQ("Channel 1", a->text(QAccessible::Name).toStdString());
    EXPECT_EQ(chart.Summary(), a->text(QAccessible::Description));
    chart.setParent(nullptr);
}
