#include "AtSpiReader.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <filesystem>
#include <thread>

namespace {

// One accessible: the bus name of its application and its object path.
struct Ref {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& a, const Ref& r) {
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Ref& r) {
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}

}  // namespace

Q_DECLARE_METATYPE(Ref)

namespace desktop {
namespace {

using namespace std::chrono_literals;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "desktop-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

QList<Ref> Children(QDBusConnection& bus, const Ref& of) {
    QDBusMessage call = QDBusMessage::createMethodCall(of.service, of.path.path(), "org.a11y.atspi.Accessible",
                                                       "GetChildren");
    const QDBusReply<QList<Ref>> reply = bus.call(call, QDBus::Block, 3000);
    return reply.isValid() ? reply.value() : QList<Ref>{};
}

QString Property(QDBusConnection& bus, const Ref& of, const char* name) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(of.service, of.path.path(), "org.freedesktop.DBus.Properties", "Get");
    call << QString("org.a11y.atspi.Accessible") << QString(name);
    const QDBusReply<QDBusVariant> reply = bus.call(call, QDBus::Block, 3000);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

// Showing: the state set's bit 25 (ATSPI_STATE_SHOWING).
bool Showing(QDBusConnection& bus, const Ref& of) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(of.service, of.path.path(), "org.a11y.atspi.Accessible", "GetState");
    const QDBusReply<QList<uint>> reply = bus.call(call, QDBus::Block, 3000);
    return reply.isValid() && !reply.value().isEmpty() && (reply.value()[0] & (1u << 25)) != 0;
}

void Walk(QDBusConnection& bus, const Ref& node, std::vector<std::string>& out, int depth) {
    if (depth > 40) return;
    out.push_back(Property(bus, node, "Name").toStdString());
    for (const Ref& child : Children(bus, node))
        if (Showing(bus, child)) Walk(bus, child, out, depth + 1);
}

}  // namespace

AtSpiReader::AtSpiReader(const XDesktop& desk) {
    App();
    qDBusRegisterMetaType<Ref>();
    qDBusRegisterMetaType<QList<Ref>>();
    sessionAddress_ = "unix:path=" + (folder_.Path() / "bus").string();
    testsupport::ChildOptions session;
    session.program = "/usr/bin/dbus-daemon";
    session.arguments = {"--session", "--nofork", "--address=" + sessionAddress_};
    if (!session_.Start(session)) {
        problem_ = "dbus-daemon did not start";
        return;
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(folder_.Path() / "bus"); ++i) std::this_thread::sleep_for(50ms);
    testsupport::ChildOptions launcher;
    launcher.program = "/usr/libexec/at-spi-bus-launcher";
    launcher.arguments = {"--launch-immediately"};
    launcher.setEnvironment = {{"DBUS_SESSION_BUS_ADDRESS", sessionAddress_},
                               {"DISPLAY", desk.Display()},
                               {"HOME", folder_.Path().string()},
                               {"XDG_RUNTIME_DIR", folder_.Path().string()}};
    if (!launcher_.Start(launcher)) {
        problem_ = "at-spi-bus-launcher did not start";
        return;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(sessionAddress_), "desktop-session");
    for (int i = 0; i < 100; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        const QDBusReply<QString> reply = bus.call(call, QDBus::Block, 2000);
        if (reply.isValid() && !reply.value().isEmpty()) {
            ready_ = true;
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    problem_ = "no accessibility bus";
}

AtSpiReader::~AtSpiReader() {
    QDBusConnection::disconnectFromBus("desktop-a11y");
    QDBusConnection::disconnectFromBus("desktop-session");
}

std::vector<std::pair<std::string, std::string>> AtSpiReader::Environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", sessionAddress_}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

std::vector<std::string> AtSpiReader::Texts(const std::string& title) const {
    QDBusConnection session = QDBusConnection::connectToBus(QString::fromStdString(sessionAddress_), "desktop-session");
    QDBusMessage ask = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    const QDBusReply<QString> address = session.call(ask, QDBus::Block, 2000);
    if (!address.isValid()) return {};
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), "desktop-a11y");
    const Ref root{"org.a11y.atspi.Registry", QDBusObjectPath("/org/a11y/atspi/accessible/root")};
    for (const Ref& app : Children(bus, root))
        for (const Ref& window : Children(bus, app))
            if (Property(bus, window, "Name").toStdString().rfind(title, 0) == 0) {
                std::vector<std::string> out;
                Walk(bus, window, out, 0);
                return out;
            }
    return {};
}

std::string ValueAfter(const std::vector<std::string>& texts, const std::string& caption, int nth) {
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
        if (texts[i] == caption && nth-- == 0) {
            // The value is the next non-empty text (frames between have no name).
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                if (!texts[j].empty()) return texts[j];
        }
    return {};
}

}  // namespace desktop
