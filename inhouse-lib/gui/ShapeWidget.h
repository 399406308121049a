#pragma once
// The VCL shape: LEDs (circle) and bars (rectangle) of the panels.  Brush and pen take
// Windows colour values; geometry is set like any widget (setGeometry, resize).
#include <QString>
#include <QWidget>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace inhouse {

class ShapeWidget : public QWidget {
    Q_OBJECT
public:
    enum class Shape { Rectangle, Square, RoundRect, RoundSquare, Ellipse, Circle };

    explicit ShapeWidget(QWidget* parent = nullptr, const QString& name = {}, Shape shape = Shape::Rectangle);

    void SetShape(Shape shape);
    Shape GetShape() const { return shape_; }
    void SetBrushColor(uint32_t windowsColor);
    void SetPenColor(uint32_t windowsColor);
    void SetPenWidth(int width);
    uint32_t BrushColor() const { return brush_; }
    uint32_t PenColor() const { return pen_; }
    int PenWidth() const { return penWidth_; }
    // The area the shape covers: circles and squares are centred, side min(width, height).
    QRect ShapeRect() const;

    // What an LED shows, for a screen reader: its name and the word for each of its colours;
    // its accessible name is then "Lock: locked" for the colour it has now ("Lock: off" for
    // a colour without a word; the words of a colour listed more than once joined by "or").
    void SetMeaning(const QString& name, std::vector<std::pair<uint32_t, QString>> states);
    // The same with the usual colours: lime `good`, yellow or red `bad`.
    void SetMeaning(const QString& name, const QString& good, const QString& bad);
    // "<name>: <state>"; without a meaning the name is the hint and lime reads "ok", yellow
    // and red "fault".
    QString StateText() const;
    // What a bar shows, in percent: its accessible value.  Not a number: none.
    void SetPercent(double percent);
    double Percent() const { return percent_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
    uint32_t brush_ = 0xFFFFFF;  // VCL defaults: white brush, black pen of width 1
    uint32_t pen_ = 0x000000;
    int penWidth_ = 1;
    QString meaning_;
    double percent_ = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::pair<uint32_t, QString>> states_;
};

// An LED: a circle shape.  A bar: a rectangle shape.
inline ShapeWidget* MakeLed(QWidget* parent, const QString& name) {
    return new ShapeWidget(parent, name, ShapeWidget::Shape::Circle);
}
inline ShapeWidget* MakeBar(QWidget* parent, const QString& name) {
    return new ShapeWidget(parent, name, ShapeWidget::Shape::Rectangle);
}

}  // namespace inhouse
