#pragma once
// The log viewer's window: one read-only, fixed-width text area that follows a log
// file while another program writes it.
#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringDecoder>
#include <cstdint>

class QLabel;
class QPlainTextEdit;
class QTimer;
class QFileSystemWatcher;

class LogpaneWindow : public QMainWindow {
public:
    // `path` may be empty (nothing named on the command line) or name a missing file;
    // the window says so and keeps looking for the file.
    explicit LogpaneWindow(const QString& path, QWidget* parent = nullptr);

    // One look at the file: appends what was added since the last look, reloads from
    // the start when the file was emptied or replaced, reports a missing file.
    // The poll timer and the file watcher call it; tests call it directly.
    void Poll();

    QString Text() const;
    QString StatusText() const;

    static constexpr int PollIntervalMs = 250;
    static constexpr qint64 ChunkBytes = 1 << 20;  // per look, so a huge log never freezes the window

private:
    enum class State { NoPath, Missing, Following };

    void ShowMissing();
    void Restart();
    bool FileWasReplaced(qint64 size);
    void AppendBytes(const QByteArray& bytes);
    void SetStatus(const QString& text);
    void WatchPath();

    QString path_;
    QPlainTextEdit* MemoLog = nullptr;
    QLabel* LabelStatus = nullptr;
    QTimer* PollTimer = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;

    State state_ = State::NoPath;
    qint64 offset_ = 0;      // bytes of the file already shown
    QByteArray head_;        // the file's first bytes as shown: a rewrite changes them
    uint64_t device_ = 0;    // identity of the file shown, to notice a replaced file
    uint64_t inode_ = 0;
    QStringDecoder decoder_{QStringDecoder::Utf8};
};
