/*
 * Draws one channel's link history as a strip chart: a band row of lock-state colours, a level
 * line on a 0 to 30 dB scale on the left, a BER line on a decade scale from 1E-8 to 1 on the
 * right, a "0" row for seconds with no errors, and time labels below. Measure derives every
 * rectangle from the font and the widget size; the paint draws the axes, reusing a cached pixmap
 * when it can, then summarises the sample ring into one column per plot pixel and draws the
 * columns in batched calls. Labels are laid out once and cached, and every drawn label's rectangle
 * is recorded so a later tick that would overlap it is skipped. Refresh repaints only when the
 * newest column's look changed or the layout must be rebuilt.
 */
#include "linkhistory/HistoryChart.h"

#include "linkhistory/ChannelRecorder.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelTimersUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"

namespace linkhistory {

namespace {

constexpr double kLevelLow = 0.0, kLevelHigh = 30.0;  // dB
// Decade exponents of the BER scale: 1E-8 at the bottom up to 1 (10^0) at the top.
constexpr int kDecadeLow = -8, kDecadeHigh = 0;
constexpr int kGap = 3;  // pixels between a label and what it names
// Bounds the laid-out labels kept: the time axis brings new ones as time passes.
constexpr int kLaidTextsKept = 256;

// Spans between time ticks; the first whose labels keep a clear gap is used.
constexpr double kTimeSteps[] = {10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

// Dark means a lightness under one half, e.g. the console's dark blue.
bool Dark(const QColor& c) { return c.lightnessF() < 0.5; }

// Grid lines stand out gently: 70% lighter on a dark background, darker on a light one.
QColor GridColour(const QColor& background) {
    return Dark(background) ? background.lighter(170) : background.darker(130);
}

// Where QPainter::drawText(r, flags, ...) puts a one-line text of `size`: the same sums
// in the same order, so a label laid out once lands on the pixels drawText gave it.
QRectF Placed(const QRect& r, int flags, const QSizeF& size) {
    // Left and top alignment leave the text at the rectangle's own corner.
    qreal x = 0, y = 0;
    if (flags & Qt::AlignRight)
        x = r.width() - size.width();
    else if (flags & Qt::AlignHCenter)
        x = (r.width() - size.width()) / 2;
    if (flags & Qt::AlignBottom)
        y = r.height() - size.height();
    else if (flags & Qt::AlignVCenter)
        y = (r.height() - size.height()) / 2;
    // Example: r = (10, 0, 100, 20), size 40 x 14, AlignRight | AlignVCenter gives x = 60, y = 3,
    // placed at (70, 3, 40, 14).
    return {r.x() + x, r.y() + y, size.width(), size.height()};
}

}  // namespace

// Pixel rectangles and edges of one paint, recomputed by Measure from the current font and size.
struct HistoryChart::Layout {
    int line = 0;  // text line height
    QRect band, plot, zeroRow;
    QRect leftTitle, rightTitle;  // strips the rotated titles are centred in
    int leftTicksRight = 0, rightTicksLeft = 0;
    int timeLabelsTop = 0;
    QRect timeTitle;
};

// Indexed by a column's band value, as the band runs are filled.
std::vector<QColor> HistoryChart::BandColors() {
    // The card windows' lock colours; no signal is black, which shows on the console's blue.
    return {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0),
            QColor(0, 0, 0),   QColor(255, 128, 0), QColor(128, 128, 128)};
}

HistoryChart::HistoryChart(const HistoryRing& ring, const QString& levelName, QWidget* parent)
    : QWidget(parent), ring_(ring), levelName_(levelName) {
    setObjectName(QStringLiteral("HistoryChart"));
    // The paint covers every pixel, by filling the whole rectangle or by drawing a full-size
    // pixmap, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    InstallChartAccessible();
}

const HistoryChart::FontMeasures& HistoryChart::Measures() const {
    // Measured once per font; changeEvent drops the cache on a font change.
    if (!measures_) {
        const QFontMetrics fm(font());
        measures_ = FontMeasures{fm.height(), fm.horizontalAdvance(QStringLiteral("30")),
                                 fm.horizontalAdvance(QStringLiteral("1E-8")),
                                 fm.horizontalAdvance(QStringLiteral("000:00:00:00"))};
    }
    return *measures_;
}

const HistoryChart::LaidText& HistoryChart::Laid(const QString& text) {
    auto it = laid_.find(text);
    if (it != laid_.end()) return *it;
    // The whole cache is dropped at the bound rather than evicting single entries, since new time
    // labels keep arriving.
    if (laid_.size() >= kLaidTextsKept) laid_.clear();
    LaidText laid;
    laid.text.setText(text);
    laid.text.setTextFormat(Qt::PlainText);
    // Size as drawText would lay the text out; the advance is kept separately for spacing the time
    // labels.
    laid.size = QFontMetricsF(font()).boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, text).size();
    laid.advance = QFontMetrics(font()).horizontalAdvance(text);
    return *laid_.insert(text, std::move(laid));
}

void HistoryChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Everything laid out with the old font is dropped; the axes pixmap is checked against the
    // font at the next paint.
    if (event->type() == QEvent::FontChange) {
        measures_.reset();
        laid_.clear();
        for (Title& t : titles_) t.layout.reset();
    }
}

QColor HistoryChart::TextColor() const {
    return Dark(palette().color(QPalette::Window)) ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

HistoryChart::Layout HistoryChart::Measure() const {
    const FontMeasures& fm = Measures();
    Layout l;
    l.line = fm.line;
    const int leftTicks = fm.levelTicks;
    const int rightTicks = fm.berTicks;
    // Left margin: gap, rotated title one line wide, gap, level tick labels as wide as "30", gap;
    // the right mirrors it with "1E-8".
    const int left = kGap + l.line + kGap + leftTicks + kGap;
    const int right = kGap + rightTicks + kGap + l.line + kGap;
    const int bandHeight = std::max(8, l.line / 2);
    const int zeroHeight = std::max(6, l.line / 3);
    // Under the plot: the "0" row, its label clear of "1E-8", then the time labels and title.
    const int zeroCentreBelow = l.line + 4;  // "0" clear of "1E-8" whatever the line height
    // Example with a line of 14: zeroCentreBelow 18, bottom = 18 + 7 + 3 + 14 + 3 + 14 + 3 = 62
    // pixels under the plot.
    const int bottom = zeroCentreBelow + l.line / 2 + kGap + l.line + kGap + l.line + kGap;
    const int width = std::max(1, this->width() - left - right);
    l.band = QRect(left, kGap, width, bandHeight);
    // With a line of 14: the band spans y 3 to 10, so the plot starts at 10 + 1 + 3 + 7 = 21.
    const int plotTop = l.band.bottom() + 1 + kGap + l.line / 2;  // room for the top labels' upper half
    // The plot keeps at least 2 rows and the band at least 1 column on a widget too small for its
    // margins.
    l.plot = QRect(left, plotTop, width, std::max(2, height() - plotTop - bottom));
    const int zeroCentre = l.plot.bottom() + zeroCentreBelow;
    l.zeroRow = QRect(left, zeroCentre - zeroHeight / 2, width, zeroHeight);
    l.leftTitle = QRect(kGap, l.plot.top(), l.line, l.plot.height());
    l.rightTitle = QRect(this->width() - kGap - l.line, l.plot.top(), l.line, l.plot.height());
    l.leftTicksRight = l.plot.left() - kGap;
    l.rightTicksLeft = l.plot.right() + 1 + kGap;
    l.timeLabelsTop = zeroCentre + l.line / 2 + kGap;
    l.timeTitle = QRect(l.plot.left(), l.timeLabelsTop + l.line + kGap, width, l.line);
    return l;
}

// Three label rows of line + 2 pixels, the same measure PaintAxes uses to count rows; the width
// leaves room for two time labels.
QSize HistoryChart::minimumSizeHint() const {
    const FontMeasures& fm = Measures();
    const int line = fm.line;
    const int label = fm.timeLabel;
    // Margins as Measure lays them out, around a plot of three label rows.
    const int height = kGap + std::max(8, line / 2) + 1 + kGap + line / 2 + 3 * (line + 2) + line + 4 + line / 2 +
                       kGap + line + kGap + line + kGap;
    const int width = 2 * (kGap + line + kGap) + fm.levelTicks + fm.berTicks + 2 * label + 2 * line;
    return {width, height};
}

QSize HistoryChart::sizeHint() const {
    const QSize least = minimumSizeHint();
    // At least 420 wide and four lines taller than the least.
    return {std::max(420, least.width()), least.height() + 4 * Measures().line};
}

// Each recomputes the whole layout from the current size.
QRect HistoryChart::BandRect() const { return Measure().band; }
QRect HistoryChart::PlotRect() const { return Measure().plot; }
QRect HistoryChart::ZeroRowRect() const { return Measure().zeroRow; }

void HistoryChart::SetSpan(double seconds) {
    // A span under one second is raised to one.
    span_ = std::max(1.0, seconds);
    update();
}

void HistoryChart::Reconfigure() {
    const int width = PlotRect().width();
    // The columns are configured again only when the plot width or the span differ from the last
    // configuration.
    if (width == configuredWidth_ && span_ == configuredSpan_) return;
    configuredWidth_ = width;
    configuredSpan_ = span_;
    columns_.Configure(span_, width);
}

int HistoryChart::YForLevel(double dB, const QRect& plot) const {
    // Values outside 0 to 30 dB are pinned to the plot's edges. Example: plot bottom 120, height
    // 101, 15 dB gives share 0.5 and y = 120 - 50 = 70.
    const double share = (std::clamp(dB, kLevelLow, kLevelHigh) - kLevelLow) / (kLevelHigh - kLevelLow);
    return plot.bottom() - static_cast<int>(std::lround(share * (plot.height() - 1)));
}

int HistoryChart::YForDecade(double decade, const QRect& plot) {
    // Example: decade -4 is half way up, the same y as 15 dB on the level scale.
    const double share =
        (std::clamp(decade, double(kDecadeLow), double(kDecadeHigh)) - kDecadeLow) / double(kDecadeHigh - kDecadeLow);
    return plot.bottom() - static_cast<int>(std::lround(share * (plot.height() - 1)));
}

// Pixel summary of the newest column only; an empty history gives a default-constructed look.
HistoryChart::NewestLook HistoryChart::Look() const {
    NewestLook look;
    if (columns_.Empty()) return look;
    look.index = columns_.NewestIndex();
    const HistoryColumn& c = *columns_.At(look.index);
    const QRect plot = PlotRect();
    look.band = c.band;
    look.simulated = c.simulated;
    look.berZero = c.berZero;
    if (c.hasEbNo) {
        // The column keeps levels in hundredths of a dB.
        look.levelLow = YForLevel(c.ebMin / 100.0, plot);
        look.levelHigh = YForLevel(c.ebMax / 100.0, plot);
    }
    if (c.hasBer) {
        look.berLow = YForDecade(c.berMin, plot);
        look.berHigh = YForDecade(c.berMax, plot);
    }
    return look;
}

bool HistoryChart::Refresh() {
    // After a resize or span change the paint reconfigures and summarises the whole ring again, so
    // only a repaint is asked for.
    if (PlotRect().width() != configuredWidth_ || span_ != configuredSpan_) {
        update();  // the paint summarises afresh
        return true;
    }
    const NewestLook before = Look();
    walked_ = columns_.Update(ring_);
    // New samples that leave the newest column's pixels as they were cost no repaint; the result
    // says whether one was scheduled.
    if (walked_ == 0 || Look() == before) return false;
    update();
    return true;
}

QString HistoryChart::TimeLabel(double hostSecond, bool cardTime, double irigOffset) const {
    if (cardTime) {
        // Card time is host time shifted by the IRIG offset and wrapped into one year; fmod keeps
        // the sign, so a negative result is moved up by a year.
        double irig = std::fmod(hostSecond + irigOffset, inhouse::kMaxSecondsOfYear);
        if (irig < 0) irig += inhouse::kMaxSecondsOfYear;
        return QString::fromStdString(FormatTimeOfYear(irig).substr(0, 12));  // ddd:hh:mm:ss
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(hostSecond));
    // Host time: local day of the year padded to three digits, then hours, minutes and seconds,
    // the same shape as the card label.
    return QStringLiteral("%1:").arg(local.date().dayOfYear(), 3, 10, QLatin1Char('0')) +
           local.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

// As drawText does: clipped to `r` only when the text overflows it.
void DrawLaid(QPainter& painter, const QRect& r, const QStaticText& text, const QRectF& at) {
    // Clipping costs a painter save and restore, so it is set only for text that reaches outside
    // its rectangle.
    const bool clip = !QRectF(r).contains(at);
    if (clip) {
        painter.save();
        painter.setClipRect(QRectF(r), Qt::IntersectClip);
    }
    painter.drawStaticText(at.topLeft(), text);
    if (clip) painter.restore();
}

}  // namespace

// Always draws, and records where, so later ticks keep clear of it.
void HistoryChart::Text(QPainter& painter, const QRect& r, int flags, const QString& s) {
    const LaidText& laid = Laid(s);
    const QRectF at = Placed(r, flags, laid.size);
    DrawLaid(painter, r, laid.text, at);
    texts_.push_back({s, at.toAlignedRect()});
}

bool HistoryChart::Tick(QPainter& painter, const QRect& r, int flags, const QString& s) {
    const LaidText& laid = Laid(s);
    const QRectF at = Placed(r, flags, laid.size);
    const QRect bounds = at.toAlignedRect();
    for (const DrawnText& t : texts_)
        if (t.rect.adjusted(-1, -1, 1, 1).intersects(bounds)) return false;
    // A tick that would leave the widget is dropped rather than clipped; the result says whether
    // it was drawn.
    if (!rect().contains(bounds)) return false;
    DrawLaid(painter, r, laid.text, at);
    texts_.push_back({s, bounds});
    return true;
}

void HistoryChart::PaintAxes(QPainter& painter, const Layout& l) {
    const QColor background = palette().color(QPalette::Window);
    const QColor ink = TextColor();
    const QColor grid = GridColour(background);
    painter.fillRect(rect(), background);

    // Axis titles first: the level on the left, BER on the right (read bottom to top),
    // the time axis's below; then the "0" row's label.
    const auto rotatedTitle = [&](Title& t, const QRect& strip, const QString& title, const QColor& colour) {
        // The strip as seen after rotation: its height becomes the text's width.
        const QRect r(0, 0, strip.height(), strip.width());
        // The text layout is built again only when missing, when the strip's length changed or
        // when the title text changed.
        if (!t.layout || t.width != r.width() || t.title != title) {
            t.title = title;
            t.width = r.width();
            // A title longer than the strip is cut with an ellipsis.
            t.shown = QFontMetrics(font()).elidedText(title, Qt::ElideRight, r.width());
            // One unwrapped line, as drawText lays it out.
            QTextOption option;
            option.setTextDirection(painter.layoutDirection());
            option.setWrapMode(QTextOption::ManualWrap);
            t.layout = std::make_unique<QTextLayout>(t.shown, painter.font());
            t.layout->setTextOption(option);
            t.layout->setCacheEnabled(true);
            t.layout->beginLayout();
            // A line far wider than any title keeps it on a single line.
            t.layout->createLine().setLineWidth(0x01000000);
            t.layout->endLayout();
        }
        const QTextLine line = t.layout->lineAt(0);
        const QRectF at = Placed(r, Qt::AlignCenter, Laid(t.shown).size);
        painter.save();
        // The origin moves to the strip's bottom-left corner and turns a quarter anticlockwise, so
        // the title reads bottom to top.
        painter.translate(strip.left(), strip.bottom() + 1);
        painter.rotate(-90);
        painter.setPen(colour);
        if (!QRectF(r).contains(at)) painter.setClipRect(QRectF(r), Qt::IntersectClip);
        // Centred across by the line's own advance, and placed down by the same sums as a
        // non-rotated label.
        line.draw(&painter, QPointF(r.x() + (r.width() - line.horizontalAdvance()) / 2, at.y()));
        painter.restore();
        const QRect b = at.toAlignedRect();
        // The rotated box mapped back into widget coordinates, so ticks can keep clear of the
        // title.
        texts_.push_back(
            {t.shown, QRect(strip.left() + b.top(), strip.bottom() + 1 - b.right(), b.height(), b.width())});
    };
    rotatedTitle(titles_[0], l.leftTitle, LevelTitle(), LevelColor());
    rotatedTitle(titles_[1], l.rightTitle, BerTitle(), BerColor());
    painter.setPen(ink);
    Text(painter, l.timeTitle, Qt::AlignHCenter | Qt::AlignTop, timeTitle_);
    const QPoint zeroCentre = l.zeroRow.center();
    const int rightLabels = l.rightTitle.left() - kGap - l.rightTicksLeft;
    Text(painter, QRect(l.rightTicksLeft, zeroCentre.y() - l.line / 2, rightLabels, l.line),
         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0"));

    // The plot, the "0" row and the axes' ticks, every 5 dB or, short of room, 10.
    painter.setPen(grid);
    painter.drawRect(l.plot.adjusted(0, 0, -1, -1));
    painter.drawRect(l.zeroRow.adjusted(0, 0, -1, -1));
    // Example: a plot 100 high with a line of 14 fits 6 rows, giving level ticks every 10 dB and
    // decade ticks every 2.
    const int rows = l.plot.height() / (l.line + 2);  // labels that fit one above another
    const int levelStep = rows >= 7 ? 5 : rows >= 4 ? 10 : 30;
    for (int dB = 0; dB <= 30; dB += levelStep) {
        const int y = YForLevel(dB, l.plot);
        painter.setPen(grid);
        // The lines at 0 and 30 dB would fall on the plot's border, which is already drawn.
        if (dB > 0 && dB < 30) painter.drawLine(l.plot.left(), y, l.plot.right(), y);
        painter.setPen(ink);
        Tick(painter, QRect(0, y - l.line / 2, l.leftTicksRight, l.line), Qt::AlignRight | Qt::AlignVCenter,
             QString::number(dB));
    }
    const int decadeStep = rows >= 5 ? 2 : rows >= 3 ? 4 : 8;
    for (int d = kDecadeLow; d <= kDecadeHigh; d += decadeStep) {
        const int y = YForDecade(d, l.plot);
        Tick(painter, QRect(l.rightTicksLeft, y - l.line / 2, rightLabels, l.line), Qt::AlignLeft | Qt::AlignVCenter,
             d == 0 ? QStringLiteral("1") : QStringLiteral("1E%1").arg(d));
    }
}

void HistoryChart::paintEvent(QPaintEvent*) {
    Reconfigure();
    walked_ = columns_.Update(ring_);
    texts_.clear();
    columnsPainted_ = 0;

    bool cardTime = false;
    double irigOffset = 0;
    // Looks back over at most the 10 newest samples for one with IRIG time outside simulate mode;
    // the first found sets the offset from host seconds to IRIG seconds of the year.
    for (std::size_t k = 0; k < 10 && k < ring_.Size(); ++k) {
        const HistorySample& s = ring_.At(ring_.Size() - 1 - k);
        if (s.Has(kFlagSimulateMode) || !s.HasIrigTime()) continue;
        cardTime = true;
        irigOffset = s.IrigSecondsOfYear() - s.hostSecond;
        break;
    }
    timeTitle_ = cardTime ? QStringLiteral("card time") : QStringLiteral("host time");

    QPainter painter(this);
    const QColor background = palette().color(QPalette::Window);
    const QColor ink = TextColor();
    const QColor grid = GridColour(background);
    const Layout l = Measure();
    // The pixmap lands on the pixels a direct paint would only when the painter maps the
    // chart's origin onto a whole device pixel at the pixmap's own scale; otherwise (a
    // render() into another device, a chart at a half-pixel offset) the axes are drawn.
    const qreal dpr = devicePixelRatioF();
    const QTransform device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale && device.m11() == dpr && device.m22() == dpr &&
        device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy())) {
        // The pixmap is redrawn when anything that changes the axes' look differs from when it was
        // made.
        if (axes_.pixmap.isNull() || axes_.size != size() || axes_.dpr != dpr || axes_.font != font() ||
            axes_.background != background || axes_.direction != layoutDirection() ||
            axes_.levelTitle != LevelTitle() || axes_.timeTitle != timeTitle_) {
            QPixmap pixmap((QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1)));
            pixmap.setDevicePixelRatio(dpr);
            QPainter layer(&pixmap);
            layer.setFont(font());
            layer.setLayoutDirection(layoutDirection());
            PaintAxes(layer, l);
            layer.end();
            // The label rectangles recorded while drawing the axes are cached with the pixmap, so
            // ticks drawn later still avoid them.
            axes_ = {size(), dpr, font(), background, layoutDirection(), LevelTitle(), timeTitle_, pixmap, texts_};
        } else {
            texts_ = axes_.texts;
        }
        painter.drawPixmap(0, 0, axes_.pixmap);
    } else {
        PaintAxes(painter, l);
    }
    painter.setPen(ink);
    // With no columns only the axes are shown.
    if (columns_.Empty()) return;

    const double perColumn = columns_.SecondsPerColumn();
    const int64_t newest = columns_.NewestIndex();
    const auto xOf = [&](int64_t index) { return l.plot.right() - static_cast<int>(newest - index); };
    // Example: 2 seconds per column, newest column 999 and a plot 300 wide give newestEnd 2000 and
    // spanStart 1400.
    const double newestEnd = (newest + 1) * perColumn;
    const double spanStart = newestEnd - l.plot.width() * perColumn;
    const int labelWidth = Measures().timeLabel + l.line;
    // Example: 2 seconds per column and labels 100 pixels wide need a step of at least 200
    // seconds, so 300 is taken; the largest step is used when none fits.
    double step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (double s : kTimeSteps)
        if (s / perColumn >= labelWidth) {
            step = s;
            break;
        }
    int lastRight = -1000;
    // Ticks fall on whole multiples of the step, so their labels show round times.
    for (double t = std::ceil(spanStart / step) * step; t < newestEnd; t += step) {
        const int x = l.plot.right() - static_cast<int>(std::lround((newestEnd - t) / perColumn));
        if (x < l.plot.left()) continue;
        painter.setPen(grid);
        painter.drawLine(x, l.plot.top(), x, l.plot.bottom());
        const QString label = TimeLabel(t, cardTime, irigOffset);
        const int w = Laid(label).advance;
        // The label is centred on its tick but kept inside the widget.
        const int left = std::clamp(x - w / 2, 1, std::max(1, width() - w - 2));
        // A label closer than one line to the previous one is skipped, though its grid line stays.
        if (left <= lastRight + l.line) continue;
        painter.setPen(ink);
        if (Tick(painter, QRect(left, l.timeLabelsTop, w, l.line), Qt::AlignCenter, label)) lastRight = left + w;
    }
    if (lastRight < 0) {
        // A chart too narrow for a tick on a round time: the newest second, at the right end.
        const QString label = TimeLabel(std::floor(newestEnd - perColumn), cardTime, irigOffset);
        const int w = Laid(label).advance;
        Tick(painter, QRect(std::max(1, l.plot.right() - w), l.timeLabelsTop, w, l.line), Qt::AlignCenter, label);
    }

    // The columns: band (hatched where simulated), level and BER lines joined where the
    // record is, "0" marks.  Runs of one band colour are filled at once and each line is
    // drawn in one call, so a repaint costs about the same however full its columns are.
    const std::vector<QColor> bands = BandColors();
    const QBrush hatch(SimulatedColor(), Qt::BDiagPattern);
    std::vector<QLine> levelLines, berLines;
    std::vector<QRect> zeroMarks, hatched;
    // Runs are filled when they end, so one fillRect covers many columns of one colour.
    int runBand = -1, runLeft = 0, runRight = -1;  // the band run being gathered
    const auto endRun = [&] {
        if (runBand >= 0 && runRight >= runLeft)
            painter.fillRect(runLeft, l.band.top(), runRight - runLeft + 1, l.band.height(),
                             bands[static_cast<std::size_t>(runBand)]);
        runBand = -1;
    };
    const HistoryColumn* previous = nullptr;
    const HistoryColumn* previousLevel = nullptr;
    int previousLevelX = 0;
    const HistoryColumn* previousBer = nullptr;
    int previousBerX = 0;
    const int half = l.band.height() / 2;
    // Oldest to newest across the plot, one column per pixel.
    for (int64_t index = newest - l.plot.width() + 1; index <= newest; ++index) {
        const HistoryColumn* c = columns_.At(index);
        // Columns without samples leave a gap in the band and break no line by themselves.
        if (!c || c->last == 0) continue;
        ++columnsPainted_;
        const int x = xOf(index);
        // A state holds until the next sample when that comes within the gap.
        const bool joined = previous && previous->band >= 0 && c->first - previous->last <= kMaxGapSeconds;
        if (!joined || c->band != runBand) {
            // On a joined change of band the old colour runs up to the new column, so no empty
            // pixel shows between them.
            if (joined && runBand >= 0) runRight = x - 1;
            endRun();
            if (c->band >= 0) {
                runBand = c->band;
                runLeft = x;
            }
        }
        runRight = x;
        // A column with a band is hatched in its lower half only; one without a band is hatched
        // over its whole height.
        if (c->simulated)
            hatched.emplace_back(x, l.band.top() + (c->band >= 0 ? half : 0), 1,
                                 l.band.height() - (c->band >= 0 ? half : 0));
        previous = c;

        if (c->hasEbNo) {
            const int low = YForLevel(c->ebMin / 100.0, l.plot), high = YForLevel(c->ebMax / 100.0, l.plot);
            // The joining line starts at the previous column's last level and stops at the nearer
            // end of this column's range.
            if (previousLevel && c->ebFirstSecond - previousLevel->ebLastSecond <= kMaxGapSeconds) {
                const int from = YForLevel(previousLevel->ebLast / 100.0, l.plot);
                levelLines.emplace_back(previousLevelX, from, x, std::clamp(from, high, low));
            }
            levelLines.emplace_back(x, low, x, high);
            previousLevel = c;
            previousLevelX = x;
        }
        if (c->hasBer) {
            const int low = YForDecade(c->berMin, l.plot), high = YForDecade(c->berMax, l.plot);
            if (previousBer && c->berFirstSecond - previousBer->berLastSecond <= kMaxGapSeconds) {
                const int from = YForDecade(previousBer->berLast, l.plot);
                berLines.emplace_back(previousBerX, from, x, std::clamp(from, high, low));
            }
            berLines.emplace_back(x, low, x, high);
            previousBer = c;
            previousBerX = x;
        } else if (c->berZero) {
            previousBer = nullptr;  // the line does not run across seconds of no error
        }
        if (c->berZero) {
            // Adjacent zero seconds widen one mark instead of adding another rectangle.
            if (!zeroMarks.empty() && zeroMarks.back().right() == x - 1)
                zeroMarks.back().setRight(x);
            else
                zeroMarks.emplace_back(x, l.zeroRow.top() + 1, 1, l.zeroRow.height() - 2);
        }
    }
    endRun();
    // Where a column was partly simulated the lower half of its band shows the hatch.
    for (const QRect& r : hatched) {
        // The band colour is cleared first so the hatch's gaps show the background.
        painter.fillRect(r, background);
        painter.fillRect(r, hatch);
    }
    painter.setPen(BerColor());
    painter.drawLines(berLines.data(), static_cast<int>(berLines.size()));
    for (const QRect& r : zeroMarks) painter.fillRect(r, BerColor());
    // Level lines are drawn last, over the BER lines and zero marks.
    painter.setPen(LevelColor());
    painter.drawLines(levelLines.data(), static_cast<int>(levelLines.size()));
}

}  // namespace linkhistory
