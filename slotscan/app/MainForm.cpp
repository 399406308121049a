#include "slotscan/MainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <exception>

#include "inhouse/DialogsService.h"
#include "inhouse/KeepFormOnDesktop.h"
#include "inhouse/QelTimersUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "slotscan/SnifferHost.h"
#include "slotscan/SnifferUnit.h"
#include "windriver/WinDriverAccess.h"
#include "windriver/WinDriverPciBus.h"

TMainForm* TMainForm::instance_ = nullptr;

namespace {

using inhouse::DialogButtons;
using inhouse::DialogIcon;
using inhouse::DialogResult;
using inhouse::Dialogs;
using inhouse::FileDialogRequest;
using slotscan::kSimulatedBusTitle;
using slotscan::kSnifferLogName;
using slotscan::kSnifferVersion;
using slotscan::kSnifferViewerProgram;
using slotscan::MemoTextOf;

inhouse::ChildProgram ViewerProcess;  // the Logpane started last from the menu

QFont ArialPoints(int points, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

}  // namespace

namespace slotscan {

QString MemoTextOf(const std::string& report) {
    QString text = QString::fromStdString(report);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace slotscan

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), table_(std::make_unique<PciDeviceTable>()) {
    setObjectName("MainForm");
    setWindowTitle("MainForm");
    resize(505, 503);
    move(972, 393);
    setFont(ArialPoints(8));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* client = new QWidget(this);
    client->setObjectName("MainFormClient");
    setCentralWidget(client);

    ButtonSniff = new QPushButton(QStringLiteral("Sniff The PCI Bus"), client);
    ButtonSniff->setObjectName("ButtonSniff");
    ButtonSniff->setFont(ArialPoints(8, true));
    ButtonSniff->setWhatsThis(QStringLiteral("Help context 2000"));
    connect(ButtonSniff, &QPushButton::clicked, this, &TMainForm::ButtonSniffClick);

    Panel4 = new QFrame(client);
    Panel4->setObjectName("Panel4");
    Panel4->setAutoFillBackground(true);
    QPalette gray = Panel4->palette();
    gray.setColor(QPalette::Window, Qt::gray);
    Panel4->setPalette(gray);

    MemoSnif = new QPlainTextEdit(Panel4);
    MemoSnif->setObjectName("MemoSnif");
    MemoSnif->setReadOnly(true);
    MemoSnif->setFont(ArialPoints(8));
    MemoSnif->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoSnif->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoSnif->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: black; color: white; }"));
    MemoSnif->setPlainText(QStringLiteral("      \n                            Press the 'Sniff The PCI Bus' button."));

    // The form is black; its menu bar keeps the standard colours so "View" stays readable.
    menuBar()->setStyleSheet(QStringLiteral("QMenuBar { background-color: #f0f0f0; color: black; }"));
    // Mnemonics (Alt+F, Alt+V, then the item's letter): the texts stay as they were.
    MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MenuFile->setObjectName("MenuFile");
    MenuFileSaveReport = MenuFile->addAction(QStringLiteral("&Save Report"));
    MenuFileSaveReport->setObjectName("MenuFileSaveReport");
    MenuFileSaveReport->setShortcut(QKeySequence::Save);
    connect(MenuFileSaveReport, &QAction::triggered, this, &TMainForm::MenuFileSaveReportClick);
    MenuFileReadPlxEeprom = MenuFile->addAction(QStringLiteral("&Read PLX EEPROMs On This Machine (root)"));
    MenuFileReadPlxEeprom->setObjectName("MenuFileReadPlxEeprom");
    MenuFileReadPlxEeprom->setToolTip(QStringLiteral(
        "Writes to the cards: the EEPROM lines of each PLX 9056/9080 card's control register (byte 0x6F). "
        "Each sniff asks first, naming the cards."));
    MenuFile->setToolTipsVisible(true);
    MenuFileReadPlxEeprom->setCheckable(true);
    MenuFileReadPlxEeprom->setChecked(false);
    connect(MenuFileReadPlxEeprom, &QAction::toggled, this, &TMainForm::MenuFileReadPlxEepromClick);
    MenuView = menuBar()->addMenu(QStringLiteral("&View"));
    MenuView->setObjectName("MenuView");
    MenuViewErrorLog = MenuView->addAction(QStringLiteral("&Error Log"));
    MenuViewErrorLog->setObjectName("MenuViewErrorLog");
    connect(MenuViewErrorLog, &QAction::triggered, this, &TMainForm::MenuViewErrorLogClick);
    // F10 opens the menu bar at File; Ctrl+Q ends the program through its normal close.
    auto* openMenuBar = new QShortcut(QKeySequence(Qt::Key_F10), this);
    openMenuBar->setObjectName("ShortcutMenuBar");
    connect(openMenuBar, &QShortcut::activated, this, &TMainForm::OpenMenuBar);
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    quit->setObjectName("ShortcutQuit");
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    // The EEPROM read on this machine's bus writes to the cards: the operator confirms it
    // once per sniff, with the cards named, before the first is touched.
    windriver::SetWinDriverEepromConsent(&slotscan::ConfirmPlxEepromRead);

