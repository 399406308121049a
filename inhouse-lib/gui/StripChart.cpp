/*
 * Draws the recent past of a source as a chart: a coloured state band on top, and below it a plot
 * with a linear series on the left scale and a logarithmic series on the right scale in decades.
 * Setters store values and call update(). paintEvent draws the axes and asks the source for its
 * latest time. If that time is finite, it lays a time grid, reduces every point of the last span_
 * seconds to one column per plot pixel, and draws the band and both series from those columns.
 * Summary walks the same points to build one sentence.
 */
#include "StripChart.h"

#include "AccessibleWidgets.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The band and the plot share the left and right margins, so band pixel i and plot column i are
// the same x.
constexpr int kLeftMargin = 34;   // line-axis labels
constexpr int kRightMargin = 40;  // log-axis labels
constexpr int kTopMargin = 2;
constexpr int kBandHeight = 8;
constexpr int kBandGap = 3;
constexpr int kBottomMargin = 14;  // time labels

const QColor kGridColor(64, 64, 64);
const QColor kTextColor(192, 192, 192);

// What one pixel column holds of a series: the spread of its values in pixels and the
// ends, so neighbouring columns join where the record does.
struct ColumnSeries {
    // Until the first Add, has is false and the other fields mean nothing.
    bool has = false;
    int minY = 0, maxY = 0, firstY = 0, lastY = 0;
    double firstTime = 0.0, lastTime = 0.0;

    // First* comes from the first Add and last* from the latest one, so they are the column's ends
    // only when points arrive in time order.
    void Add(int y, double time)
    {
        if (!has) {
            has = true;
            minY = maxY = firstY = y;
            firstTime = time;
        }
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        lastY = y;
        lastTime = time;
    }
};

struct Column {
    // band is -1 when no band point fell in the column; otherwise it is the highest band index
    // seen. bandFirst and bandLast are the times of the column's first and last band point.
    int band = -1;
    double bandFirst = 0.0, bandLast = 0.0;
    ColumnSeries line, log;
};

// Takes the smallest step of at least span/5, so there are at most five ticks. Span 3600 needs 720
// or more, giving 900. Past the table it uses whole days: 864000 s needs 172800, giving 2 days.
double NiceStep(double span)
{
    static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    for (double s : steps)
        if (s >= span / 5.0) return s;
    return 86400.0 * std::ceil(span / 5.0 / 86400.0);
}

}  // namespace

