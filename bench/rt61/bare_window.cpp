// Start-up baseline: a bare Qt window that notes the moment it is first shown in the
// file named by its argument, then quits.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <fstream>

class Window : public QWidget {
public:
    explicit Window(const char* marker) : marker_(marker) {}

protected:
    void showEvent(QShowEvent*) override {
        std::ofstream(marker_) << "shown\n";
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    const char* marker_;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window(argc > 1 ? argv[1] : "shown.txt");
    window.resize(310, 30);
    window.show();
    return app.exec();
}
