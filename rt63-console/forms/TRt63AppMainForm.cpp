/*
 * Builds the console's main window and runs the program's life around it. The first show loads the
 * card model, the setup and the window positions, and reopens the card windows that were open
 * before. A 200 ms timer then drives each open card window, the history and the metrics, and menu
 * actions save, recall and export. The close writes the positions and the configuration before the
 * model is released. The card windows share console_, whose model pointer is set at start-up and
 * cleared at shut-down. ShutDown is reached from the close, the destructor and the terminate
 * handler, and it runs at most once and only after StartUp has finished.
 */
#include "rt63/TRt63AppMainForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "console/SaveReport.h"
#include "console/SettingsFileSave.h"
#include "console/WholeTitle.h"
#include "inhouse/DeviceCalls.h"
#include "inhouse/DialogsService.h"
#include "inhouse/IsWin10Unit.h"
#include "inhouse/KeepFormOnDesktop.h"
#include "inhouse/KeyboardAccess.h"
#include "inhouse/ProgramShell.h"
#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelBorFilesUnitQt.h"
#include "inhouse/QelBorPcUtilsUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/Readability.h"
#include "inhouse/WindowsColor.h"
#include "rt63/TRt63MmiForm.h"

namespace rt63 {

using inhouse::AddMenuKeys;
using inhouse::ColorFromWindows;
using inhouse::DialogButtons;
using inhouse::DialogIcon;
using inhouse::Dialogs;
using inhouse::KeepClosingAfterLogStart;
using inhouse::KeepControlsReadable;
using inhouse::PlaceFormOnDesktop;

namespace {
// Appears in both the log's start entry and the window title.
constexpr const char* kVersion = "4.11";
constexpr const char* kLogName = "Rt60PApp";
constexpr const char* kTitle = "Rt60P";
// Fixed width of the main window, also passed to SetWholeTitle as the width the title must fit.
constexpr int kDesignWidth = 310;
// How long the close waits for device calls in flight before it ends without them.
constexpr std::chrono::milliseconds kDeviceCallGrace{2000};

// Installed by StartUp as the terminate handler.
void Abnormal();
// The form Abnormal shuts down. The constructor sets it, and the destructor clears it only if it
// still points at the form being destroyed.
TRt63AppMainForm* TheMainForm = nullptr;
}  // namespace

// No card model exists yet: it waits for StartUp at the first show. Until then each timer tick
// returns early on firstShow_ or a null model_.
TRt63AppMainForm::TRt63AppMainForm(std::function<int64_t()> historyClock)
    : QMainWindow(nullptr), history_(std::move(historyClock)) {
    setObjectName("TRt63AppMainForm");
    TheMainForm = this;
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromWindows(DisplayColours{}.background));
    setPalette(p);
    setAutoFillBackground(true);
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("File1");
    QAction* save = file->addAction("&Save");
    save->setObjectName("Save1");
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* saveAs = file->addAction("Save &As");
    saveAs->setObjectName("SaveAs1");
    QAction* recall = file->addAction("&Recall");
    recall->setObjectName("Recall1");
    recall->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(save, &QAction::triggered, this, &TRt63AppMainForm::Save1Click);
    connect(saveAs, &QAction::triggered, this, &TRt63AppMainForm::SaveAs1Click);
    connect(recall, &QAction::triggered, this, &TRt63AppMainForm::Recall1Click);
    QAction* exportHistory = file->addAction("&Export History...");
    exportHistory->setObjectName("ExportHistory1");
    connect(exportHistory, &QAction::triggered, this, &TRt63AppMainForm::ExportHistory1Click);
    QMenu* setup = menuBar()->addMenu("&Setup");
    setup->setObjectName("Setup1");
    // Every card slot gets a menu entry here. ShowCardMenuEntries later hides those beyond the
    // cards the model reports.
    for (int card = 0; card < kMaxCards; ++card) {
        CardSetup[card] = setup->addAction(QString("Card &%1").arg(card + 1));
        CardSetup[card]->setObjectName(QString("Card%1Setup").arg(card + 1));
        // The card index is captured by value, so each entry opens its own card.
        connect(CardSetup[card], &QAction::triggered, this, [this, card] { OpenCardWindow(card); });
    }
    AddMenuKeys(this);
    KeepControlsReadable(this);  // the menus in standard colours, not the panel's
    // The height is 30 pixels of panel below the menu bar, the same 30 that UpdateTitle passes to
    // SetWholeTitle.
    setFixedSize(kDesignWidth, 30 + menuBar()->sizeHint().height());
    Timer5Hz = new QTimer(this);
    Timer5Hz->setObjectName("Timer5Hz");
    // 200 ms gives the 5 Hz tick.
    Timer5Hz->setInterval(200);
    connect(Timer5Hz, &QTimer::timeout, this, &TRt63AppMainForm::Timer5HzTimer);
    Timer5Hz->start();
}