    MasterTimer = new QTimer(this);
    MasterTimer->setObjectName("MasterTimer");
    MasterTimer->setInterval(10);
    connect(MasterTimer, &QTimer::timeout, this, &TMainForm::MasterTimerTimer);

    instance_ = this;
    Started_ = false;
    InitSniffer();
    MasterTimer->start();
    LayoutControls();
    PlaceOnScreen();
}

void TMainForm::PlaceOnScreen() {
    // The designed place (972, 393) only where the whole frame fits the available screen;
    // the library moves it in just far enough where it does not.
    KeepFormOnDesktop(nullptr, this);
}

TMainForm::~TMainForm() {
    CloseSniffer();
    if (instance_ == this) instance_ = nullptr;
}

void TMainForm::InitSniffer() {
    LogProgramStart(false, kSnifferVersion, inhouse::WindowHandle{reinterpret_cast<std::uintptr_t>(this)},
                    kSnifferLogName, platform::kPathSeparatorText);
    slotscan::SnifferLogPcInfo();
    slotscan::SnifferReadScreenSize();
    std::set_terminate(&AbnormalEndHandler);
    SnifferClock = std::make_unique<bormulttimerclass>(false);
    SnifferTimeNow_ = SnifferClock->Now();
    LastSecondTime = LastTitleTime = SnifferTimeNow_;
    SetProcessPriority(true, false);
    RefreshTitle();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!Started_) PlaceOnScreen();  // again, now that the frame may be known
    // Posted, so the driver is opened once the window is on screen and the loop runs.
    if (!Started_)
        QTimer::singleShot(0, this, [this] {
            if (!Started_) DeferredStart();
        });
}

void TMainForm::DeferredStart() {
    OpenJungoDriver();  // a missing driver only leaves its log line; the next sniff retries
    RefreshTitle();     // a simulated bus says so at once
    // Cleared, then an empty line and the prompt.
    MemoSnif->setPlainText(QStringLiteral("\n            Press the 'Sniff The PCI Bus' button."));
    Started_ = true;
}

void TMainForm::ButtonSniffClick() {
    MemoSnif->clear();
    GetPciCardInfo(slotscan::kPciTableCapacity, *table_);
    MemoSnif->appendPlainText(MemoTextOf(FormatSniffReport(*table_)));
    // The report is read from its top: the header and the first device.
    MemoSnif->moveCursor(QTextCursor::Start);
    MemoSnif->verticalScrollBar()->setValue(MemoSnif->verticalScrollBar()->minimum());
    LogSniffReport(*table_);
    SpeakerChime();
}

void TMainForm::MasterTimerTimer() {
    if (ProgramClosing || !Started_ || !SnifferClock) return;
    SnifferTimeNow_ = SnifferClock->Now();
    if (SnifferTimeNow_ - LastSecondTime >= 1.0) LastSecondTime = SnifferTimeNow_;
    if (SnifferTimeNow_ - LastTitleTime >= 0.2) {
        LastTitleTime = SnifferTimeNow_;
        RefreshTitle();
    }
}

void TMainForm::RefreshTitle() {
    // On a simulated bus the devices are invented: the title says so.
    setWindowTitle(QString::fromStdString(std::string("Halvorix PCI Sniffer  ") + "  Ver " + kSnifferVersion + "   " +
                                          FormatTimeOfYearMicro(SnifferTimeNow_) +
                                          (windriver::WinDriverOnSimulatedBus() ? kSimulatedBusTitle : "")));
}

void TMainForm::OpenMenuBar() {
    menuBar()->setFocus(Qt::ShortcutFocusReason);
    menuBar()->setActiveAction(MenuFile->menuAction());
}

