/*
 * The console's main window, which owns the card model, the shared console state, the link
 * history, the metrics, the card windows and the queue of setups to send. Start-up runs once, from
 * a zero-delay timer after the first show. It builds the model, loads the setup, opens the
 * remembered card windows and, when asked, starts a 2 ms refresh thread. The thread's Refresh runs
 * a 1 s, a 0.5 s and a 0.1 s pass, each timed against the shared clock. The File menu saves,
 * recalls and exports, and the Setup menu opens a card's window. ShutDown is the one way out: it
 * writes the positions and the configuration, then ends the thread, windows, history, metrics, log
 * and model in that order.
 */
#include "rt61/TRt61AppMainForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <iterator>

#include "PanelPaint.h"
#include "console/SaveReport.h"
#include "console/SendSequence.h"
#include "console/SettingsFileSave.h"
#include "console/WholeTitle.h"
#include "inhouse/DialogsService.h"
#include "inhouse/IsWin10Unit.h"
#include "inhouse/KeepFormOnDesktop.h"
#include "inhouse/KeyboardAccess.h"
#include "inhouse/ProgramShell.h"
#include "inhouse/QelBorFilesUnit.h"
#include "inhouse/QelBorFilesUnitQt.h"
#include "inhouse/QelBorPcUtilsUnit.h"
#include "inhouse/QelTimersUnit.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "inhouse/Readability.h"
#include "platform/Clock.h"
#include "rt61/Rt61SetupFile.h"
#include "rt61/TRt61MmiForm.h"
#include "rt61/gentimerthread.h"
#include "rt61/progrt61class.h"

namespace rt61 {

using inhouse::AddMenuKeys;
using inhouse::DialogButtons;
using inhouse::DialogIcon;
using inhouse::Dialogs;
using inhouse::KeepClosingAfterLogStart;
using inhouse::KeepControlsReadable;
using inhouse::MoveFrameTo;
using inhouse::PlaceFormOnDesktop;

namespace {

constexpr const char* kProgramName = "Rt61App";
constexpr const char* kVersion = "2.04";

// Atomic because the terminate handler reads it on whatever thread called std::terminate.
std::atomic<TRt61AppMainForm*> theMainForm{nullptr};

// Installed by StartUpConfiguration: it gives the main window a chance to log and shut down, then
// aborts.
void TerminateHandler() {
    if (TRt61AppMainForm* form = theMainForm.load()) form->OnAbnormalTermination();
    std::abort();
}

}  // namespace

TRt61AppMainForm* TRt61AppMainForm::Instance() { return theMainForm.load(); }

TRt61AppMainForm::TRt61AppMainForm(Rt61StartOptions options) : options_(std::move(options)) {
    setObjectName("Rt61AppMainForm");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    client->setFixedSize(310, 30);
    setCentralWidget(client);
    PaintBackground(this, colours_.background);
    PaintBackground(client, colours_.background);
    BuildMenu();
    KeepControlsReadable(this);  // the menus in standard colours, not the panel's
    // The client area below the menu bar, whatever the window manager or a box shown
    // during start-up would make of the window.
    setFixedSize(310, 30 + menuBar()->sizeHint().height());
    // The positions are still their defaults here; StartUp reads the file and moves the window
    // again.
    move(console_.positions.mainLeft, console_.positions.mainTop);
    setWindowTitle(kProgramName);
    sends_ = new console::SendSequence(this);
    // Registered last, so Instance and the terminate handler only see a window whose constructor
    // has finished.
    theMainForm.store(this);
}

TRt61AppMainForm::~TRt61AppMainForm() {
    ShutDown();
    TRt61AppMainForm* self = this;
    // Cleared only while it still names this window, so another window's later registration is
    // kept.
    theMainForm.compare_exchange_strong(self, nullptr);
}

void TRt61AppMainForm::BuildMenu() {
    File1 = menuBar()->addMenu("&File");
    File1->setObjectName("File1");
    Save1 = File1->addAction("&Save");
    Save1->setObjectName("Save1");
    Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveAs1 = File1->addAction("Save &As");
    SaveAs1->setObjectName("SaveAs1");
    Recall1 = File1->addAction("&Recall");
    Recall1->setObjectName("Recall1");
    Recall1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(Save1, &QAction::triggered, this, &TRt61AppMainForm::Save1Click);
    connect(SaveAs1, &QAction::triggered, this, &TRt61AppMainForm::SaveAs1Click);
    connect(Recall1, &QAction::triggered, this, &TRt61AppMainForm::Recall1Click);
    ExportHistory1 = File1->addAction("&Export History...");
    ExportHistory1->setObjectName("ExportHistory1");
    connect(ExportHistory1, &QAction::triggered, this, &TRt61AppMainForm::ExportHistory1Click);
    Setup1 = menuBar()->addMenu("&Setup");
    Setup1->setObjectName("Setup1");
    // The entries stay hidden until ShowCardMenuEntries knows the card count; each lambda keeps
    // its own card number.
    for (int card = 0; card < kMaxCards; ++card) {
        CardSetup[card] = Setup1->addAction(QString("Card &%1").arg(card + 1));
        CardSetup[card]->setObjectName(QString("Card%1Setup").arg(card + 1));
        CardSetup[card]->setVisible(false);
        connect(CardSetup[card], &QAction::triggered, this, [this, card] { OpenCardWindow(card); });
    }
    AddMenuKeys(this);
}

void TRt61AppMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The start-up runs right after the window's first paint, not before it.
    if (firstShow_ && !startUpQueued_) {
        // Later show events, such as a restore after minimising, queue no second start-up; StartUp
        // also returns once firstShow_ is false.
        startUpQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            if (shutDown_ || ProgramClosing) return;
            // A box the start-up shows (no card library) is, once closed, the last window
            // that counts (the main window is a tool window): its closing must not end
            // the program as it did not before the event loop ran.
            const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
            QGuiApplication::setQuitOnLastWindowClosed(false);
            {
                // The blocker stops the application object's signals, including its
                // last-window-closed signal, while StartUp runs.
                const QSignalBlocker noLastWindowSignal(QCoreApplication::instance());
                StartUp();
            }
            QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
        });
    }
}

