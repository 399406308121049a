#include "LogpaneWindow.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include "LogView.h"

namespace {

constexpr qsizetype HeadBytes = 64;

struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    qint64 size = 0;
};

FileIdentity FromStat(const struct stat& st) {
    FileIdentity id;
    if (S_ISREG(st.st_mode)) {
        id.exists = true;
        id.device = static_cast<uint64_t>(st.st_dev);
        id.inode = static_cast<uint64_t>(st.st_ino);
        id.size = static_cast<qint64>(st.st_size);
    }
    return id;
}

FileIdentity Identify(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? FromStat(st) : FileIdentity{};
}

QByteArray ReadHead(int fd, qint64 size) {
    QByteArray head(static_cast<qsizetype>(std::min<qint64>(size, HeadBytes)), Qt::Uninitialized);
    const ssize_t n = ::pread(fd, head.data(), static_cast<size_t>(head.size()), 0);
    head.resize(n < 0 ? 0 : n);
    return head;
}

}  // namespace

LogpaneWindow::LogpaneWindow(const QString& path, QWidget* parent) : QMainWindow(parent), path_(path) {
    setObjectName("LogpaneForm");
    setWindowTitle(path_.isEmpty() ? QStringLiteral("Logpane") : QStringLiteral("Logpane - ") + path_);
    resize(760, 520);

    MemoLog = new LogView(this);
    MemoLog->setObjectName("MemoLog");
    setCentralWidget(MemoLog);

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName("LabelStatus");
    statusBar()->addWidget(LabelStatus, 1);

    PollTimer = new QTimer(this);
    PollTimer->setObjectName("PollTimer");
    PollTimer->setInterval(PollIntervalMs);
    connect(PollTimer, &QTimer::timeout, this, &LogpaneWindow::Poll);

    if (path_.isEmpty()) {
        MemoLog->ShowMessage(QStringLiteral("No log file was named.\n\nUsage: Logpane <log file>"));
        SetStatus(QStringLiteral("No log file named"));
        return;
    }
    // The watcher makes appends show at once; the timer covers what it misses
    // (files on network mounts, a file that does not exist yet).
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &LogpaneWindow::Poll);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &LogpaneWindow::Poll);
    state_ = State::Missing;
    Poll();
    PollTimer->start();
}

QString LogpaneWindow::Text() const { return MemoLog->Text(); }

QString LogpaneWindow::StatusText() const { return LabelStatus->text(); }

void LogpaneWindow::SetStatus(const QString& text) { LabelStatus->setText(text); }

void LogpaneWindow::WatchPath() {
    if (!watcher_) return;
    const QString dir = QFileInfo(path_).absolutePath();
    if (!watcher_->directories().contains(dir) && QFileInfo(dir).isDir()) watcher_->addPath(dir);
    if (!watcher_->files().contains(path_) && QFileInfo::exists(path_)) watcher_->addPath(path_);
}

void LogpaneWindow::ShowMissing() {
    const bool shown = state_ == State::Missing && MemoLog->LineCount() > 0;
    state_ = State::Missing;
    loading_ = false;
    if (shown) return;
    Restart();
    MemoLog->ShowMessage(QStringLiteral("Log file not found: %1\n\nWaiting for it to appear.").arg(path_));
    SetStatus(QStringLiteral("File not found: ") + path_);
}

void LogpaneWindow::Restart() {
    file_.close();
    index_.Clear();
    head_.clear();
    device_ = inode_ = 0;
    MemoLog->ShowFile(&index_, -1);
}

bool LogpaneWindow::OpenFile() {
    file_.setFileName(path_);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        SetStatus(QStringLiteral("Cannot read ") + path_ + QStringLiteral(": ") + file_.errorString());
        return false;
    }
    // The identity of what was opened, not of what the name showed a moment before.
    struct stat st {};
    const FileIdentity id = ::fstat(file_.handle(), &st) == 0 ? FromStat(st) : FileIdentity{};
    device_ = id.device;
    inode_ = id.inode;
    MemoLog->ShowFile(&index_, file_.handle());
    return true;
}

bool LogpaneWindow::FileWasReplaced(qint64 size) {
    if (size < index_.Bytes()) return true;
    return !head_.isEmpty() && ReadHead(file_.handle(), head_.size()) != head_;
}

void LogpaneWindow::QueueStep() {
    if (stepQueued_) return;
    stepQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        stepQueued_ = false;
        Poll();
    });
}

void LogpaneWindow::Poll() {
    if (path_.isEmpty()) return;
    WatchPath();
    const FileIdentity id = Identify(path_);
    if (!id.exists) {
        ShowMissing();
        return;
    }
    if (state_ == State::Missing) {
        Restart();
        state_ = State::Following;
        SetStatus(QStringLiteral("Following ") + path_);
    } else if (file_.isOpen() && (id.device != device_ || id.inode != inode_ || FileWasReplaced(id.size))) {
        Restart();
        SetStatus(QStringLiteral("File was rewritten; reloaded ") + path_);
    }
    if (!file_.isOpen() && !OpenFile()) return;

    const qint64 before = index_.Bytes();
    const bool whole = index_.Extend(file_.handle(), id.size, StepBytes);
    if (head_.size() < HeadBytes && index_.Bytes() > head_.size()) head_ = ReadHead(file_.handle(), index_.Bytes());
    if (index_.Bytes() != before) MemoLog->IndexChanged();
    loading_ = index_.Bytes() < id.size;
    if (whole) {
        if (loading_) QueueStep();
        return;
    }
    // Ended before the size just seen: a file that shrank under us is reloaded on the next
    // look; one that is still that long could not be read, and that is no follow.
    if (Identify(path_).size > index_.Bytes()) SetStatus(QStringLiteral("Cannot read ") + path_);
}
