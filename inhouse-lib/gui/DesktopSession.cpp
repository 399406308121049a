#include "inhouse/DesktopSession.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace inhouse {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool WaylandReachable() {
    std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    if (name[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        name = runtime + "/" + name;
    }
    sockaddr_un addr{};
    if (name.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Asks the X client library Qt itself uses, so the display name's forms and the server's
// authorisation are judged exactly as Qt will judge them.  Loaded at run time: a build
// without its development files still gets the check.
bool X11Reachable() {
    if (Env("DISPLAY").empty()) return false;
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        void* c = connect(nullptr, nullptr);
        ok = c && hasError(c) == 0;
        if (c) disconnect(c);
    }
    dlclose(xcb);
    return ok;
}

}  // namespace

bool GraphicalDisplayAvailable() {
    const std::string platform = Env("QT_QPA_PLATFORM");
    bool wantsX = platform.empty(), wantsWayland = platform.empty();
    // A list such as "wayland;xcb" is tried in order; any one that opens will do.
    std::string_view rest = platform;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view name = rest.substr(0, end);
        name = name.substr(0, name.find(':'));  // "xcb:option=..."
        if (name == "xcb")
            wantsX = true;
        else if (name.rfind("wayland", 0) == 0)
            wantsWayland = true;
        else if (!name.empty())
            return true;  // offscreen, minimal, vnc, eglfs ...: no display server needed
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return (wantsWayland && WaylandReachable()) || (wantsX && X11Reachable());
}

std::string NoDisplayMessage(const std::string& program) {
    return program + ": needs a graphical display (DISPLAY/WAYLAND_DISPLAY not set or not reachable)";
}

void RequireGraphicalDisplay(const char* program) {
    if (GraphicalDisplayAvailable()) return;
    std::fprintf(stderr, "%s\n", NoDisplayMessage(program).c_str());
    std::exit(1);
}

void SetDesktopIdentity(const QString& program) {
    const QString id = QStringLiteral("org.telemetrysuite.") + program;
    QGuiApplication::setDesktopFileName(id);
    QIcon icon = QIcon::fromTheme(id);
    if (icon.isNull()) {
        // Whatever sizes the program was built with (":/icons/<w>x<h>/<id>.png").
        for (const QString& size : QDir(QStringLiteral(":/icons")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString file = QStringLiteral(":/icons/%1/%2.png").arg(size, id);
            if (QFile::exists(file)) icon.addFile(file);
        }
    }
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

}  // namespace inhouse
