#pragma once
// The log viewer's window: one read-only, fixed-width view that follows a log file while
// another program writes it. The file is indexed, never loaded: only the lines on screen
// are read.
#include <QByteArray>
#include <QFile>
#include <QMainWindow>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "logpane/LogLineIndex.h"
#include "logpane/LogSearch.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QFileSystemWatcher;

namespace logpane {
class LogView;

class LogpaneWindow : public QMainWindow {
public:
    // `path` may be empty (nothing named on the command line) or name a missing file;
    // the window says so and keeps looking for the file.
    explicit LogpaneWindow(const QString& path, QWidget* parent = nullptr);
    ~LogpaneWindow() override;

    // One look at the file: indexes what was added since the last look, reloads from
    // the start when the file was emptied or replaced, reports a missing file.
    // The poll timer and the file watcher call it; tests call it directly.
    void Poll();

    QString Text() const;
    QString StatusText() const;
    // The file has more than is indexed yet; the next steps are queued.
    bool Loading() const { return loading_; }

    // Find (Ctrl+F) opens the find bar; Next (Return, F3) and Previous (Shift+Return,
    // Shift+F3) search from the selection on a worker thread, wrapping once around the
    // file; the match is selected and every match on screen marked.
    void Find();
    void FindNext();
    void FindPrevious();
    bool Searching() const { return searching_; }
    QString FindStatusText() const;

    static constexpr int kPollIntervalMs = 250;
    // Indexed per step, so a huge log never freezes the window.
    static constexpr qint64 kStepBytes = 32 << 20;

private:
    enum class State { NoPath, Missing, Following, Refused };

    void BuildMenus();
    void BuildFindBar();
    void StartSearch(bool forward);
    void SearchDone(qint64 offset, bool wrapped, std::shared_ptr<const LogSearch> search);
    void StopSearch();

    void ShowMissing();
    void Restart();
    bool FileWasReplaced(qint64 size);
    bool OpenFile();
    void SetStatus(const QString& text);
    void WatchPath();
    void QueueStep();

    QString path_;
    LogView* MemoLog = nullptr;
    QLabel* LabelStatus = nullptr;
    QTimer* PollTimer = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;

    State state_ = State::NoPath;
    QFile file_;  // the file shown, held open so a replaced one is noticed by identity
    LogLineIndex index_;
    QByteArray head_;      // the file's first bytes as indexed: a rewrite changes them
    uint64_t device_ = 0;  // identity of the file shown
    uint64_t inode_ = 0;
    bool loading_ = false;
    bool stepQueued_ = false;

    QWidget* PanelFind = nullptr;
    QLineEdit* EditFind = nullptr;
    QCheckBox* CheckMatchCase = nullptr;
    QCheckBox* CheckWholeWord = nullptr;
    QPushButton* ButtonFindNext = nullptr;
    QPushButton* ButtonFindPrevious = nullptr;
    QPushButton* ButtonFindClose = nullptr;
    QLabel* LabelFindStatus = nullptr;
    QMenu* MenuFile = nullptr;

    std::thread searcher_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool searching_ = false;
};

}  // namespace logpane
