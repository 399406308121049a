#include "Readability.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {

double Luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QPalette StandardPalette() { return QApplication::style()->standardPalette(); }

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void UseStandardMenuColors(QMenuBar* bar)
{
    if (!bar)
        return;
    const QPalette standard = StandardPalette();
    bar->setPalette(standard);
    bar->setAutoFillBackground(true);
    for (QMenu* menu : bar->findChildren<QMenu*>())
        menu->setPalette(standard);
}

void MakeIndicatorsVisible(QWidget* root)
{
    if (!root)
        return;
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
    };
    for (QCheckBox* box : root->findChildren<QCheckBox*>())
        apply(box);
    for (QRadioButton* radio : root->findChildren<QRadioButton*>())
        apply(radio);
}

void KeepControlsReadable(QWidget* form)
{
    if (!form)
        return;
    for (QMenuBar* bar : form->findChildren<QMenuBar*>())
        UseStandardMenuColors(bar);
    MakeIndicatorsVisible(form);
}
