#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "inhouse/AccessibleWidgets.h"
#include "inhouse/Readability.h"
#include "inhouse/ShapeWidget.h"
#include "inhouse/ValueLabel.h"
#include "inhouse/WindowsColor.h"

namespace inhouse {

QColor ColorFromWindows(uint32_t value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

uint32_t WindowsFromColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return uint32_t(rgb.red()) | (uint32_t(rgb.green()) << 8) | (uint32_t(rgb.blue()) << 16);
}

namespace {

bool ClickButton(Qt::MouseButton button) { return button == Qt::LeftButton || button == Qt::RightButton; }

}  // namespace

ValueLabel::ValueLabel(QWidget* parent, const QString& name) : QLabel(parent) {
    InstallAccessibleWidgets();
    setObjectName(name);
    setAutoFillBackground(true);
}

namespace {

// The focus policy is what makes QLabel keep a document; it is back before anything can
// ask for it, and setting it moves no focus.
template <typename Step>
void AsUnfocusable(QWidget& widget, Step step) {
    const Qt::FocusPolicy policy = widget.focusPolicy();
    widget.setFocusPolicy(Qt::NoFocus);
    step();
    widget.setFocusPolicy(policy);
}

}  // namespace

void ValueLabel::setText(const QString& text) {
    AsUnfocusable(*this, [&] { QLabel::setText(text); });
}

bool ValueLabel::event(QEvent* event) {
    if (event->type() != QEvent::Polish) return QLabel::event(event);
    bool handled = false;
    AsUnfocusable(*this, [&] { handled = QLabel::event(event); });
    return handled;
}

void ValueLabel::focusInEvent(QFocusEvent* event) { QFrame::focusInEvent(event); }

void ValueLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString ValueLabel::Caption() const {
    if (!caption_.isEmpty()) return caption_;
    const QString buddyCaption = BuddyCaption(this);
    return buddyCaption.isEmpty() ? text() : buddyCaption;
}

QPoint ValueLabel::PopupPoint() const { return byKey_ ? mapToGlobal(QPoint(0, height())) : QCursor::pos(); }

void ValueLabel::Activate() {
    // The handler may free the label (a termination close during its prompt).
    const QPointer<ValueLabel> alive(this);
    const bool wasActive = isActiveWindow();
    byKey_ = true;
    emit clicked();
    if (!alive) return;
    byKey_ = false;
    // Once a prompt has closed, the window manager may give the focus to another window of
    // the program: the keyboard user goes on where they were.
    if (wasActive && !isActiveWindow() && !QApplication::activePopupWidget() && !QApplication::activeModalWidget())
        window()->activateWindow();
}

ValueLabel::FocusFrame ValueLabel::FocusFrameColors() const {
    const QColor label = palette().color(QPalette::Window);
    const QWidget* around = parentWidget();
    const QColor panel = around ? around->palette().color(around->backgroundRole()) : label;
    // The candidate that stands out most from all of `backgrounds`.
    auto best = [](std::initializer_list<QColor> backgrounds) {
        QColor chosen;
        double chosenContrast = -1;
        for (const QColor candidate : {QColor(Qt::white), QColor(Qt::black), QColor(Qt::yellow), QColor(Qt::cyan)}) {
            double contrast = 21;
            for (const QColor& b : backgrounds) contrast = std::min(contrast, ContrastRatio(candidate, b));
            if (contrast > chosenContrast) {
                chosenContrast = contrast;
                chosen = candidate;
            }
        }
        return std::pair(chosen, chosenContrast);
    };
    const auto [both, contrast] = best({label, panel});
    if (contrast >= 3.0) return {both, both};
    return {best({panel}).first, best({label}).first};
}

void ValueLabel::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool leftClick =
        modifiers == Qt::NoModifier && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
    const bool rightClick =
        (modifiers == Qt::NoModifier && key == Qt::Key_Menu) || (modifiers == Qt::ShiftModifier && key == Qt::Key_F10);
    if (!(leftClick || rightClick) || focusPolicy() == Qt::NoFocus) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())  // a held key clicks once
        Activate();
}

void ValueLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (text() != announcedText_) {
        announcedText_ = text();
        if (QAccessible::isActive()) {
            QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&changed);
        }
    }
    if (!hasFocus()) return;
    QPainter painter(this);
    const FocusFrame colours = FocusFrameColors();
    const int half = kFocusFrameWidth / 2;
    auto ring = [&painter](QRect r, int width, const QColor& colour) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
        painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), colour);
    };
    ring(rect(), half, colours.outer);
    ring(rect().adjusted(half, half, -half, -half), kFocusFrameWidth - half, colours.inner);
}

// A label is a control once something handles its clicks (and stays one: panels never
// drop their handlers, and disconnectNotify runs under a lock that forbids asking).
void ValueLabel::connectNotify(const QMetaMethod& signal) {
    QLabel::connectNotify(signal);
    if (signal == QMetaMethod::fromSignal(&ValueLabel::clicked)) setFocusPolicy(Qt::TabFocus);
}

void ValueLabel::SetTextColor(uint32_t windowsColor) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorFromWindows(windowsColor));
    setPalette(p);
}

