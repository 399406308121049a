#pragma once
// The sniffer's main window: one button that sniffs the bus, a memo with the report,
// the title clock, and View > Error Log that starts the log viewer.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "slotscan/PciDeviceTable.h"

class QAction;
class QCloseEvent;
class QFrame;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTimer;
class bormulttimerclass;

namespace slotscan {

inline constexpr const char* kSnifferVersion = "2.1430";
inline constexpr const char* kSnifferLogName = "Slotscan_1430";
inline constexpr const char* kSnifferInstanceName = "Protect_Slotscan_1430";
inline constexpr const char* kSnifferViewerProgram = "Logpane";
inline constexpr const char* kSimulatedBusTitle = "  SIMULATED BUS";  // ends the title on a simulated bus

// The question before a sniff first touches a PLX EEPROM on this machine's bus, naming the
// cards (through the dialogs service); true: read them.
bool ConfirmPlxEepromRead(const std::vector<std::string>& cards);

// Memo text of a report: CR LF pairs become line breaks (a lone line feed, as the card
// library's texts end, stays one and shows as a blank-looking break).
QString MemoTextOf(const std::string& report);

}  // namespace slotscan

class TMainForm : public QMainWindow {
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Control handlers, public so tests drive them as the operator would.
    void ButtonSniffClick();
    void MenuViewErrorLogClick();
    void MenuFileSaveReportClick();
    // Checked: a PLX bridge's EEPROM is read on this machine's bus too (root, no driver).
    void MenuFileReadPlxEepromClick(bool checked);
    void OpenMenuBar();  // F10
    void MasterTimerTimer();
    void DeferredStart();
    void CloseSniffer();  // once; later calls do nothing

    bool Started() const { return Started_; }
    double SnifferTimeNow() const { return SnifferTimeNow_; }
    const PciDeviceTable& DeviceTable() const { return *table_; }
    static TMainForm* Instance() { return instance_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void InitSniffer();
    void RefreshTitle();
    void LayoutControls();
    void PlaceOnScreen();

    QPushButton* ButtonSniff = nullptr;
    QFrame* Panel4 = nullptr;
    QPlainTextEdit* MemoSnif = nullptr;
    QTimer* MasterTimer = nullptr;
    QMenu* MenuView = nullptr;
    QAction* MenuViewErrorLog = nullptr;
    QMenu* MenuFile = nullptr;
    QAction* MenuFileSaveReport = nullptr;
    QAction* MenuFileReadPlxEeprom = nullptr;

    bool Started_ = false;
    bool closed_ = false;
    double LastSecondTime = 0;
    double LastTitleTime = 0;
    double SnifferTimeNow_ = 0;
    std::unique_ptr<bormulttimerclass> SnifferClock;
    std::unique_ptr<PciDeviceTable> table_;
    static TMainForm* instance_;
};

// The abnormal-termination handler: alarm and log line (code 5000), the close sequence,
// then an immediate end.
[[noreturn]] void AbnormalEndHandler();
