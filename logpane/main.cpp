// Logpane: shows the log file named on the command line and follows it.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "inhouse/ProgramShell.h"
#include "logpane/LogpaneWindow.h"

int main(int argc, char** argv) {
    const bool infoOnly = argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
                                       !std::strcmp(argv[1], "--version"));
    inhouse::ProgramShell shell(argc, argv, {"Logpane", "Logpane", "", !infoOnly});
    QApplication::setApplicationVersion("1.0");
    const QStringList args = QApplication::arguments().mid(1);
    if (!args.isEmpty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs("Usage: Logpane <log file>\n"
                   "Shows the log file read-only and follows lines as they are appended;\n"
                   "reloads it when it is emptied or rewritten.\n",
                   stdout);
        return 0;
    }
    if (!args.isEmpty() && args[0] == "--version") {
        std::fputs("Logpane 1.0\n", stdout);
        return 0;
    }
    // The whole argument is the path, so a path with blanks needs no quoting rules of ours.
    const QString path = args.isEmpty() ? QString() : args[0];
    return shell.Run([&path] { return inhouse::ProgramWindow{std::make_unique<logpane::LogpaneWindow>(path), {}}; });
}