TRt63AppMainForm::~TRt63AppMainForm() {
    // Does nothing if the close already ran ShutDown or the form was never shown.
    ShutDown();
    if (TheMainForm == this) TheMainForm = nullptr;
}

void TRt63AppMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show starts the program; StartUp checks the flag as well, so a later direct
    // call returns at once.
    if (firstShow_) StartUp();
}

void TRt63AppMainForm::StartUp() {
    if (!firstShow_) return;
    LogProgramStart(false, kVersion, kLogName, "/SYSTEM/ERLOGS/", kLogName);
    KeepClosingAfterLogStart();
    // From here an unhandled exception reaches Abnormal, which saves what it can before aborting.
    std::set_terminate(Abnormal);
    LogPcInfo();
    console_.colours = DisplayColours{};
    repaintGuard_ = false;
    cardWindows_.Clear();
    console_.AltLoopBandwidthMode = FileExists("pumvorin.atf");
    console_.positions = console::PositionTable{};
    configFileName_ = StartupDirectory + "/" + kConfigFileName;
    setupFileName_.clear();

    model_ = std::make_unique<progrt63class>(DeviceDllPath(devapi::kRt63LibraryName));
    console_.model = model_.get();
    // With no cards the toggle is refused for the whole run, and ToggleSimulate only ticks the
    // speaker.
    simulateToggleAllowed_ = !model_->NoCards();
    if (!simulateToggleAllowed_)
        LogMessage("Cannot change from simulate mode because there are no RT63 cards in the machine", 1);
    ShowCardMenuEntries();
    // setupFileName_ was just cleared and is passed where Recall passes a throwaway string, so the
    // title shows whatever setup name the load leaves there.
    LoadSetupFile(*model_, configFileName_, configFileName_, setupFileName_);
    history_.StartUp(configFileName_, StartupDirectory);
    metrics_.StartUp(configFileName_, StartupDirectory);
    console::ReadPositionsFile(StartupDirectory + "/" + kPositionsFileName, console_.positions);
    PlaceFormOnDesktop(this, {console_.positions.mainLeft, console_.positions.mainTop});
    OpenRememberedCardWindows();
    RepaintCardWindows();
    UpdateTitle();
    // The writer is made last, so its FilesNow callback, which dereferences model_, only runs once
    // a model and file names exist.
    writer_ = std::make_unique<console::WriteAsYouGo>([this] { return FilesNow(); });
    // Cleared last: the timer and ShutDown both refuse to act while it is still true.
    firstShow_ = false;
}

console::ConsoleFiles TRt63AppMainForm::FilesNow() {
    // Positions are captured fresh, so the files written hold where the windows are at this
    // moment.
    CapturePositions();
    return {ConfigurationSnapshotOf(*model_, configFileName_, setupFileName_),
            StartupDirectory + "/" + kPositionsFileName, console_.positions};
}

void TRt63AppMainForm::ShowCardMenuEntries() {
    const int count = model_ ? model_->CardCount() : 0;
    // Entry n is shown when the model reports at least n cards. For example, 2 cards show Card 1
    // and Card 2 and hide the rest; with no model every entry is hidden.
    for (int card = 0; card < kMaxCards; ++card) CardSetup[card]->setVisible(count >= card + 1);
}

void TRt63AppMainForm::UpdateTitle() {
    std::string title = std::string(kTitle) + "  Ver " + kVersion;
    title += "  " + FileNameStem(setupFileName_);
    // Simulate mode takes precedence: a simulated model with simulated cards reads only
    // SIMULATION.
    if (model_ && model_->Simulate())
        title += "  SIMULATION";
    else if (model_ && model_->SimulatedCards())
        title += "  SIMULATED CARDS";
    console::SetWholeTitle(*this, QString::fromStdString(title), kDesignWidth, 30);
    RepaintCardWindows();
}

void TRt63AppMainForm::RepaintCardWindows() {
    // The guard makes a nested call return while a repaint is already running; closing or a
    // missing model also skip the repaint.
    if (repaintGuard_ || ProgramClosing.load() || !model_) return;
    repaintGuard_ = true;
    cardWindows_.ForEach([this](int, TRt63MmiForm& w) {
        w.ApplyColours(console_.colours.background, console_.colours.valueText, console_.colours.captionText);
    });
    repaintGuard_ = false;
}