void TRt61AppMainForm::StartUpConfiguration() {
    LogProgramStart(false, kVersion, kProgramName, "/SYSTEM/ERLOGS/", kProgramName);
    KeepClosingAfterLogStart();
    std::set_terminate(TerminateHandler);
    LogPcInfo();
    // Every start-up begins from the default colours, console state and file names, whatever an
    // earlier one left.
    colours_ = Rt61DisplayColours{};
    repaintGuard_ = false;
    cardWindows_.Clear();
    console_ = Rt61Console{};
    configFileName_ = StartupDirectory + "/" + kConfigFileBaseName;
    positionsFileName_ = StartupDirectory + "/" + kPositionsFileBaseName;
    setupFileName_.clear();
}

void TRt61AppMainForm::StartUp() {
    if (!firstShow_) return;
    // consoleReady_ stays false until the end, so a refresh tick during start-up returns at once.
    consoleReady_ = false;
    StartUpConfiguration();
    model_ = std::make_unique<progrt61class>(options_.libraryPath.empty() ? DeviceDllPath("RT61DLL.DLL")
                                                                          : options_.libraryPath);
    ShowCardMenuEntries();
    // The setup is loaded before the card windows are opened, and the positions are read before
    // them, so the windows open in their remembered places.
    LoadSetupFile(*model_, configFileName_, configFileName_, setupFileName_);
    history_.StartUp(configFileName_, StartupDirectory);
    metrics_.StartUp(configFileName_, StartupDirectory);
    ReadPositions();
    MoveFrameTo(this, {console_.positions.mainLeft, console_.positions.mainTop});
    OpenRememberedCardWindows(true);
    if (options_.startRefreshThread) {
        timer_ = std::make_unique<gentimerthread>(this);
        // A 2 ms period; the idle probe lets the thread ask how long it may wait before a pass
        // falls due.
        timer_->SetPeriod(0.002);
        timer_->SetCallback(&TRt61AppMainForm::RefreshCallback, this);
        timer_->SetIdleProbe([this] { return SecondsUntilNextPass(); });
        timer_->Resume();
    }
    refreshClockOwner_ = std::make_unique<bormulttimerclass>(false);
    lastTime_ = refreshClockOwner_->Now();
    last1s_ = last05s_ = last01s_ = lastTime_;
    // The clock is published only after the pass times are set, so Refresh and
    // SecondsUntilNextPass, which return while it is null, never compare against unset times.
    refreshClock_.store(refreshClockOwner_.get());
    KeepFormOnDesktop(nullptr, this);
    RepaintCardWindows();
    UpdateTitle();
    // Made last, because FilesNow reads the model, the file names and the positions.
    writer_ = std::make_unique<console::WriteAsYouGo>([this] { return FilesNow(); });
    firstShow_ = false;
    consoleReady_ = true;
}

console::ConsoleFiles TRt61AppMainForm::FilesNow() {
    // Positions are captured first so the snapshot holds the windows' current places.
    CapturePositions();
    return {ConfigurationSnapshotOf(*model_, configFileName_, setupFileName_), positionsFileName_, console_.positions};
}

