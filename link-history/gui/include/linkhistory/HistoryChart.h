#pragma once
// One channel's history drawn over the last span: the lock as a band along the top
// (simulate-mode seconds hatched, apart from every lock state), Eb/No (or Es/No) on the
// left axis, the per-interval BER on the right axis's decades with a count of no error
// on its own "0" row under 1E-8, and the time axis in the card's IRIG time ("card time")
// or, when the newest samples carry none, this computer's clock ("host time").
// Drawn from per-pixel-column summaries, so a repaint walks the columns whatever the span.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "linkhistory/HistoryColumns.h"

class QPainter;

namespace linkhistory {

// Makes screen readers see each HistoryChart as a chart named by its caption (the label
// whose buddy it is) and described by Summary(); the charts install it themselves.
void InstallChartAccessible();

class HistoryChart : public QWidget {
    Q_OBJECT
public:
    // `levelName`: "Eb/No" or "Es/No".  The ring outlives the chart.
    HistoryChart(const HistoryRing& ring, const QString& levelName, QWidget* parent = nullptr);

    void SetSpan(double seconds);
    double Span() const { return span_; }
    // Takes the samples recorded since the last call; schedules a repaint, and says so,
    // only when the drawing would change (a new pixel column, or the newest column's
    // band, marks or line extent moved by a pixel).
    bool Refresh();

    QRect BandRect() const;
    QRect PlotRect() const;
    QRect ZeroRowRect() const;  // where a BER of 0 is marked
    QString LevelTitle() const { return levelName_ + QStringLiteral(" (dB)"); }
    static QString BerTitle() { return QStringLiteral("BER"); }
    // "card time" or "host time", as of the last paint.
    const QString& TimeTitle() const { return timeTitle_; }
    // Every text of the last paint with its place, for the check that none touches another.
    struct DrawnText {
        QString text;
        QRect rect;
    };
    const std::vector<DrawnText>& Texts() const { return texts_; }
    // Samples summarised by the last Refresh or paint; columns walked by the last paint.
    std::size_t SamplesWalked() const { return walked_; }
    int ColumnsPainted() const { return columnsPainted_; }

    // The lock band colours in BandOf order; the lines' colours.
    static std::vector<QColor> BandColors();
    static QColor LevelColor() { return QColor(0, 255, 255); }
    static QColor BerColor() { return QColor(255, 0, 255); }
    static QColor SimulatedColor() { return QColor(255, 255, 255); }
    // Ink readable on the background the console gave the page.
    QColor TextColor() const;

    // What a screen reader says of the chart: span, lock changes, the last level and BER.
    QString Summary() const;

    QSize sizeHint() const override;
    // Room for three rows of axis labels and two time labels at the chart's font.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout;
    Layout Measure() const;
    // Shaping the labels' text was a large share of a repaint, and each Refresh measures
    // the layout: the font's measures and each label's layout are made once per font.
    struct FontMeasures {
        int line = 0;                                     // text line height
        int levelTicks = 0, berTicks = 0, timeLabel = 0;  // widths of the widest labels
    };
    const FontMeasures& Measures() const;
    struct LaidText {
        QStaticText text;
        QSizeF size;  // as QPainter::drawText lays it out
        int advance = 0;
    };
    const LaidText& Laid(const QString& text);
    // Draws a label at `r` as drawText would; Tick leaves out one that would touch a text
    // already drawn, or leave the chart, and says whether it drew.
    void Text(QPainter& painter, const QRect& r, int flags, const QString& s);
    bool Tick(QPainter& painter, const QRect& r, int flags, const QString& s);
    void Reconfigure();
    int YForLevel(double dB, const QRect& plot) const;
    static int YForDecade(double decade, const QRect& plot);
    struct NewestLook {
        int64_t index = INT64_MIN;
        int band = -1;
        bool simulated = false, berZero = false;
        // A column's last values show only once a newer column joins them.
        int levelLow = 0, levelHigh = 0, berLow = 0, berHigh = 0;
        bool operator==(const NewestLook&) const = default;
    };
    NewestLook Look() const;
    QString TimeLabel(double hostSecond, bool cardTime, double irigOffset) const;
    // Draws what stays put while the data move: background, axis titles (the time axis's
    // changes only when the newest samples gain or lose the card's time), frames, level
    // grid and the level and BER labels. Adds their texts to texts_.
    void PaintAxes(QPainter& painter, const Layout& l);

    const HistoryRing& ring_;
    QString levelName_;
    double span_ = 300.0;
    HistoryColumns columns_;
    int configuredWidth_ = -1;
    double configuredSpan_ = -1;
    QString timeTitle_ = QStringLiteral("host time");
    std::vector<DrawnText> texts_;
    mutable std::optional<FontMeasures> measures_;
    QHash<QString, LaidText> laid_;
    // The level and BER titles fitted to their strips.  Laid out as drawText lays them
    // out, since turned text drawn as a QStaticText is shaded a little differently.
    struct Title {
        QString title;
        int width = -1;
        QString shown;
        std::unique_ptr<QTextLayout> layout;
    };
    Title titles_[2];
    // PaintAxes' drawing and texts, kept with what they were drawn for and redrawn only
    // when that changes: otherwise most of a repaint's cost.
    struct Axes {
        QSize size;
        qreal dpr = 0;
        QFont font;
        QColor background;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QString levelTitle, timeTitle;
        QPixmap pixmap;
        std::vector<DrawnText> texts;
    };
    Axes axes_;
    std::size_t walked_ = 0;
    int columnsPainted_ = 0;
};

}  // namespace linkhistory
