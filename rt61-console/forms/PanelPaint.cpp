/*
 * Docks a panel into a host widget, first giving a layout-less host a margin-free vertical layout.
 */
#include "PanelPaint.h"

#include <QVBoxLayout>

namespace rt61 {

void DockInto(QWidget* host, QWidget* panel) {
    if (!host) return;
    if (!host->layout()) {
        auto* fill = new QVBoxLayout(host);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    host->layout()->addWidget(panel);
}

}  // namespace rt61