void TRt63AppMainForm::OpenRememberedCardWindows() {
    // Only indexes below the model's card count are visited, so positions stored for absent cards
    // are left unused.
    for (int card = 0; card < model_->CardCount(); ++card) {
        const console::CardPosition& pos = console_.positions.cards[card];
        // A window is built only if it was visible at the last close and is not open already.
        // Existing windows are kept, so calls after a toggle or a recall reuse them.
        if (pos.wasVisible && !cardWindows_[card]) {
            TRt63MmiForm* built = cardWindows_.Put(card, std::make_unique<TRt63MmiForm>(console_, card));
            built->Build();
            history_.AddTab(*built);
        }
        TRt63MmiForm* w = cardWindows_[card];
        if (!w) continue;
        w->SendSetups();  // the card's mark follows the card's answer
        w->UpdateCaption();
        w->ApplyColours(console_.colours.background, console_.colours.valueText, console_.colours.captionText);
        if (pos.wasVisible) {
            PlaceFormOnDesktop(w, {pos.left, pos.top});
            w->show();
        }
    }
}

void TRt63AppMainForm::OpenCardWindow(int card) {
    // Out-of-range cards and calls before start-up or after shut-down are ignored.
    if (!model_ || card < 0 || card >= kMaxCards) return;
    // An open window is brought forward rather than rebuilt.
    if (TRt63MmiForm* w = cardWindows_[card]) {
        w->show();
        w->raise();
        w->activateWindow();
        return;
    }
    TRt63MmiForm* w = cardWindows_.Put(card, std::make_unique<TRt63MmiForm>(console_, card));
    w->Build();
    history_.AddTab(*w);
    w->SendSetups();
    w->ApplyColours(console_.colours.background, console_.colours.valueText, console_.colours.captionText);
    PlaceFormOnDesktop(w, {console_.positions.cards[card].left, console_.positions.cards[card].top});
    w->show();
    w->raise();
}

void TRt63AppMainForm::Timer5HzTimer() {
    // Returns before StartUp has finished and once closing has begun.
    if (ProgramClosing.load() || firstShow_ || !model_) return;
    for (int card = 0; card < model_->CardCount(); ++card) {
        TRt63MmiForm* w = cardWindows_[card];
        if (!w) continue;
        // Checked before each card, so no card's calls start once closing has begun.
        if (ProgramClosing.load()) return;
        w->FollowModel();
        w->RefreshIrigTime();
        w->PollingStep();
    }
    if (ProgramClosing.load()) return;
    // The lookup returns null for a card without a window; the history records those cards all the
    // same.
    history_.Take(*model_, [this](int card) -> const TRt63MmiForm* { return cardWindows_[card]; });
    metrics_.Take(*this);
    // A toggle requested by a key press runs here, after this tick's card calls, rather than
    // inside the key event.
    if (toggleRequested_) {
        ToggleSimulate();
        toggleRequested_ = false;
    }
}

