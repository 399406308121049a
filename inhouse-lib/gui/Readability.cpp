#include "inhouse/Readability.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <optional>

namespace inhouse {

namespace {

double Luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QPalette StandardPalette() { return QApplication::style()->standardPalette(); }

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void UseStandardMenuColors(QMenuBar* bar) {
    if (!bar) return;
    const QPalette standard = StandardPalette();
    bar->setPalette(standard);
    bar->setAutoFillBackground(true);
    for (QMenu* menu : bar->findChildren<QMenu*>()) menu->setPalette(standard);
}

void MakeIndicatorsVisible(QWidget* root) {
    if (!root) return;
    const QPalette standard = StandardPalette();
    auto apply = [&](QAbstractButton* b) {
        // A style sheet's "color" and "background" also paint the indicator (mark and face
        // in the panel's colours), and a palette cannot override a sheet: its caption
        // colours, background and font move into the palette and the sheet goes.
        b->ensurePolished();
        const QFont font = b->font();
        const QColor caption = b->palette().color(QPalette::WindowText);
        const QColor panel = b->palette().color(QPalette::Window);
        const bool sheet = !b->styleSheet().isEmpty();
        if (sheet) {
            b->setStyleSheet(QString());
            b->setFont(font);
            b->setAutoFillBackground(true);
        }
        QPalette p = b->palette();
        p.setColor(QPalette::WindowText, caption);
        p.setColor(QPalette::Window, panel);
        // The indicator is drawn from these roles; the caption from WindowText.
        for (auto role : {QPalette::Base, QPalette::Text, QPalette::Button, QPalette::ButtonText, QPalette::Light,
                          QPalette::Dark, QPalette::Mid, QPalette::Shadow, QPalette::Midlight})
            p.setColor(role, standard.color(QPalette::Active, role));
        b->setPalette(p);
        // A button fills with its Button role, now the standard light face: the panel's
        // colour goes behind the caption instead.
        b->setBackgroundRole(QPalette::Window);
    };
    for (QCheckBox* box : root->findChildren<QCheckBox*>()) apply(box);
    for (QRadioButton* radio : root->findChildren<QRadioButton*>()) apply(radio);
}

void KeepControlsReadable(QWidget* form) {
    if (!form) return;
    for (QMenuBar* bar : form->findChildren<QMenuBar*>()) UseStandardMenuColors(bar);
    MakeIndicatorsVisible(form);
}

namespace {

std::string NameOf(const QWidget* w) {
    const QString name = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
    return name.toStdString();
}

// The colour a widget's text is drawn on: its own fill, else the nearest filled parent's.
QColor Background(const QWidget* w) {
    for (const QWidget* at = w; at; at = at->parentWidget())
        if (at->autoFillBackground() || at->isWindow()) return at->palette().color(at->backgroundRole());
    return w->palette().color(w->backgroundRole());
}

// Where a widget's text lies, in its parent's coordinates; nothing for a widget without text.
std::optional<QRect> TextArea(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->wordWrap()) return std::nullopt;
        const QRect room = label->contentsRect();
        const QRect text = label->fontMetrics().boundingRect(room, int(label->alignment()), label->text());
        return text.translated(label->pos());
    }
    if (const auto* box = qobject_cast<const QAbstractButton*>(w)) {
        if (box->text().isEmpty() || qobject_cast<const QPushButton*>(w)) return std::nullopt;
        return box->geometry();  // the caption with its indicator
    }
    return std::nullopt;
}

void CheckWidget(const QWidget* w, std::vector<std::string>& problems) {
    const std::string name = NameOf(w);
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty() && !label->wordWrap()) {
        const QRect room = label->contentsRect();
        const QSize need = label->fontMetrics().size(0, label->text());
        if (need.width() > room.width() ||
            label->fontMetrics().ascent() + label->fontMetrics().descent() > room.height())
            problems.push_back(name + ": \"" + label->text().toStdString() + "\" is cut (needs " +
                               std::to_string(need.width()) + "x" + std::to_string(need.height()) + ", has " +
                               std::to_string(room.width()) + "x" + std::to_string(room.height()) + ")");
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty()) {
        const int need = qobject_cast<const QPushButton*>(w)
                             ? button->fontMetrics().horizontalAdvance(button->text()) + 8
                             : button->sizeHint().width();
        if (need > button->width())
            problems.push_back(name + ": \"" + button->text().toStdString() + "\" is cut (needs " +
                               std::to_string(need) + " wide, has " + std::to_string(button->width()) + ")");
    }
    // A control, or a frame with its border, that an enclosing widget cuts off: a panel may
    // be larger than what shows of it as long as nothing drawn lies outside.
    const bool drawn = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() ||
                       (qobject_cast<const QFrame*>(w) && static_cast<const QFrame*>(w)->frameWidth() > 0);
    if (drawn && !w->rect().isEmpty()) {
        const QRect whole(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        for (const QWidget* at = w->parentWidget(); at && !at->isWindow(); at = at->parentWidget()) {
            const QRect room(at->mapTo(at->window(), QPoint(0, 0)), at->size());
            if (!room.contains(whole)) {
                problems.push_back(name + " is cut by " + NameOf(at));
                break;
            }
        }
    }
    if (const auto* frame = qobject_cast<const QFrame*>(w->parentWidget());
        frame && frame->frameWidth() > 0 && !frame->contentsRect().contains(w->geometry()))
        problems.push_back(name + " covers the border of " + NameOf(frame));
    const auto* asLabel = qobject_cast<const QLabel*>(w);
    const auto* asButton = qobject_cast<const QAbstractButton*>(w);
    // A push button paints its own face; the others draw their text on the panel.
    const bool text = (asLabel && !asLabel->text().isEmpty()) ||
                      (asButton && !asButton->text().isEmpty() && !qobject_cast<const QPushButton*>(w));
    if (text) {
        // Styles draw a check box's caption in WindowText, whatever its roles say.
        const QColor ink = asLabel ? w->palette().color(w->foregroundRole()) : w->palette().color(QPalette::WindowText);
        const double ratio = ContrastRatio(ink, Background(w));
        if (ratio < 4.5) problems.push_back(name + ": text contrast " + std::to_string(ratio).substr(0, 4) + ":1");
    }
}

}  // namespace

