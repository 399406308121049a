#include <QMouseEvent>
#include <QPainter>

#include "ShapeWidget.h"
#include "ValueLabel.h"
#include "WindowsColor.h"

QColor ColorFromWindows(uint32_t value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

uint32_t WindowsFromColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return uint32_t(rgb.red()) | (uint32_t(rgb.green()) << 8) | (uint32_t(rgb.blue()) << 16);
}

namespace {

bool ClickButton(Qt::MouseButton button) { return button == Qt::LeftButton || button == Qt::RightButton; }

}  // namespace

ValueLabel::ValueLabel(QWidget* parent, const QString& name) : QLabel(parent)
{
    setObjectName(name);
    setAutoFillBackground(true);
}

void ValueLabel::SetTextColor(uint32_t windowsColor)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorFromWindows(windowsColor));
    setPalette(p);
}

void ValueLabel::SetBackgroundColor(uint32_t windowsColor)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromWindows(windowsColor));
    setPalette(p);
}

uint32_t ValueLabel::TextColor() const { return WindowsFromColor(palette().color(QPalette::WindowText)); }
uint32_t ValueLabel::BackgroundColor() const { return WindowsFromColor(palette().color(QPalette::Window)); }

void ValueLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (doubleClicked_) {
        doubleClicked_ = false;
        return;
    }
    // Like a button: the release must land on the label.  The hints promise "Right Click to
    // Change", so the right button does what the left one does.
    if (ClickButton(event->button()) && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ValueLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLabel::mouseDoubleClickEvent(event);
    // As on the original platform, a double click steps a setting once, not twice.
    doubleClicked_ = ClickButton(event->button());
}

ShapeWidget::ShapeWidget(QWidget* parent, const QString& name, Shape shape) : QWidget(parent), shape_(shape)
{
    setObjectName(name);
}

void ShapeWidget::SetShape(Shape shape)
{
    shape_ = shape;
    update();
}

void ShapeWidget::SetBrushColor(uint32_t windowsColor)
{
    if (brush_ != windowsColor) {
        brush_ = windowsColor;
        update();
    }
}

void ShapeWidget::SetPenColor(uint32_t windowsColor)
{
    if (pen_ != windowsColor) {
        pen_ = windowsColor;
        update();
    }
}

void ShapeWidget::SetPenWidth(int width)
{
    penWidth_ = width < 0 ? 0 : width;
    update();
}

QRect ShapeWidget::ShapeRect() const
{
    QRect r = rect();
    if (shape_ == Shape::Circle || shape_ == Shape::Square || shape_ == Shape::RoundSquare) {
        const int side = std::min(r.width(), r.height());
        r = QRect((r.width() - side) / 2, (r.height() - side) / 2, side, side);
    }
    return r;
}

void ShapeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, shape_ == Shape::Circle || shape_ == Shape::Ellipse);
    painter.setBrush(ColorFromWindows(brush_));
    if (penWidth_ > 0)
        painter.setPen(QPen(ColorFromWindows(pen_), penWidth_));
    else
        painter.setPen(Qt::NoPen);
    // Keep the pen inside the widget, as the VCL shape does.
    const int inset = penWidth_ / 2;
    QRectF area = QRectF(ShapeRect()).adjusted(inset, inset, -inset - (penWidth_ % 2 ? 1 : 0),
                                              -inset - (penWidth_ % 2 ? 1 : 0));
    switch (shape_) {
    case Shape::Rectangle:
    case Shape::Square: painter.drawRect(area); break;
    case Shape::RoundRect:
    case Shape::RoundSquare: {
        const qreal radius = std::min(area.width(), area.height()) / 4;
        painter.drawRoundedRect(area, radius, radius);
        break;
    }
    case Shape::Ellipse:
    case Shape::Circle: painter.drawEllipse(area); break;
    }
}