void ValueLabel::SetBackgroundColor(uint32_t windowsColor) {
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromWindows(windowsColor));
    setPalette(p);
}

uint32_t ValueLabel::TextColor() const { return WindowsFromColor(palette().color(QPalette::WindowText)); }
uint32_t ValueLabel::BackgroundColor() const { return WindowsFromColor(palette().color(QPalette::Window)); }

void ValueLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (doubleClicked_) {
        doubleClicked_ = false;
        return;
    }
    // Like a button: the release must land on the label.  The hints promise "Right Click to
    // Change", so the right button does what the left one does.
    if (ClickButton(event->button()) && rect().contains(event->position().toPoint())) emit clicked();
}

void ValueLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    // As on the original platform, a double click steps a setting once, not twice.
    doubleClicked_ = ClickButton(event->button());
}

ShapeWidget::ShapeWidget(QWidget* parent, const QString& name, Shape shape) : QWidget(parent), shape_(shape) {
    InstallAccessibleWidgets();
    setObjectName(name);
}

void ShapeWidget::SetMeaning(const QString& name, std::vector<std::pair<uint32_t, QString>> states) {
    meaning_ = name;
    states_ = std::move(states);
}

void ShapeWidget::SetMeaning(const QString& name, const QString& good, const QString& bad) {
    SetMeaning(name, {{WindowsColors::kLime, good}, {WindowsColors::kYellow, bad}, {WindowsColors::kRed, bad}});
}

void ShapeWidget::SetPercent(double percent) {
    if (percent == percent_ || (std::isnan(percent) && std::isnan(percent_))) return;
    percent_ = percent;
    if (QAccessible::isActive() && !std::isnan(percent)) {
        QAccessibleValueChangeEvent event(this, percent);
        QAccessible::updateAccessibility(&event);
    }
}

QString ShapeWidget::StateText() const {
    // Without a meaning an LED is named by its hint, its colours read as usual.
    static const std::vector<std::pair<uint32_t, QString>> usual = {{WindowsColors::kLime, QStringLiteral("ok")},
                                                                    {WindowsColors::kYellow, QStringLiteral("fault")},
                                                                    {WindowsColors::kRed, QStringLiteral("fault")}};
    const QString name = meaning_.isEmpty() ? toolTip() : meaning_;
    if (name.isEmpty() || !std::isnan(percent_)) return name;  // a bar's value is its percentage
    QStringList words;
    for (const auto& [colour, word] : meaning_.isEmpty() ? usual : states_)
        if (colour == brush_ && !words.contains(word)) words.append(word);
    return name + QStringLiteral(": ") + (words.isEmpty() ? QStringLiteral("off") : words.join(QStringLiteral(" or ")));
}

void ShapeWidget::SetShape(Shape shape) {
    shape_ = shape;
    update();
}

void ShapeWidget::SetBrushColor(uint32_t windowsColor) {
    if (brush_ != windowsColor) {
        brush_ = windowsColor;
        update();
        if (QAccessible::isActive()) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void ShapeWidget::SetPenColor(uint32_t windowsColor) {
    if (pen_ != windowsColor) {
        pen_ = windowsColor;
        update();
    }
}

void ShapeWidget::SetPenWidth(int width) {
    penWidth_ = width < 0 ? 0 : width;
    update();
}

QRect ShapeWidget::ShapeRect() const {
    QRect r = rect();
    if (shape_ == Shape::Circle || shape_ == Shape::Square || shape_ == Shape::RoundSquare) {
        const int side = std::min(r.width(), r.height());
        r = QRect((r.width() - side) / 2, (r.height() - side) / 2, side, side);
    }
    return r;
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Bars repaint every second on every panel: a rectangle with no pen or a 1-pixel one is
    // filled as solid spans, the same pixels the stroked rectangle gives on an unscaled
    // device (scaled, the stroke's edges fall differently).
    const bool plainRect = shape_ == Shape::Rectangle || shape_ == Shape::Square;
    if (plainRect && penWidth_ <= 1 && painter.deviceTransform().type() <= QTransform::TxTranslate) {
        const QRect r = ShapeRect();
        if (penWidth_ == 0) {
            painter.fillRect(r, ColorFromWindows(brush_));
        } else if (r.width() >= 2 && r.height() >= 2) {
            painter.fillRect(r, ColorFromWindows(pen_));
            painter.fillRect(r.adjusted(1, 1, -1, -1), ColorFromWindows(brush_));
        } else if (r.width() > 1 || r.height() > 1) {
            painter.fillRect(r, ColorFromWindows(pen_));  // all outline; a single pixel is an empty shape
        }
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, shape_ == Shape::Circle || shape_ == Shape::Ellipse);
    painter.setBrush(ColorFromWindows(brush_));
    if (penWidth_ > 0)
        painter.setPen(QPen(ColorFromWindows(pen_), penWidth_));
    else
        painter.setPen(Qt::NoPen);
    // Keep the pen inside the widget, as the VCL shape does.
    const int inset = penWidth_ / 2;
    QRectF area =
        QRectF(ShapeRect()).adjusted(inset, inset, -inset - (penWidth_ % 2 ? 1 : 0), -inset - (penWidth_ % 2 ? 1 : 0));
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

}  // namespace inhouse