std::vector<std::string> ReadabilityProblems(QWidget* root) {
    std::vector<std::string> problems;
    if (!root) return problems;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* parent : all) {
        if (!parent->isVisibleTo(root) && parent != root) continue;
        std::vector<std::pair<const QWidget*, QRect>> texts;
        for (QObject* child : parent->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isWindow() || !w->isVisibleTo(root)) continue;
            CheckWidget(w, problems);
            if (auto area = TextArea(w)) texts.emplace_back(w, *area);
        }
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                const QRect a = texts[i].second, b = texts[j].second;
                const bool sameRow = a.top() <= b.bottom() && b.top() <= a.bottom();
                const int gap = a.left() < b.left() ? b.left() - a.right() - 1 : a.left() - b.right() - 1;
                if (sameRow && gap < 3)
                    problems.push_back(NameOf(texts[i].first) + " and " + NameOf(texts[j].first) + " touch (gap " +
                                       std::to_string(gap) + ")");
            }
    }
    for (QMenuBar* bar : root->findChildren<QMenuBar*>())
        if (ContrastRatio(bar->palette().color(QPalette::ButtonText), bar->palette().color(QPalette::Window)) < 4.5 ||
            ContrastRatio(bar->palette().color(QPalette::WindowText), bar->palette().color(QPalette::Window)) < 4.5)
            problems.push_back(NameOf(bar) + ": menu text contrast below 4.5:1");
    return problems;
}

}  // namespace inhouse