void TRt61AppMainForm::ShowCardMenuEntries() {
    const int count = model_ ? model_->CardCount() : 0;
    // For example two cards show Card 1 and Card 2, and no model hides every entry.
    for (int card = 0; card < kMaxCards; ++card) CardSetup[card]->setVisible(count >= card + 1);
}

bool TRt61AppMainForm::SetupsPending() const { return sends_->Pending(); }

void TRt61AppMainForm::UpdateTitle() {
    std::string title = std::string(kProgramName) + "  Ver " + kVersion;
    title += "  " + FileNameStem(setupFileName_);
    // Simulation is named in preference to simulated cards when both hold.
    if (model_ && model_->Simulate())
        title += "  SIMULATION";
    else if (model_ && model_->SimulatedCards())
        title += "  SIMULATED CARDS";
    console::SetWholeTitle(*this, QString::fromStdString(title), 310, 30);
    RepaintCardWindows();
}

void TRt61AppMainForm::RepaintCardWindows() {
    // repaintGuard_ keeps a repaint started from inside another from nesting.
    if (repaintGuard_ || ProgramClosing || !model_) return;
    repaintGuard_ = true;
    cardWindows_.ForEach([this](int, TRt61MmiForm& window) { window.ApplyCardColours(colours_); });
    repaintGuard_ = false;
}

TRt61MmiForm* TRt61AppMainForm::CreateCardWindow(int card) {
    TRt61MmiForm* window = cardWindows_.Put(
        card, std::make_unique<TRt61MmiForm>(this, *model_, card, model_->Card(card).oneChannel, console_));
    // The colours are set before the window is built, and the history tab is added after.
    window->UseCardColours(colours_);  // built in the console's colours: nothing to repaint after
    window->BuildCardWindow();
    history_.AddTab(*window);
    return window;
}

void TRt61AppMainForm::PlaceCardWindow(TRt61MmiForm* window, int card) {
    PlaceFormOnDesktop(window, {console_.positions.cards[card].left, console_.positions.cards[card].top});
    window->show();
    window->raise();
}

// Stepwise (start-up): each remembered window is built by a queued step, so windows come up one at
// a time in the send order, with opening_ marking the cards still queued. Otherwise (recall):
// missing remembered windows are built at once, and existing ones are recoloured.
void TRt61AppMainForm::OpenRememberedCardWindows(bool stepwise) {
    if (!model_) return;
    for (int card = 0; card < model_->CardCount(); ++card) {
        const bool wasVisible = console_.positions.cards[card].wasVisible;
        if (wasVisible && !cardWindows_[card] && stepwise) {
            opening_[card] = true;
            sends_->Add(0, [this, card] {
                opening_[card] = false;
                // By the time the step runs, the program may be closing or the operator may have
                // opened the window from the menu.
                if (shutDown_ || ProgramClosing || !model_ || cardWindows_[card]) return;
                PrepareCardWindow(CreateCardWindow(card), card, true);
            });
            continue;
        }
        if (wasVisible && !cardWindows_[card])
            CreateCardWindow(card);
        else if (cardWindows_[card])
            cardWindows_[card]->ApplyCardColours(colours_);  // a new one is built in them
        // An open window that was not remembered gets its setups queued and its caption set, but
        // is not moved.
        if (TRt61MmiForm* window = cardWindows_[card]) PrepareCardWindow(window, card, wasVisible);
    }
}

void TRt61AppMainForm::PrepareCardWindow(TRt61MmiForm* window, int card, bool place) {
    window->QueueSetups(*sends_);
    window->UpdateCardCaption();
    if (place) PlaceCardWindow(window, card);
}

void TRt61AppMainForm::OpenCardWindow(int card) {
    if (!model_ || card < 0 || card >= model_->CardCount()) return;
    // An open window is brought forward; a card never has two windows.
    if (TRt61MmiForm* window = cardWindows_[card]) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    TRt61MmiForm* window = CreateCardWindow(card);
    window->QueueSetups(*sends_);
    PlaceCardWindow(window, card);
    window->activateWindow();
}

void TRt61AppMainForm::CapturePositions() {
    cardWindows_.CapturePlaces(*this, console_.positions);
    // A remembered window the start-up had not built yet is still wanted at the next start.
    for (int card = 0; card < kMaxCards; ++card)
        if (opening_[card]) console_.positions.cards[card].wasVisible = true;
}

void TRt61AppMainForm::ReadPositions() { console::ReadPositionsFile(positionsFileName_, console_.positions); }

