#pragma once
// The console's main window: start-up, the File and Setup menus, the title, the card
// windows, the refresh dispatcher run by the timer thread, and the exit sequence.
#include <QMainWindow>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/CardWindowSet.h"
#include "console/WriteAsYouGo.h"
#include "rt61/Rt61Console.h"
#include "rt61/Rt61DisplayColours.h"
#include "rt61/Rt61History.h"
#include "rt61/Rt61Metrics.h"
#include "rt61/TRt61MmiForm.h"

class QAction;
class QMenu;
namespace console {
class SendSequence;
}
class bormulttimerclass;
class progrt61class;

namespace rt61 {

class gentimerthread;

struct Rt61StartOptions {
    bool startRefreshThread = true;         // tests drive the refresh passes themselves
    std::string libraryPath;                // empty: DeviceDllPath("RT61DLL.DLL")
    std::function<int64_t()> historyClock;  // empty: the system clock
};

// A pass falling due this soon after the first one due waits for it: the passes then
// share a hand-over, each still runs only once its interval has passed.
constexpr double kPassJoinSeconds = 0.015;

// When the timer thread should next hand a tick over, in seconds from `now`, given the
// three passes' last-run times.
double SecondsUntilPassWake(double last1s, double last05s, double last01s, double now);

class TRt61AppMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TRt61AppMainForm(Rt61StartOptions options = {});
    ~TRt61AppMainForm() override;

    // Start-up; runs once, from the first show.
    void StartUp();
    void ShutDown();
    void OnAbnormalTermination();

    void ShowCardMenuEntries();
    void UpdateTitle();
    void RepaintCardWindows();
    // `stepwise`: the windows not yet open are built one per turn of the event loop (the
    // start-up), so the GUI thread is never held for all of them at once.
    void OpenRememberedCardWindows(bool stepwise = false);
    void OpenCardWindow(int card);
    void CapturePositions();
    void ReadPositions();
    void WritePositions();
    void Save1Click();
    void SaveAs1Click();
    void SaveSetupAs(const std::string& file);
    void Recall1Click();
    void ExportHistory1Click();

    // Refresh dispatcher (GUI thread) and its passes.
    static void RefreshCallback(void* data);
    void Refresh();
    void Pass1s();
    void Pass05s();
    void Pass01s();
    // Seconds until the timer thread should hand over the next tick; safe on any thread.
    double SecondsUntilNextPass() const;

    progrt61class* Model() const { return model_.get(); }
    // Null when the card has no open window.
    TRt61MmiForm* CardWindow(int card) const { return cardWindows_[card]; }
    console::PositionTable& Positions() { return console_.positions; }
    ConsoleFlags& Flags() { return console_.flags; }
    const std::string& SetupFileName() const { return setupFileName_; }
    const std::string& ConfigFileName() const { return configFileName_; }
    bool ConsoleReady() const { return consoleReady_; }
    // Setups of the start-up load (or a recall) still waiting for their turn.
    bool SetupsPending() const;
    gentimerthread* RefreshThread() const { return timer_.get(); }
    static TRt61AppMainForm* Instance();
    Rt61History& History() { return history_; }

protected:
    void showEvent(QShowEvent* event) override;    // FormShow
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery

private:
    void BuildMenu();
    void StartUpConfiguration();
    TRt61MmiForm* CreateCardWindow(int card);
    void SaveConfiguration(bool operatorAsked);
    console::ConsoleFiles FilesNow();
    void PlaceCardWindow(TRt61MmiForm* window, int card);
    void PrepareCardWindow(TRt61MmiForm* window, int card, bool place);

    Rt61StartOptions options_;
    Rt61History history_{options_.historyClock};  // recording from start-up, windows or not
    Rt61Metrics metrics_;
    std::unique_ptr<progrt61class> model_;
    std::unique_ptr<console::WriteAsYouGo> writer_;  // the files written as the operator works
    std::unique_ptr<gentimerthread> timer_;
    std::unique_ptr<bormulttimerclass> refreshClockOwner_;
    console::SendSequence* sends_ = nullptr;
    std::atomic<bormulttimerclass*> refreshClock_{nullptr};
    Rt61Console console_;
    console::CardWindowSet<TRt61MmiForm> cardWindows_;
    Rt61DisplayColours colours_;
    std::string configFileName_;
    std::string setupFileName_;
    std::string positionsFileName_;
    bool firstShow_ = true;
    bool startUpQueued_ = false;
    bool opening_[kMaxCards] = {};  // a remembered window waiting for its turn to be built
    bool consoleReady_ = false;
    bool repaintGuard_ = false;
    bool shutDown_ = false;

    // Dispatcher state: last time read, last run of each pass (read by the idle probe).
    double lastTime_ = 0;
    std::atomic<double> last1s_{0}, last05s_{0}, last01s_{0};
    bool alternate1s_ = false;
    bool alternate05s_ = false;

    QMenu* File1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* Recall1 = nullptr;
    QAction* ExportHistory1 = nullptr;
    QMenu* Setup1 = nullptr;
    QAction* CardSetup[kMaxCards] = {};
};

}  // namespace rt61
