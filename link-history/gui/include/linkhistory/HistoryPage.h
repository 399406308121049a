#pragma once
// The "History" page of a card window: a strip chart per channel over the last 5 min,
// 1 h or 24 h, and the File menu's export.  The page only reads the channels' histories;
// the program records them whether or not a window shows them.
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "StripChart.h"
#include "linkhistory/ChannelHistory.h"

class QComboBox;
class QTabWidget;
class QTimer;

namespace linkhistory {

// Chart data from one channel's ring: the lock as a band (severity order: locked,
// marginal, searching, no signal, error, absent), Eb/No as the line, the per-second BER
// as the log line; times are host seconds, labelled in the IRIG time recorded with them.
class HistoryChartSource : public StripChartSource {
public:
    explicit HistoryChartSource(const HistoryRing& ring) : ring_(ring) {}
    double LatestTime() const override;
    void Visit(double from, double to, const std::function<void(const StripChartPoint&)>& visit) const override;
    QString TimeLabel(double time) const override;

    static std::vector<QColor> BandColors();
    static int BandOf(LockState state);  // -1 for Unknown

private:
    const HistoryRing& ring_;
};

class HistoryPage : public QWidget {
    Q_OBJECT
public:
    // Spans of the selector, in seconds: "5 min", "1 h", "24 h".
    static constexpr double kSpans[3] = {300.0, 3600.0, 86400.0};

    // One chart per channel, titled by `titles` (same length).  The histories outlive
    // the page (the program's HistoryBook owns them).
    HistoryPage(std::vector<const ChannelHistory*> channels, std::vector<QString> titles, QWidget* parent = nullptr);
    ~HistoryPage() override;

    void SetSpanIndex(int index);
    StripChart* Chart(int i) const { return charts_.at(static_cast<std::size_t>(i)); }
    QComboBox* SpanSelector() const { return span_; }
    // Repaints while shown: true only between show and hide.
    bool Refreshing() const;
    const std::vector<const ChannelHistory*>& Channels() const { return channels_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Repaints a chart once its newest samples move the time axis by a pixel or change
    // the lock; until then the chart would look the same, so a "24 h" chart repaints
    // every few minutes, not every second.
    void RepaintChanged();
    void MarkPainted(std::size_t i);

    std::vector<const ChannelHistory*> channels_;
    std::vector<std::unique_ptr<HistoryChartSource>> sources_;
    std::vector<StripChart*> charts_;
    struct Painted {  // the history as of the last repaint request
        uint64_t revision = 0;
        uint32_t newestSecond = 0;
        LockState newestLock = LockState::Unknown;
    };
    std::vector<Painted> painted_;
    QComboBox* span_ = nullptr;
    QTimer* timer_ = nullptr;
};

// Adds the page as the last tab, "History", named "TabSheetHistory".
HistoryPage* AddHistoryTab(QTabWidget* tabs, std::vector<const ChannelHistory*> channels, std::vector<QString> titles);

enum class ExportResult { Exported, Cancelled, Failed };

// File > Export History...: the file is chosen in the save dialog (starting in
// `initialDirectory`), then the channels' samples are written as one CSV.  A failure is
// logged and shown in an error box captioned "Export History".
ExportResult ExportHistory(QWidget* owner, const std::vector<const ChannelHistory*>& channels,
                           const std::string& initialDirectory);

}  // namespace linkhistory