void TRt61AppMainForm::WritePositions() {
    console::LogFailedSave("POSITIONS FILE", console::WritePositionsFile(positionsFileName_, console_.positions));
}

void TRt61AppMainForm::SaveConfiguration(bool operatorAsked) {
    ChangeToDirectory(StartupDirectory);
    // Settle comes before this save so it does not overlap the write-as-you-go writer's files.
    if (writer_) writer_->Settle();
    console::ReportOrLogSave("CONFIGURATION FILE",
                             SaveSetupFile(*model_, configFileName_, configFileName_, setupFileName_), operatorAsked);
}

void TRt61AppMainForm::Save1Click() {
    if (!model_) return;
    // A setup with no file name yet goes through Save As.
    if (setupFileName_.empty()) {
        SaveAs1Click();
        return;
    }
    SaveSetupAs(setupFileName_);
}

void TRt61AppMainForm::SaveSetupAs(const std::string& file) {
    ChangeToDirectory(StartupDirectory);
    // A read-only file gets a warning, yet the save is still tried and its outcome reported with
    // that mark.
    const bool readOnly = FileIsProtected(file);
    if (readOnly) {
        SpeakerAlarm();
        Dialogs().Message("The file is set to Read Only.  Fix it before saving the file", "Rt61 Application",
                          DialogButtons::Ok, DialogIcon::Warning);
        if (!model_) return;  // shut down while the box was open
    }
    // A Save As that saved nothing keeps the setup's name: the title and the configuration
    // must not name a file that does not hold this setup.
    if (console::ReportSave("SETUP FILE", SaveSetupFile(*model_, file, configFileName_, file), readOnly))
        setupFileName_ = file;
    SaveConfiguration(true);
    UpdateTitle();
    cardWindows_.ForEach([](int, TRt61MmiForm& window) { window.UpdateCardCaption(); });
}

void TRt61AppMainForm::SaveAs1Click() {
    ChangeToDirectory(StartupDirectory);
    std::string chosen;
    // The model is checked again because the program can shut down while the file box is open.
    if (SaveFileDialog(this, StartupDirectory, kSetupFileExtension, chosen, setupFileName_) && model_)
        SaveSetupAs(chosen);
    ChangeToDirectory(StartupDirectory);
}

void TRt61AppMainForm::Recall1Click() {
    if (!model_) return;
    ChangeToDirectory(StartupDirectory);
    std::string chosen;
    if (!OpenFileDialog(this, StartupDirectory, kSetupFileExtension, chosen, setupFileName_) || !model_) return;
    std::string ignored;
    // The recalled file is the setup itself, so the setup name LoadSetupFile gives back is not
    // used.
    if (LoadSetupFile(*model_, chosen, configFileName_, ignored)) {
        setupFileName_ = chosen;
        sends_->Cancel();  // the recalled setups replace any still waiting
        // Not stepwise: the recalled setup's windows are built and queued at once.
        OpenRememberedCardWindows();
        UpdateTitle();
        RepaintCardWindows();
        SaveConfiguration(true);
    } else {
        SpeakerAlarm();
        Dialogs().Message("INVALID SETUP FILE..ABORT LOAD", "INVALID FILE", DialogButtons::Ok, DialogIcon::Error);
    }
}

void TRt61AppMainForm::ExportHistory1Click() { history_.Export(this, StartupDirectory); }

void TRt61AppMainForm::closeEvent(QCloseEvent* event) {
    ShutDown();
    event->accept();  // the program shell ends the program once its main window has closed
}

void TRt61AppMainForm::ShutDown() {
    // firstShow_ is cleared only at the end of StartUp, so a window whose start-up never finished
    // saves nothing.
    if (shutDown_ || firstShow_) return;  // never started: nothing to save or end
    shutDown_ = true;
    // ProgramClosing is set first, so refresh passes and queued steps see it and return.
    ProgramClosing = true;
    writer_.reset();  // the exit writes the files itself, after the write in flight
    sends_->Cancel();
    platform::SleepMilliseconds(100);
    CapturePositions();
    WritePositions();
    if (model_) SaveConfiguration(false);
    // The thread ends before its clock is unpublished and freed, so a pass in flight never reads a
    // freed clock.
    if (timer_) timer_->Terminate();
    timer_.reset();
    refreshClock_.store(nullptr);
    refreshClockOwner_.reset();
    // The card windows hold the model by reference, so they go before it.
    cardWindows_.Clear();
    history_.ShutDown();
    metrics_.ShutDown();
    // The log ends before the library closes: a hung close must not cost the end banner.
    LogProgramEnd(false);
    model_.reset();
}

