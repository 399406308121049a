/*
 * Gives screen readers a useful view of value labels and shape widgets through Qt's accessibility
 * interfaces. A factory, registered once, wraps each such widget in a matching interface. The
 * value-label interface reports a button or plain text depending on whether the label takes focus;
 * the shape interface reports a progress bar only while the shape has a percentage. BuddyCaption
 * supplies the caption of the label that names a widget.
 */
#include "inhouse/AccessibleWidgets.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <cmath>

#include "inhouse/ShapeWidget.h"
#include "inhouse/ValueLabel.h"

namespace inhouse {

namespace {

// A value label: a button named by its caption, its value as description, pressed like a click.
class ValueLabelAccessible : public QAccessibleWidget {
public:
    // The role passed here is overridden by role(), which checks the focus policy on every call,
    // so a label made focusable later reads as a button.
    explicit ValueLabelAccessible(ValueLabel* label) : QAccessibleWidget(label, QAccessible::Button) {}

    QAccessible::Role role() const override { return Clickable() ? QAccessible::Button : QAccessible::StaticText; }

    QString text(QAccessible::Text t) const override {
        const ValueLabel* label = Label();
        switch (t) {
        // An explicit accessible name beats the caption; the caption is only the fallback.
        case QAccessible::Name: return label->accessibleName().isEmpty() ? label->Caption() : label->accessibleName();
        case QAccessible::Description:
        case QAccessible::Value:
            // A label named by its own text ("Re Load") describes itself with its hint.
            if (label->Caption() == label->text())
                return label->accessibleDescription().isEmpty() ? label->toolTip() : label->accessibleDescription();
            // Otherwise the shown text is the value, so a label captioned "Rate" that shows "12"
            // describes itself as "12".
            return label->text();
        default: return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is listed first, and only for labels that take focus.
        if (Clickable()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        // On a label with no focus, a press request falls through to the base class and does not
        // activate the label.
        if (name == pressAction() && Clickable())
            Label()->Activate();
        else
            QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction() && Clickable()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    ValueLabel* Label() const { return static_cast<ValueLabel*>(widget()); }
    bool Clickable() const { return Label()->focusPolicy() != Qt::NoFocus; }
};

// An LED names what it shows and its state; a bar gives its percentage as value; a shape
// without a meaning speaks its hint.
class ShapeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ShapeAccessible(ShapeWidget* shape) : QAccessibleWidget(shape, QAccessible::StaticText) {}

    // An LED reads as the text of its state (AT-SPI has no role for an indicator).
    QAccessible::Role role() const override { return IsBar() ? QAccessible::ProgressBar : QAccessible::StaticText; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return Shape()->accessibleName().isEmpty() ? Shape()->StateText() : Shape()->accessibleName();
        if (t == QAccessible::Value && IsBar())
            return QString::number(Shape()->Percent(), 'f', 0) + QStringLiteral(" %");
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The value interface is offered only while the shape is a bar, so an LED exposes no
        // numeric value.
        if (type == QAccessible::ValueInterface && IsBar()) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return Shape()->Percent(); }
    void setCurrentValue(const QVariant&) override {}  // a bar shows, it is not set
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    ShapeWidget* Shape() const { return static_cast<ShapeWidget*>(widget()); }
    // A NaN percentage marks a shape that is not a bar; 42.6 reads as "43 %" through the
    // zero-decimal format.
    bool IsBar() const { return !std::isnan(Shape()->Percent()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // The qobject_cast confirms the object really has that type; returning nullptr lets Qt's own
    // interfaces answer.
    if (className == QLatin1String(ValueLabel::staticMetaObject.className()))
        if (auto* label = qobject_cast<ValueLabel*>(object)) return new ValueLabelAccessible(label);
    if (className == QLatin1String(ShapeWidget::staticMetaObject.className()))
        if (auto* shape = qobject_cast<ShapeWidget*>(object)) return new ShapeAccessible(shape);
    return nullptr;
}

}  // namespace

QString BuddyCaption(const QWidget* widget) {
    if (widget->parentWidget())
        for (const QLabel* label : widget->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->buddy() == widget) return QString(label->text()).remove(QLatin1Char('&'));
    return {};
}

void InstallAccessibleWidgets() {
    // The static initialiser calls installFactory just once, however often this function runs.
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
}

}  // namespace inhouse