void TRt63AppMainForm::keyPressEvent(QKeyEvent* event) {
    // Accepts either the control character that Ctrl+Z types or the Z key with Control held.
    if (event->text() == QString(QChar(26)) ||
        (event->key() == Qt::Key_Z && (event->modifiers() & Qt::ControlModifier))) {
        toggleRequested_ = true;
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TRt63AppMainForm::ToggleSimulate() {
    if (!simulateToggleAllowed_) {
        SpeakerTick();
        return;
    }
    model_->SetSimulate(!model_->Simulate());
    LogMessage(model_->Simulate() ? "Changed program to SIMULATE data" : "Changed program to LIVE data", 0);
    // The API is closed and reopened so the model runs in the new mode, and
    // OpenRememberedCardWindows then sends each open window's setups again.
    model_->CloseApi();
    model_->OpenApi();
    OpenRememberedCardWindows();
    RepaintCardWindows();
    UpdateTitle();
}

void TRt63AppMainForm::SaveConfiguration(bool operatorAsked) {
    ChangeToDirectory(StartupDirectory);
    // After ShutDown has reset the writer, this exit save skips the settle.
    if (writer_) writer_->Settle();
    console::ReportOrLogSave("CONFIGURATION FILE",
                             SaveSetupFile(*model_, configFileName_, configFileName_, setupFileName_), operatorAsked);
}

void TRt63AppMainForm::Save1Click() {
    if (!model_) return;
    // A setup that has no name yet goes through Save As.
    if (setupFileName_.empty()) {
        SaveAs1Click();
        return;
    }
    SaveSetupAs(setupFileName_);
}

void TRt63AppMainForm::SaveSetupAs(const std::string& file) {
    ChangeToDirectory(StartupDirectory);
    const bool readOnly = FileIsProtected(file);
    if (readOnly) {
        SpeakerAlarm();
        Dialogs().Message("The file is set to Read Only.  Fix it before saving the file", "", DialogButtons::Ok,
                          DialogIcon::Warning);
        if (!model_) return;  // shut down while the box was open
    }
    // A protected file is left as it is; the configuration is saved all the same.
    const bool saved = console::ReportSave("SETUP FILE", SaveSetupFile(*model_, file, configFileName_, file), readOnly);
    // A Save As that saved nothing keeps the setup's name: the title and the configuration
    // must not name a file that does not hold this setup.
    if (saved) setupFileName_ = file;
    // The configuration is saved after every Save, whether or not the setup file itself was
    // written.
    SaveConfiguration(true);
    // Save is one of the moments the setups reach the cards: those not loaded are sent,
    // and their marks clear only where the card took them.
    for (int card = 0; card < model_->CardCount(); ++card) {
        if (!model_->State().NotLoaded(card, 0)) continue;
        // A card with a window sends through that window; a card without one goes straight through
        // SendCardSetups.
        if (TRt63MmiForm* w = cardWindows_[card])
            w->SendSetups();
        else
            SendCardSetups(console_, card);
    }
    UpdateTitle();
    cardWindows_.ForEach([](int, TRt63MmiForm& w) { w.UpdateCaption(); });
}

void TRt63AppMainForm::SaveAs1Click() {
    ChangeToDirectory(StartupDirectory);
    std::string chosen;
    // Not upper-cased: that name would not exist here.
    if (SaveFileDialog(this, StartupDirectory, kSetupExtension, chosen, setupFileName_) && model_) SaveSetupAs(chosen);
    ChangeToDirectory(StartupDirectory);
}

void TRt63AppMainForm::Recall1Click() {
    if (!model_) return;
    ChangeToDirectory(StartupDirectory);
    std::string chosen;
    // model_ is checked again after the dialog, because a shut-down can run while the dialog is
    // open.
    if (!OpenFileDialog(this, StartupDirectory, kSetupExtension, chosen, setupFileName_) || !model_) return;
    std::string ignored;
    // The setup name the load would report is discarded: on success the chosen file becomes the
    // setup name.
    if (LoadSetupFile(*model_, chosen, configFileName_, ignored)) {
        setupFileName_ = chosen;
        OpenRememberedCardWindows();
        UpdateTitle();
        RepaintCardWindows();
        SaveConfiguration(true);
    } else {
        SpeakerAlarm();
        Dialogs().Message("INVALID SETUP FILE..ABORT LOAD", "INVALID FILE", DialogButtons::Ok, DialogIcon::Error);
    }
}

void TRt63AppMainForm::ExportHistory1Click() { history_.Export(this, StartupDirectory); }

void TRt63AppMainForm::CapturePositions() { cardWindows_.CapturePlaces(*this, console_.positions); }

void TRt63AppMainForm::closeEvent(QCloseEvent* event) {
    ShutDown();
    event->accept();  // the program shell ends the program once its main window has closed
}

void TRt63AppMainForm::ShutDown() {
    // A second call, or a call before start-up, does nothing.
    if (shutDown_ || firstShow_) return;
    shutDown_ = true;
    // Set first: the timer, the repaints, the panel refresh and the IRIG reads all check it and
    // stop.
    ProgramClosing.store(true);
    writer_.reset();  // the exit writes the files itself, after the write in flight
    Timer5Hz->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A window open now comes back at the next start, where it is now.
    CapturePositions();
    console::LogFailedSave(
        "POSITIONS FILE", console::WritePositionsFile(StartupDirectory + "/" + kPositionsFileName, console_.positions));
    SaveConfiguration(false);
    // No new device call starts now (ProgramClosing); those in flight get a bounded time.
    // One that has not returned by then would hold the threads and the library's close
    // forever: the files are written, so the program ends here, leaving the library
    // loaded under the call.
    if (!inhouse::WaitForDeviceCalls(kDeviceCallGrace)) {
        std::string calls;
        // Joins the names of the calls still running with ", ", for example "a, b".
        for (const std::string& call : inhouse::DeviceCallsInFlight()) calls += (calls.empty() ? "" : ", ") + call;
        LogMessage("DEVICE CALL " + calls + " DID NOT RETURN WITHIN 2 s OF THE CLOSE: PROGRAM ENDS WITHOUT IT", 255);
        LogProgramEnd(false);
        // std::_Exit ends the process at once, without destructors or atexit handlers, so nothing
        // below runs and the model is never released.
        std::_Exit(0);
    }
    // The windows hold a reference to the model, so they go before history, metrics and the model
    // pointer.
    cardWindows_.Clear();
    history_.ShutDown();
    metrics_.ShutDown();
    console_.model = nullptr;
    // The log ends before the library closes: a hung close must not cost the end banner.
    LogProgramEnd(false);
    // Released last, after the card windows that referred to it.
    model_.reset();
}

namespace {
void Abnormal() {
    SpeakerAlarm();
    LogMessage("Abnormal Program Termination", 5000);
    // Windows may only be touched from their own thread; elsewhere the files stay as
    // they were last saved.
    if (TheMainForm && QThread::currentThread() == TheMainForm->thread()) TheMainForm->ShutDown();
    // Ends the process whether or not ShutDown could run.
    std::abort();
}
}  // namespace

}  // namespace rt63
