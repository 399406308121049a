#include "linkhistory/HistoryPage.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "DialogsService.h"
#include "QelBorFilesUnitQt.h"
#include "QelBorGenUnit.h"
#include "QelWinSpeakerUnit.h"
#include "linkhistory/BerMath.h"

namespace linkhistory {

double HistoryChartSource::LatestTime() const
{
    return ring_.Empty() ? std::nan("") : double(ring_.Newest().hostSecond);
}

int HistoryChartSource::BandOf(LockState state)
{
    switch (state) {
    case LockState::Locked: return 0;
    case LockState::LockedMarginal: return 1;
    case LockState::Searching: return 2;
    case LockState::NoSignal: return 3;
    case LockState::Error: return 4;
    case LockState::Absent: return 5;
    default: return -1;
    }
}

std::vector<QColor> HistoryChartSource::BandColors()
{
    // The card windows' lock colours; no signal is a dark red, as black would not show.
    return {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0), QColor(128, 0, 0), QColor(255, 0, 0),
            QColor(128, 128, 128)};
}

void HistoryChartSource::Visit(double from, double to, const std::function<void(const StripChartPoint&)>& visit) const
{
    const double first = std::max(0.0, std::ceil(from));
    if (first > UINT32_MAX) return;
    for (std::size_t i = ring_.LowerBound(static_cast<uint32_t>(first)); i < ring_.Size(); ++i) {
        const HistorySample& s = ring_.At(i);
        if (s.hostSecond > to) break;
        StripChartPoint p;
        p.time = s.hostSecond;
        p.band = BandOf(s.lock);
        p.line = s.HasEbNo() ? s.EbNoDb() : std::nan("");
        p.logLine = s.Has(kFlagBertActive) && s.bits > 0 ? double(s.errors) / s.bits : std::nan("");
        visit(p);
    }
}

QString HistoryChartSource::TimeLabel(double time) const
{
    // The nearest sample at or before the tick that carries an IRIG time, a few seconds
    // back at most, so the label is the card's time and not a guess across a gap.
    const std::size_t end = ring_.LowerBound(static_cast<uint32_t>(std::max(0.0, std::floor(time)) + 1));
    for (std::size_t k = 0; k < 10 && k < end; ++k) {
        const HistorySample& s = ring_.At(end - 1 - k);
        if (time - s.hostSecond > 10) break;
        if (!s.HasIrigTime()) continue;
        const double irig = s.IrigSecondsOfYear() + (time - s.hostSecond);
        return QString::fromStdString(FormatTimeOfYear(irig).substr(0, 12));  // ddd:hh:mm:ss
    }
    // No card time near the tick: this computer's local time, in the same ddd:hh:mm:ss form,
    // so one axis never mixes two label shapes.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(time));
    return QStringLiteral("%1:").arg(local.date().dayOfYear(), 3, 10, QLatin1Char('0')) +
           local.toString(QStringLiteral("HH:mm:ss"));
}

HistoryPage::HistoryPage(std::vector<const ChannelHistory*> channels, std::vector<QString> titles, QWidget* parent)
    : QWidget(parent), channels_(std::move(channels))
{
    setObjectName(QStringLiteral("PanelHistory"));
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

    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const QString n = QString::number(i + 1);
        auto* title = new QLabel(i < titles.size() ? titles[i] : QStringLiteral("Channel ") + n, this);
        title->setObjectName(QStringLiteral("LabelHistoryChannel") + n);
        auto* chart = new StripChart(this);
        chart->setObjectName(QStringLiteral("StripChartHistory") + n);
        chart->SetBandColors(HistoryChartSource::BandColors());
        chart->SetLineRange(0, 30, QStringLiteral("dB"));
        chart->SetLogRange(-8, 0);
        chart->SetSpan(kSpans[0]);
        sources_.push_back(std::make_unique<HistoryChartSource>(channels_[i]->Ring()));
        chart->SetSource(sources_.back().get());
        layout->addWidget(title);
        layout->addWidget(chart, 1);
        charts_.push_back(chart);
        painted_.push_back({});
    }

    // Runs only while the page is shown: a hidden History tab costs nothing.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("TimerHistoryRepaint"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &HistoryPage::RepaintChanged);
    connect(span_, &QComboBox::currentIndexChanged, this, &HistoryPage::SetSpanIndex);
}

HistoryPage::~HistoryPage()
{
    // The charts go with the page; make sure none paints from a source already freed.
    for (StripChart* chart : charts_) chart->SetSource(nullptr);
}

void HistoryPage::SetSpanIndex(int index)
{
    if (index < 0 || index > 2) return;
    if (span_->currentIndex() != index) span_->setCurrentIndex(index);  // comes back here
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        charts_[i]->SetSpan(kSpans[index]);  // repaints
        MarkPainted(i);
    }
}

bool HistoryPage::Refreshing() const { return timer_->isActive(); }

void HistoryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    for (std::size_t i = 0; i < charts_.size(); ++i) MarkPainted(i);  // shown charts paint
    timer_->start();
}

void HistoryPage::hideEvent(QHideEvent* event)
{
    timer_->stop();
    QWidget::hideEvent(event);
}

void HistoryPage::MarkPainted(std::size_t i)
{
    const HistoryRing& ring = channels_[i]->Ring();
    Painted& painted = painted_[i];
    painted.revision = ring.Revision();
    if (!ring.Empty()) {
        painted.newestSecond = ring.Newest().hostSecond;
        painted.newestLock = ring.Newest().lock;
    }
}

void HistoryPage::RepaintChanged()
{
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        const HistoryRing& ring = channels_[i]->Ring();
        const Painted& painted = painted_[i];
        if (ring.Revision() == painted.revision || ring.Empty()) continue;
        bool repaint = painted.revision == 0;
        const uint64_t fresh = std::min<uint64_t>(ring.Revision() - painted.revision, ring.Size());
        for (std::size_t k = ring.Size() - fresh; k < ring.Size() && !repaint; ++k)
            repaint = ring.At(k).lock != painted.newestLock;
        const double pixelsPerSecond = std::max(1, charts_[i]->PlotRect().width()) / charts_[i]->Span();
        repaint = repaint || (double(ring.Newest().hostSecond) - painted.newestSecond) * pixelsPerSecond >= 1.0;
        if (!repaint) continue;
        MarkPainted(i);
        charts_[i]->update();
    }
}

HistoryPage* AddHistoryTab(QTabWidget* tabs, std::vector<const ChannelHistory*> channels, std::vector<QString> titles)
{
    auto* page = new HistoryPage(std::move(channels), std::move(titles));
    page->setObjectName(QStringLiteral("TabSheetHistory"));
    tabs->addTab(page, QStringLiteral("History"));
    return page;
}

ExportResult ExportHistory(QWidget* owner, const std::vector<const ChannelHistory*>& channels,
                           const std::string& initialDirectory)
{
    std::string path;
    if (!SaveFileDialog(owner, initialDirectory, "csv", path, "History.csv")) return ExportResult::Cancelled;
    std::vector<CsvChannel> list;
    for (const ChannelHistory* history : channels)
        if (history) list.push_back({history->Card(), history->Channel(), &history->Ring()});
    const std::string reason = WriteHistoryCsv(path, list);
    if (reason.empty()) {
        LogInfo("History exported to " + path, 0, false);
        return ExportResult::Exported;
    }
    LogInfo("History export to " + path + " failed: " + reason, 1, false);
    Dialogs().Message("History not exported to " + path + ": " + reason, "Export History", DialogButtons::Ok,
                      DialogIcon::Error);
    return ExportResult::Failed;
}

}  // namespace linkhistory
