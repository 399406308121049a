/*
 * Gives HistoryChart a screen-reader interface and the worded summary it reads out.
 * InstallChartAccessible registers Factory with Qt accessibility once per process. Factory wraps
 * each HistoryChart in a ChartAccessible, which falls back to the buddy caption for a name and to
 * Summary() for a description. Summary walks the chart's ring over the current span and reports
 * lock changes, the last lock state, the last level and the last BER.
 */
#include "linkhistory/HistoryChart.h"

#include <QAccessibleWidget>

#include <cmath>

#include "inhouse/AccessibleWidgets.h"
#include "linkhistory/HistoryRing.h"

namespace linkhistory {

namespace {

// Uses the largest unit that divides evenly: 3600 gives "1 h" and 300 gives "5 min". 90 gives "90
// s", because 90 is not a whole number of minutes.
QString SpanText(double seconds) {
    if (seconds >= 3600 && std::fmod(seconds, 3600) == 0) return QStringLiteral("%1 h").arg(seconds / 3600);
    if (seconds >= 60 && std::fmod(seconds, 60) == 0) return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 s").arg(seconds);
}

// A screen reader's view of a chart: named by the caption whose buddy it is, described
// in words. The description is made when it is asked for, so the chart pays nothing for
// it while no one reads it.
class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(HistoryChart* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

    QString text(QAccessible::Text t) const override {
        const auto* chart = static_cast<const HistoryChart*>(widget());
        // A name or description set explicitly on the widget wins; only empty ones are replaced.
        if (t == QAccessible::Name && chart->accessibleName().isEmpty()) return inhouse::BuddyCaption(chart);
        if (t == QAccessible::Description && chart->accessibleDescription().isEmpty()) return chart->Summary();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // The exact class name is matched before casting. Returning nullptr leaves every other object
    // to other factories or the default interface.
    if (className == QLatin1String("linkhistory::HistoryChart"))
        if (auto* chart = qobject_cast<HistoryChart*>(object)) return new ChartAccessible(chart);
    return nullptr;
}

}  // namespace

void InstallChartAccessible() {
    // The function-local static initialiser runs once, so repeated calls install the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

QString HistoryChart::Summary() const {
    const QString span = SpanText(span_);
    if (ring_.Empty()) return QStringLiteral("Last %1: no samples").arg(span);
    const uint32_t newest = ring_.Newest().hostSecond;
    // The window holds span_ seconds and ends at the newest sample inclusive: newest 1000 with
    // span 300 gives from = 701. When newest is smaller than the span, it starts at 0 instead of
    // wrapping the unsigned value.
    const uint32_t from = newest >= span_ ? newest - static_cast<uint32_t>(span_) + 1 : 0;
    int changes = 0;
    bool haveLock = false, lastLocked = false;
    double level = std::nan(""), ber = std::nan("");
    for (std::size_t i = ring_.LowerBound(from); i < ring_.Size(); ++i) {
        const HistorySample& s = ring_.At(i);
        if (s.Has(kFlagSimulateMode)) continue;  // invented: neither lock nor values
        // Unknown and Absent neither count as a change nor break the run, so locked, unknown,
        // locked gives zero changes.
        if (s.lock != LockState::Unknown && s.lock != LockState::Absent) {
            const bool locked = IsLocked(s.lock);
            // The first known state only sets the baseline.
            if (haveLock && locked != lastLocked) ++changes;
            haveLock = true;
            lastLocked = locked;
        }
        // Later samples overwrite earlier ones, so level and ber end as the newest values in the
        // window; NaN means none was seen.
        if (s.HasEbNo()) level = s.EbNoDb();
        if (s.Has(kFlagCounted) && s.bits > 0) ber = double(s.errors) / s.bits;
    }
    QString text = QStringLiteral("Last %1: %2 lock change%3").arg(span).arg(changes).arg(changes == 1 ? "" : "s");
    if (haveLock) text += lastLocked ? QStringLiteral(", locked") : QStringLiteral(", not locked");
    text += std::isnan(level) ? QStringLiteral(", no %1").arg(levelName_)
                              : QStringLiteral(", last %1 %2 dB").arg(levelName_).arg(level, 0, 'f', 1);
    text += std::isnan(ber) ? QStringLiteral(", no BER") : QStringLiteral(", last BER %1").arg(ber, 0, 'E', 1);
    return text;
}

}  // namespace linkhistory
