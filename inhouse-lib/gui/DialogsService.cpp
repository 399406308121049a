#include "inhouse/DialogsService.h"

#include <QApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/QtDialogsService.h"
#include "inhouse/ScriptedDialogs.h"

namespace inhouse {

namespace {

ScriptedDialogs& BuiltIn() {
    static ScriptedDialogs* standIn = new ScriptedDialogs;  // lives until exit: boxes may come late
    return *standIn;
}

DialogsService* g_current = nullptr;
std::string g_autoDialogLog;  // SUITE_DIALOG_LOG as it was at installation

const char* KindText(DialogCall::Kind kind) {
    switch (kind) {
    case DialogCall::Kind::Message: return "MESSAGE";
    case DialogCall::Kind::Input: return "INPUT";
    case DialogCall::Kind::OpenFile: return "OPEN FILE";
    case DialogCall::Kind::SaveFile: return "SAVE FILE";
    }
    return "";
}

// An automated run must see what the operator would have seen; the error log gets the
// line too when there is one (a second instance shows its box before any log exists).
void ReportAutoAnswer(const DialogCall& call) {
    const std::string line = std::string("AUTO DIALOG ") + KindText(call.kind) + " [" + call.caption + "] " +
                             call.text + " -> " + call.answer;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (!g_autoDialogLog.empty()) std::ofstream(g_autoDialogLog, std::ios::app) << line << "\n";
    LogMessage(line, 0);
}

}  // namespace

DialogsService& Dialogs() { return g_current ? *g_current : BuiltIn(); }

DialogsService* SetDialogsService(DialogsService* service) {
    DialogsService* previous = g_current;
    g_current = service;
    return previous;
}

void InstallMessageBoxSink() {
    SetMessageBoxSink([](const std::string& text, const std::string& caption, BoxIcon icon) {
        DialogIcon shown = icon == BoxIcon::Error     ? DialogIcon::Error
                           : icon == BoxIcon::Warning ? DialogIcon::Warning
                                                      : DialogIcon::Information;
        auto show = [text, caption, shown] { Dialogs().Message(text, caption, DialogButtons::Ok, shown); };
        // Dialogs live on the GUI thread.  A worker's box is handed over without waiting
        // for it: the GUI thread may itself be waiting for that worker.
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
        else
            show();
    });
}

void InstallProgramDialogs() {
    const char* automatic = std::getenv("SUITE_AUTO_DIALOGS");
    if (automatic && *automatic && std::string(automatic) != "0") {
        const char* logPath = std::getenv("SUITE_DIALOG_LOG");
        g_autoDialogLog = logPath ? logPath : "";
        static ScriptedDialogs* autoAnswer = new ScriptedDialogs;
        autoAnswer->SetObserver(&ReportAutoAnswer);
        SetDialogsService(autoAnswer);
    } else {
        static QtDialogsService* qtDialogs = new QtDialogsService;
        SetDialogsService(qtDialogs);
    }
    InstallMessageBoxSink();
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText) {
    return Dialogs().Input(caption, prompt, defaultText);
}

}  // namespace inhouse
