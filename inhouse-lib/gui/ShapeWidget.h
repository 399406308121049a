#pragma once
// The VCL shape: LEDs (circle) and bars (rectangle) of the panels.  Brush and pen take
// Windows colour values; geometry is set like any widget (setGeometry, resize).
#include <QWidget>
#include <cstdint>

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
    uint32_t brush_ = 0xFFFFFF;  // VCL defaults: white brush, black pen of width 1
    uint32_t pen_ = 0x000000;
    int penWidth_ = 1;
};

// An LED: a circle shape.  A bar: a rectangle shape.
inline ShapeWidget* MakeLed(QWidget* parent, const QString& name) {
    return new ShapeWidget(parent, name, ShapeWidget::Shape::Circle);
}
inline ShapeWidget* MakeBar(QWidget* parent, const QString& name) {
    return new ShapeWidget(parent, name, ShapeWidget::Shape::Rectangle);
}
