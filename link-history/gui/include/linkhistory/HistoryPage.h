#pragma once
// The "History" page of a card window: a legend, then a chart per channel over the last
// 5 min, 1 h or 24 h; and the File menu's export.  The page only reads the channels'
// histories; the program records them whether or not a window shows them.  Its colours
// are the card window's (the page inherits the window's palette).
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "linkhistory/ChannelHistory.h"
#include "linkhistory/HistoryChart.h"

class QComboBox;
class QGridLayout;
class QTabWidget;

namespace linkhistory {

class HistoryPage : public QWidget {
    Q_OBJECT
public:
    // Spans of the selector, in seconds: "5 min", "1 h", "24 h".
    static constexpr double kSpans[3] = {300.0, 3600.0, 86400.0};

    // One chart per channel, titled by `titles` (same length); `levelName` is the
    // card's signal-to-noise measure, "Eb/No" or "Es/No".  The histories outlive the
    // page (the program's HistoryBook owns them).
    HistoryPage(std::vector<const ChannelHistory*> channels, std::vector<QString> titles,
                const QString& levelName = QStringLiteral("Eb/No"), QWidget* parent = nullptr);

    void SetSpanIndex(int index);
    HistoryChart* Chart(int i) const { return charts_.at(static_cast<std::size_t>(i)); }
    QComboBox* SpanSelector() const { return span_; }
    const std::vector<const ChannelHistory*>& Channels() const { return channels_; }

    // Each chart takes its new samples and repaints only when its drawing changes, so a
    // "24 h" chart repaints when a pixel column fills.  Run after each recording while
    // the page is shown (ConsoleHistory::RefreshShownPages), and on show.
    void RefreshCharts();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FollowPalette();
    // Puts as many legend entries to a row as `width` holds.
    void ArrangeLegend(int width);

    std::vector<const ChannelHistory*> channels_;
    std::vector<HistoryChart*> charts_;
    QComboBox* span_ = nullptr;
    QWidget* legend_ = nullptr;
    QGridLayout* legendGrid_ = nullptr;
    std::vector<QWidget*> legendItems_;
    int legendColumns_ = 0;
};

// Adds the page as the last tab, "History", named "TabSheetHistory".
HistoryPage* AddHistoryTab(QTabWidget* tabs, std::vector<const ChannelHistory*> channels, std::vector<QString> titles,
                           const QString& levelName);

enum class ExportResult { Exported, Cancelled, Failed };

// File > Export History...: the file is chosen in the save dialog (starting in
// `initialDirectory`), then the channels' samples are written as one CSV.  A failure is
// logged and shown in an error box captioned "Export History".
ExportResult ExportHistory(QWidget* owner, const std::vector<const ChannelHistory*>& channels,
                           const std::string& initialDirectory);

}  // namespace linkhistory
