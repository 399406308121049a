// Start-up baseline: a bare Qt window that notes the moment it first paints in the file
// named by its argument, then quits.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <fstream>

class Window : public QWidget {
public:
    explicit Window(const char* marker) : marker_(marker) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (done_) return;
        done_ = true;
        std::ofstream(marker_) << "painted\n";
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    const char* marker_;
    bool done_ = false;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window(argc > 1 ? argv[1] : "shown.txt");
    window.resize(310, 30);
    window.show();
    return app.exec();
}