StripChart::StripChart(QWidget* parent) : QWidget(parent)
{
    InstallAccessibleWidgets();
    setObjectName(QStringLiteral("StripChart"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    bandColors_ = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
}

void StripChart::SetSource(const StripChartSource* source)
{
    source_ = source;
    update();
}

void StripChart::SetSpan(double seconds)
{
    // A span of at least 1 s keeps the divisions by span_ in XFor finite.
    span_ = std::max(1.0, seconds);
    update();
}

void StripChart::SetLineRange(double low, double high, const QString& unit)
{
    // Written as !(high > low) so that NaN is rejected too. A rejected range keeps the previous
    // one and avoids a zero divisor in YForLine.
    if (!(high > low)) return;
    lineLow_ = low;
    lineHigh_ = high;
    lineUnit_ = unit;
    update();
}

void StripChart::SetLogRange(int lowDecade, int highDecade)
{
    // Equal or reversed decades are ignored; otherwise YForLog would divide by zero.
    if (highDecade <= lowDecade) return;
    logLow_ = lowDecade;
    logHigh_ = highDecade;
    update();
}

void StripChart::SetBandColors(std::vector<QColor> colors)
{
    bandColors_ = std::move(colors);
    update();
}

void StripChart::SetLineColors(const QColor& line, const QColor& logLine)
{
    lineColor_ = line;
    logColor_ = logLine;
    update();
}

QRect StripChart::BandRect() const
{
    return QRect(kLeftMargin, kTopMargin, std::max(1, width() - kLeftMargin - kRightMargin), kBandHeight);
}

QRect StripChart::PlotRect() const
{
    const int top = kTopMargin + kBandHeight + kBandGap;
    return QRect(kLeftMargin, top, std::max(1, width() - kLeftMargin - kRightMargin),
                 std::max(2, height() - top - kBottomMargin));
}

int StripChart::XFor(double time, double endTime) const
{
    const QRect plot = PlotRect();
    const double from = endTime - span_;
    // Maps from..end onto columns 0..width-1, rounded and then clamped. With width 301 and span
    // 60, time end-30 gives column 150, so x is 34+150=184. Times outside the span land on the
    // edge columns.
    const double column = std::round((time - from) * (plot.width() - 1) / span_);
    return plot.left() + static_cast<int>(std::clamp(column, 0.0, plot.width() - 1.0));
}

int StripChart::YForLine(double value) const
{
    const QRect plot = PlotRect();
    // The value is clamped to the range, with low at the bottom row and high at the top. For range
    // 0..100 and height 101, a value of 25 gives share 0.25, which is 25 rows above the bottom.
    const double share = (std::clamp(value, lineLow_, lineHigh_) - lineLow_) / (lineHigh_ - lineLow_);
    return plot.bottom() - static_cast<int>(std::round(share * (plot.height() - 1)));
}

int StripChart::YForLog(double value) const
{
    const QRect plot = PlotRect();
    // Non-positive, infinite and NaN values go to the bottom decade. For range -10..-2, a value of
    // 1e-6 is decade -6, giving share 0.5 and the middle row.
    const double decade = value > 0.0 && std::isfinite(value) ? std::log10(value) : double(logLow_);
    const double share = (std::clamp(decade, double(logLow_), double(logHigh_)) - logLow_) / double(logHigh_ - logLow_);
    return plot.bottom() - static_cast<int>(std::round(share * (plot.height() - 1)));
}

void StripChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The constructor sets WA_OpaquePaintEvent, so every pixel must be painted here.
    painter.fillRect(rect(), Background());
    const QRect band = BandRect();
    const QRect plot = PlotRect();
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    painter.setFont(small);
    const QFontMetrics metrics(small);

    // Axes: the line's range on the left, the log decades on the right.
    painter.setPen(kGridColor);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    // Grid lines are drawn only at even offsets from logLow_, matching the labels that step by two
    // from logLow_. The frame already draws the outer decades.
    for (int d = logLow_ + 1; d < logHigh_; ++d) {
        const int y = YForLog(std::pow(10.0, d));
        if ((d - logLow_) % 2 == 0) painter.drawLine(plot.left(), y, plot.right(), y);
    }
    painter.setPen(kTextColor);
    for (int d = logLow_; d <= logHigh_; d += 2) {
        const int y = YForLog(std::pow(10.0, d));
        painter.drawText(QRect(plot.right() + 3, y - 6, kRightMargin - 3, 12), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("1E%1").arg(d));
    }
    painter.drawText(QRect(0, plot.top() - 2, kLeftMargin - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(lineHigh_));
    painter.drawText(QRect(0, plot.bottom() - 10, kLeftMargin - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(lineLow_));
    painter.drawText(QRect(0, (plot.top() + plot.bottom()) / 2 - 6, kLeftMargin - 3, 12),
                     Qt::AlignRight | Qt::AlignVCenter, lineUnit_);

    const double end = source_ ? source_->LatestTime() : std::numeric_limits<double>::quiet_NaN();
    // With no source or no finite latest time, only the axes are shown.
    if (!std::isfinite(end)) return;
    const double from = end - span_;

    // Time grid and labels on whole multiples of a step that gives four to five ticks.
    const double step = NiceStep(span_);
    int lastLabelRight = -1000;
    // The first tick is the first multiple of step at or after `from`. For from 1000 and step 300,
    // that is 1200.
    for (double t = std::ceil(from / step) * step; t <= end; t += step) {
        const int x = XFor(t, end);
        painter.setPen(kGridColor);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        const QString text = source_->TimeLabel(t);
        const int w = metrics.horizontalAdvance(text);
        const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
        // A skipped label still keeps its grid line.
        if (left <= lastLabelRight + 12) continue;  // a clear gap, or the labels read as one
        painter.setPen(kTextColor);
        painter.drawText(QRect(left, plot.bottom() + 1, w, kBottomMargin - 1), Qt::AlignCenter, text);
        lastLabelRight = left + w;
    }

    // Points reduced to pixel columns: a day is tens of thousands of points on a few
    // hundred pixels.
    std::vector<Column> columns(static_cast<std::size_t>(plot.width()));
    source_->Visit(from, end, [&](const StripChartPoint& p) {
        // XFor clamps to the plot, so the index always lies within `columns`.
        Column& c = columns[static_cast<std::size_t>(XFor(p.time, end) - plot.left())];
        // A band index outside bandColors_ is ignored for the band, but the point still feeds the
        // series.
        if (p.band >= 0 && p.band < static_cast<int>(bandColors_.size())) {
            if (c.band < 0) c.bandFirst = p.time;
            c.band = std::max(c.band, p.band);
            c.bandLast = p.time;
        }
        if (std::isfinite(p.line)) c.line.Add(YForLine(p.line), p.time);
        // Only NaN is skipped here, because YForLog puts infinite and non-positive values on the
        // bottom decade.
        if (!std::isnan(p.logLine)) c.log.Add(YForLog(p.logLine), p.time);
    });

    // A state holds until the next point when that comes within the gap.
    int previous = -1;
    // Empty columns between two band columns take the earlier column's colour when the time from
    // its last band point to this column's first is at most maxGap_. Longer gaps stay background.
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const Column& c = columns[static_cast<std::size_t>(i)];
        if (c.band < 0) continue;
        if (previous >= 0 && c.bandFirst - columns[static_cast<std::size_t>(previous)].bandLast <= maxGap_)
            painter.fillRect(band.left() + previous + 1, band.top(), i - previous - 1, band.height(),
                             bandColors_[static_cast<std::size_t>(columns[static_cast<std::size_t>(previous)].band)]);
        painter.fillRect(band.left() + i, band.top(), 1, band.height(), bandColors_[static_cast<std::size_t>(c.band)]);
        previous = i;
    }

    // The member pointer lets one loop draw either series. Each column gets a vertical stroke over
    // its spread, joined from the previous column's last y to this column's first y when the gap
    // is at most maxGap_.
    const auto drawSeries = [&](ColumnSeries Column::*series, const QColor& color) {
        painter.setPen(color);
        int prev = -1;
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            const ColumnSeries& s = columns[static_cast<std::size_t>(i)].*series;
            if (!s.has) continue;
            const int x = plot.left() + i;
            if (prev >= 0) {
                const ColumnSeries& p = columns[static_cast<std::size_t>(prev)].*series;
                if (s.firstTime - p.lastTime <= maxGap_) painter.drawLine(plot.left() + prev, p.lastY, x, s.firstY);
            }
            painter.drawLine(x, s.minY, x, s.maxY);
            prev = i;
        }
    };
    // The log series is drawn first so the line series lies over it.
    drawSeries(&Column::log, logColor_);
    drawSeries(&Column::line, lineColor_);
}

void StripChart::SetMeanings(const QString& band, const QString& line, const QString& logLine)
{
    bandMeaning_ = band;
    lineMeaning_ = line;
    logMeaning_ = logLine;
}

QString StripChart::Summary() const
{
    // Shows the span in the largest whole unit: 7200 gives "2 h", 120 gives "2 min", and 90 gives
    // "90 s".
    const QString span = span_ >= 3600 && std::fmod(span_, 3600) == 0 ? QStringLiteral("%1 h").arg(span_ / 3600)
                         : span_ >= 60 && std::fmod(span_, 60) == 0  ? QStringLiteral("%1 min").arg(span_ / 60)
                                                                     : QStringLiteral("%1 s").arg(span_);
    const double end = source_ ? source_->LatestTime() : std::nan("");
    if (std::isnan(end))
        return QStringLiteral("Last %1: no data").arg(span);
    int changes = 0, lastBand = -1;
    double line = std::nan(""), logLine = std::nan("");
    source_->Visit(end - span_, end, [&](const StripChartPoint& p) {
        // Counts changes between consecutive points with a band, skipping negative bands. Unlike
        // paintEvent, band indices past bandColors_ still count.
        if (p.band >= 0) {
            if (lastBand >= 0 && p.band != lastBand)
                ++changes;
            lastBand = p.band;
        }
        // Keeps the last non-NaN value of each series in visit order.
        if (!std::isnan(p.line))
            line = p.line;
        if (!std::isnan(p.logLine))
            logLine = p.logLine;
    });
    // Only exactly one change drops the plural "s".
    QString text = QStringLiteral("Last %1: %2 %3 change%4").arg(span).arg(changes).arg(bandMeaning_,
                                                                                    changes == 1 ? "" : "s");
    text += std::isnan(line) ? QStringLiteral(", no %1").arg(lineMeaning_)
                             : QStringLiteral(", last %1 %2 %3").arg(lineMeaning_).arg(line, 0, 'f', 1).arg(lineUnit_);
    text += std::isnan(logLine) ? QStringLiteral(", no %1").arg(logMeaning_)
                                : QStringLiteral(", last %1 %2").arg(logMeaning_).arg(logLine, 0, 'E', 1);
    return text;
}
