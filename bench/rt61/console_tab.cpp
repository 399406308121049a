// The Rt61P program with its four card windows turned to one page, for the idle bench:
// the same main window and card windows as Rt61P, started in the current folder.
//
//   rt61_bench_console first|last|N [paints]
//       every card window on its first page, its last, or page N (0 = "Setup");
//       "paints": on exit, print every widget painted after the warm-up, how often,
//       and how often its text or geometry had not changed since its last paint
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "inhouse/ProgramShell.h"
#include "rt61/TRt61AppMainForm.h"
#include "rt61/TRt61MmiForm.h"
#include "rt61/progrt61class.h"

namespace {

// Counts paints per widget and the paints that showed nothing new (same text and geometry).
class PaintCount : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !counting) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        QString name = widget->objectName();
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
            if (up->isWindow()) {
                name = up->objectName() + "/" + (name.isEmpty() ? widget->metaObject()->className() : name);
                break;
            }
        auto* label = qobject_cast<QLabel*>(widget);
        const QString look = (label ? label->text() : QString()) + QString::number(widget->geometry().y()) + "x" +
                             QString::number(widget->height());
        Entry& e = entries[name];
        ++e.paints;
        if (e.seen && e.look == look) ++e.unchanged;
        e.seen = true;
        e.look = look;
        return false;
    }
    void Print() const {
        for (const auto& [name, e] : entries)
            std::printf("paint %-60s %6d unchanged %6d\n", qPrintable(name), e.paints, e.unchanged);
        std::fflush(stdout);
    }
    bool counting = false;

private:
    struct Entry {
        int paints = 0, unchanged = 0;
        bool seen = false;
        QString look;
    };
    std::map<QString, Entry> entries;
};

}  // namespace

int main(int argc, char** argv) {
    inhouse::ProgramShell shell(argc, argv, {"Rt61P", "Rt61 Application", ""});
    const std::string which = argc >= 2 ? argv[1] : "first";
    const bool paints = argc >= 3 && std::string(argv[2]) == "paints";
    static PaintCount counter;
    if (paints) {
        qApp->installEventFilter(&counter);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { counter.Print(); });
    }
    return shell.Run([which, paints] {
        auto form = std::make_unique<rt61::TRt61AppMainForm>();
        rt61::TRt61AppMainForm* f = form.get();
        // The remembered windows open one by one after the first show (slowly under a
        // profiler): each is turned to its page as it appears.
        auto* turner = new QTimer(f);
        auto turned = std::make_shared<std::array<bool, rt61::kMaxCards>>();
        QObject::connect(turner, &QTimer::timeout, f, [f, which, paints, turner, turned] {
            int present = 0;
            for (int card = 0; card < rt61::kMaxCards; ++card) {
                rt61::TRt61MmiForm* window = f->CardWindow(card);
                if (!window) continue;
                ++present;
                if ((*turned)[card]) continue;
                (*turned)[card] = true;
                QTabWidget* tabs = window->PageControl();
                const int page = which == "first" ? 0 : which == "last" ? tabs->count() - 1 : std::stoi(which);
                tabs->setCurrentIndex(page);
                std::printf("card %d: %s\n", card + 1, qPrintable(tabs->tabText(tabs->currentIndex())));
                std::fflush(stdout);
            }
            progrt61class* model = f->Model();
            if (model && present >= model->CardCount()) {
                turner->stop();
                if (paints) QTimer::singleShot(3000, [] { counter.counting = true; });
            }
        });
        turner->start(100);
        return inhouse::ProgramWindow{std::move(form), [f] { f->ShutDown(); }};
    });
}
