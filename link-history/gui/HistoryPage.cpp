/*
 * Builds the History tab: a span selector, a legend of band colours, line and mark swatches, and
 * one titled HistoryChart per channel, with the charts sharing the spare height. A span chosen in
 * the combo box reaches every chart through SetSpanIndex. The legend reflows to as many columns as
 * the width allows on resize and font change, and label ink follows the first chart's text colour
 * when the palette changes. Charts redraw on RefreshCharts, which runs whenever the page is shown.
 * ExportHistory asks for a file, writes the channels as CSV, and logs and reports any failure.
 */
#include "linkhistory/HistoryPage.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "inhouse/DialogsService.h"
#include "inhouse/QelBorFilesUnitQt.h"
#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "linkhistory/BerMath.h"

namespace linkhistory {

namespace {

// Drawn on a clear ground, so the swatches sit on whatever colour the window gives the page.
QPixmap Swatch(const QColor& fill, Qt::BrushStyle style, int w, int h) {
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(0, 0, w, h), QBrush(fill, style));
    return pixmap;
}

// With mark set, draws a 2-pixel vertical tick in the middle, as for the "BER 0" mark. Otherwise
// draws a 2-pixel horizontal line across the centre.
QPixmap LineSwatch(const QColor& colour, int w, int h, bool mark) {
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (mark)
        painter.fillRect(QRect(w / 2 - 1, 1, 2, h - 2), colour);
    else
        painter.fillRect(QRect(0, h / 2 - 1, w, 2), colour);
    return pixmap;
}

}  // namespace

HistoryPage::HistoryPage(std::vector<const ChannelHistory*> channels, std::vector<QString> titles,
                         const QString& levelName, QWidget* parent)
    : QWidget(parent), channels_(std::move(channels)) {
    setObjectName(QStringLiteral("PanelHistory"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* top = new QHBoxLayout;
    auto* spanLabel = new QLabel(QStringLiteral("Span"), this);
    spanLabel->setObjectName(QStringLiteral("LabelHistorySpan"));
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("ComboBoxHistorySpan"));
    span_->addItems({QStringLiteral("5 min"), QStringLiteral("1 h"), QStringLiteral("24 h")});
    top->addWidget(spanLabel);
    top->addWidget(span_);
    top->addStretch(1);
    layout->addLayout(top);

    // The legend: what the band's colours, the lines and the marks mean; as many to a row
    // as the page's width holds (see ArrangeLegend).
    legend_ = new QWidget(this);
    legend_->setObjectName(QStringLiteral("PanelHistoryLegend"));
    legendGrid_ = new QGridLayout(legend_);
    legendGrid_->setContentsMargins(0, 0, 0, 0);
    // The gap between legend columns is one line height, so it scales with the font.
    legendGrid_->setHorizontalSpacing(fontMetrics().height());
    legendGrid_->setVerticalSpacing(2);
    const QFontMetrics fm(font());
    // Swatches are 1.5 line heights wide and two thirds of a line high, at least 6 px: a 15 px
    // line gives 22 x 10.
    const int sw = fm.height() * 3 / 2, sh = std::max(6, fm.height() * 2 / 3);
    struct Entry {
        const char* name;
        QString text;
        QPixmap swatch;
    };
    // Indexes 0 to 5 are read below, so BandColors must supply at least six colours.
    const std::vector<QColor> bands = HistoryChart::BandColors();
    const std::vector<Entry> entries = {
        {"Locked", QStringLiteral("Locked"), Swatch(bands[0], Qt::SolidPattern, sw, sh)},
        {"Marginal", QStringLiteral("Marginal lock"), Swatch(bands[1], Qt::SolidPattern, sw, sh)},
        {"Searching", QStringLiteral("Searching"), Swatch(bands[2], Qt::SolidPattern, sw, sh)},
        {"NoSignal", QStringLiteral("No signal"), Swatch(bands[3], Qt::SolidPattern, sw, sh)},
        {"Error", QStringLiteral("Error"), Swatch(bands[4], Qt::SolidPattern, sw, sh)},
        {"Absent", QStringLiteral("Absent"), Swatch(bands[5], Qt::SolidPattern, sw, sh)},
        {"Simulated", QStringLiteral("Simulated"), Swatch(HistoryChart::SimulatedColor(), Qt::BDiagPattern, sw, sh)},
        {"Level", levelName + QStringLiteral(" (dB)"), LineSwatch(HistoryChart::LevelColor(), sw, sh, false)},
        {"Ber", QStringLiteral("BER"), LineSwatch(HistoryChart::BerColor(), sw, sh, false)},
        {"BerZero", QStringLiteral("BER 0"), LineSwatch(HistoryChart::BerColor(), sw, sh, true)}};
    for (const Entry& e : entries) {
        auto* item = new QWidget(legend_);
        // Object names follow the entry name, for example PanelLegendLocked, ShapeLegendLocked and
        // LabelLegendLocked.
        item->setObjectName(QStringLiteral("PanelLegend") + e.name);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* swatch = new QLabel(item);
        swatch->setObjectName(QStringLiteral("ShapeLegend") + e.name);
        swatch->setPixmap(e.swatch);
        auto* label = new QLabel(e.text, item);
        label->setObjectName(QStringLiteral("LabelLegend") + e.name);
        row->addWidget(swatch);
        row->addWidget(label);
        row->addStretch(1);
        legendItems_.push_back(item);
    }
    // Before the page has a real width, the size hint sets a first arrangement; resizeEvent
    // reflows it later.
    ArrangeLegend(sizeHint().width());
    layout->addWidget(legend_);

    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const QString n = QString::number(i + 1);
        // A channel without a title gets "Channel n", numbered from 1.
        auto* title = new QLabel(i < titles.size() ? titles[i] : QStringLiteral("Channel ") + n, this);
        title->setObjectName(QStringLiteral("LabelHistoryChannel") + n);
        auto* chart = new HistoryChart(channels_[i]->Ring(), levelName, this);
        chart->setObjectName(QStringLiteral("ChartHistory") + n);
        // Starts at kSpans[0] to match the combo box's first item, which is selected by default.
        chart->SetSpan(kSpans[0]);
        title->setBuddy(chart);  // names the chart for screen readers
        layout->addWidget(title);
        layout->addWidget(chart, 1);
        charts_.push_back(chart);
    }
    // Runs after the charts exist, because the ink is taken from the first chart.
    FollowPalette();
    // Connected last, so filling the combo box during construction does not trigger it.
    connect(span_, &QComboBox::currentIndexChanged, this, &HistoryPage::SetSpanIndex);
}