void TRt61AppMainForm::OnAbnormalTermination() {
    SpeakerAlarm();
    LogMessage("Abnormal Program Termination", 5000);
    ShutDown();
}

// ---- Refresh dispatcher ------------------------------------------------------------

void TRt61AppMainForm::RefreshCallback(void* data) { static_cast<TRt61AppMainForm*>(data)->Refresh(); }

// Returns the seconds until the wake, negative when already due. Example: due times 11.000 (1 s
// pass), 11.000 (0.5 s pass) and 11.002 (0.1 s pass) give first 11.000. If 11.002 is within
// kPassJoinSeconds, the wake is 11.002, and all three run in one hand-over.
double SecondsUntilPassWake(double last1s, double last05s, double last01s, double now) {
    const double due[] = {last1s + 1.0, last05s + 0.5, last01s + 0.1};
    const double first = *std::min_element(std::begin(due), std::end(due));
    // Each pass takes its own run time as its last, so the slower passes fall due a hair
    // before a 0.1 s pass: waiting for it runs them in one hand-over instead of two.
    double wake = first;
    for (double d : due)
        if (d <= first + kPassJoinSeconds) wake = std::max(wake, d);
    return wake - now;
}

double TRt61AppMainForm::SecondsUntilNextPass() const {
    const bormulttimerclass* clock = refreshClock_.load();
    // Without a clock the thread wakes at once, and Refresh returns.
    if (!clock) return 0;
    return SecondsUntilPassWake(last1s_.load(), last05s_.load(), last01s_.load(), clock->Now());
}

void TRt61AppMainForm::Refresh() {
    bormulttimerclass* clock = refreshClock_.load();
    // While anything is busy no pass runs and no pass time moves, so each overdue pass runs on the
    // first tick after.
    if (ProgramClosing || !consoleReady_ || firstShow_ || !clock || !model_ || console_.flags.AnyBusy()) return;
    lastTime_ = clock->Now();
    auto stop = [this] { return console_.flags.AnyBusy() || ProgramClosing; };
    // The slower passes run first; each one checked afterwards stops the rest if it left something
    // busy or started the close.
    if (lastTime_ - last1s_.load() >= 1.0) {
        Pass1s();
        if (stop()) return;
    }
    if (lastTime_ - last05s_.load() >= 0.5) {
        Pass05s();
        if (stop()) return;
    }
    if (lastTime_ - last01s_.load() >= 0.1) Pass01s();
}

void TRt61AppMainForm::Pass1s() {
    last1s_ = lastTime_;
    // Channels alternate, so each channel is read every other second. Channel 1 copies the
    // voltages channel 0 last read.
    alternate1s_ = !alternate1s_;
    const int channel = alternate1s_ ? 0 : 1;
    for (int card = 0; card < model_->CardCount(); ++card) {
        progrt61bitsyncclass* bitsync = model_->Channel(card, channel);
        if (!bitsync) continue;
        if (channel == 0)
            bitsync->ReadVolts();
        else if (progrt61bitsyncclass* first = model_->Channel(card, 0))
            bitsync->voltageStatus = first->voltageStatus;  // the voltages belong to the card
        // Test counters are read here only while the link-analysis panel shows; otherwise the
        // history's Take reads them.
        if (console_.flags.LinkAnalysisVisible[card][channel]) bitsync->ReadBertStatus();
    }
}

void TRt61AppMainForm::Pass05s() {
    last05s_ = lastTime_;
    alternate05s_ = !alternate05s_;
    // Channel 1's signal quality is copied from the block read on channel 0's previous pass, so it
    // is at least half a second old.
    const int channel = alternate05s_ ? 0 : 1;
    for (int card = 0; card < model_->CardCount(); ++card) {
        progrt61bitsyncclass* bitsync = model_->Channel(card, channel);
        if (!bitsync) continue;
        if (channel == 0)
            bitsync->ReadSignalQuality();
        else if (progrt61bitsyncclass* first = model_->Channel(card, 0))
            bitsync->signalQuality = first->signalQualityBlock.Channel[1];
        bitsync->ReadDetectorStatus();
    }
    // history_ is told which channel this pass read, so it marks only that channel's values as
    // seen; metrics then read what it recorded.
    history_.Take(*model_, channel);
    metrics_.Take(*this);
}

void TRt61AppMainForm::Pass01s() {
    last01s_ = lastTime_;
    for (int card = 0; card < model_->CardCount(); ++card) {
        // Checked for every card, so no further window is painted once closing has begun.
        if (ProgramClosing) return;
        if (TRt61MmiForm* window = cardWindows_[card]) {
            window->IrigRefresh();
            window->PanelRefresh();
        }
    }
}

}  // namespace rt61