namespace slotscan {

bool ConfirmPlxEepromRead(const std::vector<std::string>& cards) {
    std::string named;
    for (const std::string& card : cards) named += "\n    " + card;
    const std::string text =
        "Read the serial EEPROM of " + std::string(cards.size() == 1 ? "this PLX card" : "these PLX cards") +
        " on this machine's PCI bus?" + named +
        "\n\nThe read writes the EEPROM clock, select and data lines of each card's control register "
        "(byte 0x6F of its register window) a few thousand times, and leaves them low at the end. The reload "
        "and reset bits of that register are never set.";
    return Dialogs().Message(text, "Read PLX EEPROMs", DialogButtons::YesNo, DialogIcon::Warning) == DialogResult::Yes;
}

}  // namespace slotscan

void TMainForm::MenuViewErrorLogClick() {
    KillProgram(ViewerProcess);
    // The log's own name: the ".LOG" spelling would name another file on a case-sensitive system.
    const std::string logPath =
        TheErrorLog ? TheErrorLog->Path() : StartupDirectory + platform::kPathSeparatorText + kSnifferLogName + ".Log";
    ChangeToDirectory(StartupDirectory);
    const std::string program =
        StartupDirectory + platform::kPathSeparatorText + kSnifferViewerProgram + platform::kProgramSuffix;
    if (!RunProgram(program, std::vector<std::string>{logPath}, true, ViewerProcess)) {
        SpeakerAlarm();
        LogInfo(std::string("Could Not Find ") + kSnifferViewerProgram + ".  BUILD ERROR FOR INSTALL.", 1, false);
    }
}

void TMainForm::MenuFileSaveReportClick() {
    ChangeToDirectory(StartupDirectory);
    FileDialogRequest request;
    request.title = "Save Report";
    request.initialDirectory = StartupDirectory;
    request.filter = "Text File (*.txt)|*.txt";
    request.defaultExtension = "txt";
    request.presetName = "SlotscanReport.txt";
    std::string path;
    if (!Dialogs().SaveFile(request, path)) return;
    const std::string text = MemoSnif->toPlainText().toStdString() + "\n";
    const platform::ReplaceResult result = platform::ReplaceFileSafely(path, text);
    if (!result.ok()) {
        SpeakerAlarm();
        LogInfo("Sniff report not saved to " + path + ": " + result.Reason(), 1, false);
        Dialogs().Message("The report could not be saved to " + path + ": " + result.Reason(), "Save Report",
                          DialogButtons::Ok, DialogIcon::Error);
        return;
    }
    LogInfo("Sniff report saved to " + path, 0, false);
    SpeakerTick();
}

void TMainForm::MenuFileReadPlxEepromClick(bool checked) {
    windriver::SetWinDriverReadsPlxEeprom(checked);
    // The driver takes the choice when it opens: the next sniff opens it again.
    CloseWinDriverDevice(WinDriverHandle, 1);
    LogInfo(checked ? "PLX EEPROMs on this machine's bus will be read (root only, cards no driver holds)"
                    : "PLX EEPROMs on this machine's bus will not be read",
            0, false);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    CloseSniffer();
    event->accept();  // closing is never refused
}

void TMainForm::CloseSniffer() {
    if (closed_) return;
    closed_ = true;
    ProgramClosing = true;
    platform::SleepMilliseconds(50);
    MasterTimer->stop();
    KillProgram(ViewerProcess);
    SnifferClock.reset();
    CloseWinDriverDevice(WinDriverHandle, 1);
    LogProgramEnd(false);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutControls();
}

void TMainForm::LayoutControls() {
    // Design-time geometry on a 497 x 457 client area; the anchors stretch from there.
    QWidget* client = centralWidget();
    const int w = client->width();
    const int h = client->height();
    // Anchored left and right: 152 px from the left edge, 180 px from the right (165 wide as designed).
    ButtonSniff->setGeometry(152, 6, std::max(40, w - 152 - 180), 25);
    Panel4->setGeometry(0, 46, w, std::max(20, h - 46));
    MemoSnif->setGeometry(6, 6, std::max(10, Panel4->width() - 11), std::max(10, Panel4->height() - 10));
}

void AbnormalEndHandler() {
    LogErrorMessage("Abnormal Program Termination", 5000, false);
    if (TMainForm* form = TMainForm::Instance()) form->CloseSniffer();
    std::_Exit(3);
}
