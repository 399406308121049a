#pragma once
// The console's main window: File and Setup menus, the 5 Hz timer that drives every card
// window, the live/simulated switch (Ctrl+Z), start-up and the exit sequence.
#include <QMainWindow>
#include <memory>
#include <string>

#include "Rt63Console.h"

class QAction;
class QTimer;
class TRt63MmiForm;

class TRt63AppMainForm : public QMainWindow {
    Q_OBJECT
public:
    TRt63AppMainForm();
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
    void Recall1Click();
    void CapturePositions();
    void ShutDown();

    rt63::Rt63Console& Console() { return console_; }
    rt63::progrt63class* Model() { return model_.get(); }
    bool SimulateToggleAllowed() const { return simulateToggleAllowed_; }
    bool ToggleRequested() const { return toggleRequested_; }
    const std::string& SetupFileName() const { return setupFileName_; }
    const std::string& ConfigFileName() const { return configFileName_; }
    TRt63MmiForm* CardWindow(int card) const { return console_.CardWindows[card]; }
    void SetQuitOnClose(bool quit) { quitOnClose_ = quit; }
    QTimer* Timer5Hz = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FreeCardWindow(int card);
    void SaveConfiguration();

    rt63::Rt63Console console_;
    std::unique_ptr<rt63::progrt63class> model_;
    bool firstShow_ = true;
    bool shutDown_ = false;
    bool simulateToggleAllowed_ = false;
    bool toggleRequested_ = false;
    bool repaintGuard_ = false;
    bool quitOnClose_ = false;
    std::string configFileName_;
    std::string setupFileName_;
    QAction* CardSetup[rt63::kMaxCards] = {};
};
