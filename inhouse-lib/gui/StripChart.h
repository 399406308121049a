#pragma once
// A strip chart of the last stretch of a time series: a band of coloured states along
// the top, below it a linear line and a log-scale line sharing the plot, the time axis
// labelled with texts the data source gives.  Drawn with QPainter from the source at
// each paint, so a hidden chart costs nothing and nothing is copied.
#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

struct StripChartPoint {
    double time = 0.0;  // seconds, any origin; increasing along a source
    int band = -1;      // index into the band colours; -1: no band
    double line = 0.0;     // not-a-number: no value
    double logLine = 0.0;  // not-a-number: no value; 0 and below sit on the floor
};

class StripChartSource {
public:
    virtual ~StripChartSource() = default;
    // Time of the newest point (the right edge); not-a-number when there is none.
    virtual double LatestTime() const = 0;
    // Every point with from <= time <= to, oldest first.
    virtual void Visit(double from, double to, const std::function<void(const StripChartPoint&)>& visit) const = 0;
    // The axis text of a time.
    virtual QString TimeLabel(double time) const = 0;
};

class StripChart : public QWidget {
    Q_OBJECT
public:
    explicit StripChart(QWidget* parent = nullptr);

    // The caller keeps the source alive while it is set.
    void SetSource(const StripChartSource* source);
    void SetSpan(double seconds);  // at least 1
    double Span() const { return span_; }
    void SetLineRange(double low, double high, const QString& unit);
    void SetLogRange(int lowDecade, int highDecade);  // 10^low .. 10^high
    // Within a pixel column the highest band index wins, so order bands by severity.
    void SetBandColors(std::vector<QColor> colors);
    void SetLineColors(const QColor& line, const QColor& logLine);
    // Points farther apart than this are not joined (a gap in the record).
    void SetMaxGap(double seconds) { maxGap_ = seconds; }
    // What the band, the line and the log line show ("lock", "Eb/No", "BER"), for the
    // chart's text summary.
    void SetMeanings(const QString& band, const QString& line, const QString& logLine);
    // The chart in words, a screen reader's description of it: "Last 5 min: 2 lock
    // changes, last Eb/No 12.3 dB, last BER 1.2E-06".
    QString Summary() const;

    // Geometry of the drawing, for tests and callers that overlay it.
    QRect BandRect() const;
    QRect PlotRect() const;
    // The right edge's time of the last paint (the source's newest point).
    int XFor(double time, double endTime) const;
    int YForLine(double value) const;
    int YForLog(double value) const;

    static QColor Background() { return QColor(0, 0, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override { return {400, 120}; }
    QSize minimumSizeHint() const override { return {160, 60}; }

private:
    const StripChartSource* source_ = nullptr;
    double span_ = 300.0;
    double lineLow_ = 0.0, lineHigh_ = 30.0;
    QString lineUnit_ = QStringLiteral("dB");
    int logLow_ = -8, logHigh_ = 0;
    double maxGap_ = 5.0;
    std::vector<QColor> bandColors_;
    QColor lineColor_{0, 255, 255};
    QColor logColor_{255, 0, 255};
    QString bandMeaning_ = QStringLiteral("band");
    QString lineMeaning_ = QStringLiteral("line");
    QString logMeaning_ = QStringLiteral("log line");
};
