#include "LogpaneWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QTimer>

#include <sys/stat.h>

namespace {

constexpr qsizetype HeadBytes = 64;

struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    qint64 size = 0;
};

FileIdentity Identify(const QString& path) {
    struct stat st {};
    FileIdentity id;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        id.exists = true;
        id.device = static_cast<uint64_t>(st.st_dev);
        id.inode = static_cast<uint64_t>(st.st_ino);
        id.size = static_cast<qint64>(st.st_size);
    }
    return id;
}

}  // namespace

LogpaneWindow::LogpaneWindow(const QString& path, QWidget* parent) : QMainWindow(parent), path_(path) {
    setObjectName("LogpaneForm");
    setWindowTitle(path_.isEmpty() ? QStringLiteral("Logpane") : QStringLiteral("Logpane - ") + path_);
    resize(760, 520);

    MemoLog = new QPlainTextEdit(this);
    MemoLog->setObjectName("MemoLog");
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MemoLog->setMaximumBlockCount(500000);
    setCentralWidget(MemoLog);

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName("LabelStatus");
    statusBar()->addWidget(LabelStatus, 1);

    PollTimer = new QTimer(this);
    PollTimer->setObjectName("PollTimer");
    PollTimer->setInterval(PollIntervalMs);
    connect(PollTimer, &QTimer::timeout, this, &LogpaneWindow::Poll);

    if (path_.isEmpty()) {
        MemoLog->setPlainText(QStringLiteral("No log file was named.\n\nUsage: Logpane <log file>"));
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

QString LogpaneWindow::Text() const { return MemoLog->toPlainText(); }

QString LogpaneWindow::StatusText() const { return LabelStatus->text(); }

void LogpaneWindow::SetStatus(const QString& text) { LabelStatus->setText(text); }

void LogpaneWindow::WatchPath() {
    if (!watcher_) return;
    const QString dir = QFileInfo(path_).absolutePath();
    if (!watcher_->directories().contains(dir) && QFileInfo(dir).isDir()) watcher_->addPath(dir);
    if (!watcher_->files().contains(path_) && QFileInfo::exists(path_)) watcher_->addPath(path_);
}

void LogpaneWindow::ShowMissing() {
    if (state_ == State::Missing && !MemoLog->document()->isEmpty()) return;
    state_ = State::Missing;
    offset_ = 0;
    head_.clear();
    MemoLog->setPlainText(QStringLiteral("Log file not found: %1\n\nWaiting for it to appear.").arg(path_));
    SetStatus(QStringLiteral("File not found: ") + path_);
}

void LogpaneWindow::Restart() {
    MemoLog->clear();
    offset_ = 0;
    head_.clear();
    decoder_ = QStringDecoder(QStringDecoder::Utf8);
}

bool LogpaneWindow::FileWasReplaced(qint64 size) {
    if (size < offset_) return true;
    if (head_.isEmpty()) return false;
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.read(head_.size()) != head_;
}

void LogpaneWindow::AppendBytes(const QByteArray& bytes) {
    QString text = decoder_.decode(bytes);
    text.remove(QLatin1Char('\r'));  // the programs write CR LF line ends
    if (text.isEmpty()) return;
    QScrollBar* bar = MemoLog->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    const int keep = bar->value();
    QTextCursor cursor(MemoLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    // Follow new lines only while the reader sits at the end; leave a scrolled-back view alone.
    bar->setValue(atBottom ? bar->maximum() : keep);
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
    } else if (id.device != device_ || id.inode != inode_ || FileWasReplaced(id.size)) {
        Restart();
        SetStatus(QStringLiteral("File was rewritten; reloaded ") + path_);
    }
    device_ = id.device;
    inode_ = id.inode;

    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) {
        SetStatus(QStringLiteral("Cannot read ") + path_ + QStringLiteral(": ") + f.errorString());
        return;
    }
    if (!f.seek(offset_)) return;
    const QByteArray chunk = f.read(ChunkBytes);
    if (!chunk.isEmpty()) {
        if (head_.size() < HeadBytes) head_ += chunk.left(HeadBytes - head_.size());
        offset_ += chunk.size();
        AppendBytes(chunk);
        if (chunk.size() == ChunkBytes) QTimer::singleShot(0, this, &LogpaneWindow::Poll);
    }
}
