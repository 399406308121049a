#pragma once
// The console's main window: File and Setup menus, the 5 Hz timer that drives every card
// window, the live/simulated switch (Ctrl+Z), start-up and the exit sequence.
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/CardWindowSet.h"
#include "console/WriteAsYouGo.h"
#include "rt63/Rt63Console.h"
#include "rt63/Rt63History.h"
#include "rt63/Rt63Metrics.h"
#include "rt63/TRt63MmiForm.h"

class QAction;
class QTimer;

namespace rt63 {

class TRt63AppMainForm : public QMainWindow {
    Q_OBJECT
public:
    // historyClock: ms since 1970 for the link history; empty: the system clock.
    explicit TRt63AppMainForm(std::function<int64_t()> historyClock = {});
    ~TRt63AppMainForm() override;

    void StartUp();  // the first show runs it
    void Timer5HzTimer();
    void ToggleSimulate();
    void OpenCardWindow(int card);
    void OpenRememberedCardWindows();
    void RepaintCardWindows();
    void UpdateTitle();
    void ShowCardMenuEntries();
    void Save1Click();
    void SaveAs1Click();
    void SaveSetupAs(const std::string& file);
    void Recall1Click();
    void ExportHistory1Click();
    void CapturePositions();
    void ShutDown();

    Rt63Console& Console() { return console_; }
    progrt63class* Model() { return model_.get(); }
    bool SimulateToggleAllowed() const { return simulateToggleAllowed_; }
    bool ToggleRequested() const { return toggleRequested_; }
    const std::string& SetupFileName() const { return setupFileName_; }
    const std::string& ConfigFileName() const { return configFileName_; }
    // Null when the card has no open window.
    TRt63MmiForm* CardWindow(int card) const { return cardWindows_[card]; }
    Rt63History& History() { return history_; }
    QTimer* Timer5Hz = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SaveConfiguration(bool operatorAsked);
    console::ConsoleFiles FilesNow();

    Rt63Console console_;
    std::unique_ptr<progrt63class> model_;
    std::unique_ptr<console::WriteAsYouGo> writer_;  // the files written as the operator works
    Rt63History history_;                            // recording from start-up, windows or not
    Rt63Metrics metrics_;
    console::CardWindowSet<TRt63MmiForm> cardWindows_;
    bool firstShow_ = true;
    bool shutDown_ = false;
    bool simulateToggleAllowed_ = false;
    bool toggleRequested_ = false;
    bool repaintGuard_ = false;
    std::string configFileName_;
    std::string setupFileName_;
    QAction* CardSetup[kMaxCards] = {};
};

}  // namespace rt63