void HistoryPage::SetSpanIndex(int index) {
    // Only three spans exist; any other index is ignored, including -1 from a cleared combo box.
    if (index < 0 || index > 2) return;
    // A direct call that changes the combo box emits currentIndexChanged, which re-enters with the
    // same index and sets the charts. The outer call then sets them again.
    if (span_->currentIndex() != index) span_->setCurrentIndex(index);  // comes back here
    for (HistoryChart* chart : charts_) chart->SetSpan(kSpans[index]);
}

void HistoryPage::ArrangeLegend(int width) {
    int widest = 1;
    for (QWidget* item : legendItems_) widest = std::max(widest, item->sizeHint().width());
    const int spacing = legendGrid_->horizontalSpacing();
    // Leaves out the page margins and 8 px of slack.
    const int room = width - contentsMargins().left() - contentsMargins().right() - 8;
    // n columns need n*widest + (n-1)*spacing, hence (room+spacing)/(widest+spacing): room 600,
    // widest 110 and spacing 15 give 615/125 = 4 columns. The result is kept between 1 and the
    // item count.
    const int columns = std::clamp((room + spacing) / (widest + spacing), 1, static_cast<int>(legendItems_.size()));
    // A resize that keeps the column count leaves the grid untouched.
    if (columns == legendColumns_) return;
    legendColumns_ = columns;
    for (QWidget* item : legendItems_) legendGrid_->removeWidget(item);
    // Items are placed row by row: with 4 columns, item 5 goes to row 1, column 1.
    for (std::size_t i = 0; i < legendItems_.size(); ++i)
        legendGrid_->addWidget(legendItems_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
}

void HistoryPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ArrangeLegend(width());
}

void HistoryPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) FollowPalette();
    if (event->type() == QEvent::FontChange) {
        // Clearing the cached count makes ArrangeLegend re-place the items even if the new font
        // gives the same count.
        legendColumns_ = 0;
        ArrangeLegend(width());
    }
}

void HistoryPage::FollowPalette() {
    // The card window's background, with ink that reads on it; the span selector keeps
    // the standard look.
    const QColor ink = charts_.empty() ? QColor(255, 255, 255) : charts_.front()->TextColor();
    // findChildren searches recursively, so legend labels, channel titles and the span label all
    // take the ink. The combo box is not a QLabel and keeps its palette.
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ink);
        label->setPalette(p);
    }
}

void HistoryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RefreshCharts();  // what was recorded while hidden, at once
}

void HistoryPage::RefreshCharts() {
    for (HistoryChart* chart : charts_) chart->Refresh();
}

HistoryPage* AddHistoryTab(QTabWidget* tabs, std::vector<const ChannelHistory*> channels, std::vector<QString> titles,
                           const QString& levelName) {
    // Created without a parent; addTab reparents the page into the tab widget.
    auto* page = new HistoryPage(std::move(channels), std::move(titles), levelName);
    page->setObjectName(QStringLiteral("TabSheetHistory"));
    tabs->addTab(page, QStringLiteral("History"));
    return page;
}

ExportResult ExportHistory(QWidget* owner, const std::vector<const ChannelHistory*>& channels,
                           const std::string& initialDirectory) {
    std::string path;
    // A cancelled dialog returns before anything is written.
    if (!SaveFileDialog(owner, initialDirectory, "csv", path, "History.csv")) return ExportResult::Cancelled;
    std::vector<CsvChannel> list;
    for (const ChannelHistory* history : channels)
        if (history) list.push_back({history->Card(), history->Channel(), &history->Ring(), history->SimulatedCard()});
    const std::string reason = WriteHistoryCsv(path, list);
    // An empty reason means the file was written.
    if (reason.empty()) {
        LogInfo("History exported to " + path, 0, false);
        return ExportResult::Exported;
    }
    LogInfo("History export to " + path + " failed: " + reason, 1, false);
    inhouse::Dialogs().Message("History not exported to " + path + ": " + reason, "Export History",
                               inhouse::DialogButtons::Ok, inhouse::DialogIcon::Error);
    return ExportResult::Failed;
}

}  // namespace linkhistory
