/*
 * Main window that follows one log file by its path. Poll runs from the constructor, a timer, the
 * file system watcher and queued zero-delay steps. It checks the path and opens the file. It
 * reloads when the device or inode changes, the file shrinks or its first bytes change, and it
 * extends the shared LogLineIndex one step at a time, telling the LogView each time. state_ starts
 * as Missing or Refused; Refused stops all polling. The find bar builds a LogSearch from its field
 * and boxes. StartSearch runs it on a worker thread with its own descriptor and a cancel flag, and
 * SearchDone, on the GUI thread, turns the byte offset into a line and column. StopSearch joins
 * the worker before a new search and in the destructor.
 */
#include "logpane/LogpaneWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include "logpane/LogView.h"

namespace logpane {

namespace {

// The first bytes kept to tell a rewritten file from a grown one when its device and inode stay
// the same.
constexpr qsizetype kHeadBytes = 64;

struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    qint64 size = 0;
};

// Only a regular file counts as existing; anything else leaves all fields at their defaults.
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
    // A failed stat, such as a missing path, gives exists = false.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? FromStat(st) : FileIdentity{};
}

QByteArray ReadHead(int fd, qint64 size) {
    QByteArray head(static_cast<qsizetype>(std::min<qint64>(size, kHeadBytes)), Qt::Uninitialized);
    // One pread from offset 0; a short read gives a shorter head, and an error gives an empty one.
    const ssize_t n = ::pread(fd, head.data(), static_cast<size_t>(head.size()), 0);
    head.resize(n < 0 ? 0 : n);
    return head;
}

}  // namespace

LogpaneWindow::LogpaneWindow(const QString& path, QWidget* parent) : QMainWindow(parent), path_(path) {
    setObjectName("LogpaneForm");
    setWindowTitle(path_.isEmpty() ? QStringLiteral("Logpane") : QStringLiteral("Logpane - ") + path_);
    resize(760, 520);

    // The view is made before BuildFindBar and BuildMenus, whose actions and lambdas use MemoLog.
    MemoLog = new LogView(this);
    MemoLog->setObjectName("MemoLog");
    MemoLog->onNotice = [this](const QString& text) { SetStatus(text); };
    BuildFindBar();
    auto* central = new QWidget(this);
    central->setObjectName("PanelLog");
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(MemoLog, 1);
    column->addWidget(PanelFind);
    setCentralWidget(central);
    BuildMenus();

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName("LabelStatus");
    statusBar()->addWidget(LabelStatus, 1);

    PollTimer = new QTimer(this);
    PollTimer->setObjectName("PollTimer");
    PollTimer->setInterval(kPollIntervalMs);
    connect(PollTimer, &QTimer::timeout, this, &LogpaneWindow::Poll);

    // With no path there is no watcher and no timer; Poll would also return at once.
    if (path_.isEmpty()) {
        MemoLog->ShowMessage(QStringLiteral("No log file was named.\n\nUsage: Logpane <log file>"));
        SetStatus(QStringLiteral("No log file named"));
        return;
    }
    // A folder (or a FIFO, a device) is no log: said plainly instead of waiting for ever.
    const QFileInfo info(path_);
    // A path that exists but is not a regular file is refused for good: no watcher or timer
    // starts, and Poll returns on Refused.
    if (info.exists() && !info.isFile()) {
        state_ = State::Refused;
        const QString what = info.isDir() ? QStringLiteral("is a folder, not a log file")
                                          : QStringLiteral("is not a regular file, so not a log file");
        MemoLog->ShowMessage(path_ + QStringLiteral(" ") + what + QStringLiteral(".\n\nUsage: Logpane <log file>"));
        SetStatus(QStringLiteral("Not a log file: ") + path_);
        return;
    }
    // The watcher makes appends show at once; the timer covers what it misses
    // (files on network mounts, a file that does not exist yet).
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &LogpaneWindow::Poll);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &LogpaneWindow::Poll);
    // Starting as Missing makes the first Poll on an existing file go through Restart and set the
    // "Following" status.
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
    // The folder is watched so that a file created or renamed in it is noticed. The file itself is
    // added only when it exists, and re-added on any later poll that finds it missing from the
    // list.
    if (!watcher_->directories().contains(dir) && QFileInfo(dir).isDir()) watcher_->addPath(dir);
    if (!watcher_->files().contains(path_) && QFileInfo::exists(path_)) watcher_->addPath(path_);
}

void LogpaneWindow::ShowMissing() {
    // When this message already shows, the missing file is not shown again, so repeated polls do
    // not reset the view.
    const bool shown = state_ == State::Missing && MemoLog->LineCount() > 0;
    state_ = State::Missing;
    loading_ = false;
    if (shown) return;
    Restart();
    MemoLog->ShowMessage(QStringLiteral("Log file not found: %1\n\nWaiting for it to appear.").arg(path_));
    SetStatus(QStringLiteral("File not found: ") + path_);
}

void LogpaneWindow::Restart() {
    // The index is cleared and the view gets fd -1, so nothing is read until OpenFile sets the new
    // descriptor.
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
    // A failed fstat leaves device and inode at 0.
    const FileIdentity id = ::fstat(file_.handle(), &st) == 0 ? FromStat(st) : FileIdentity{};
    device_ = id.device;
    inode_ = id.inode;
    MemoLog->ShowFile(&index_, file_.handle());
    return true;
}

bool LogpaneWindow::FileWasReplaced(qint64 size) {
    // Example: 500 bytes indexed and the file now 800, but its first bytes differ from head_: this
    // counts as replaced. An empty head_ leaves only the size test.
    if (size < index_.Bytes()) return true;
    return !head_.isEmpty() && ReadHead(file_.handle(), head_.size()) != head_;
}

void LogpaneWindow::QueueStep() {
    // One pending step at most: the file is indexed kStepBytes at a time between events, so the
    // window keeps answering while a large file loads.
    if (stepQueued_) return;
    stepQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        stepQueued_ = false;
        Poll();
    });
}

// Cancels and joins the worker so no thread runs past the window.
LogpaneWindow::~LogpaneWindow() { StopSearch(); }

void LogpaneWindow::BuildMenus() {
    MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MenuFile->setObjectName("MenuFile");
    QAction* exit = MenuFile->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exit->setObjectName("ActionFileExit");
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName("MenuEdit");
    QAction* copy = edit->addAction(QStringLiteral("&Copy"), MemoLog, &LogView::Copy);
    copy->setObjectName("ActionEditCopy");
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);  // the view takes Ctrl+C itself; the find field keeps its own
    QAction* all = edit->addAction(QStringLiteral("Select &All"), MemoLog, &LogView::SelectAll);
    all->setObjectName("ActionEditSelectAll");
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutContext(Qt::WidgetShortcut);
    edit->addSeparator();
    QAction* find = edit->addAction(QStringLiteral("&Find..."), this, &LogpaneWindow::Find);
    find->setObjectName("ActionEditFind");
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction* next = edit->addAction(QStringLiteral("Find &Next"), this, &LogpaneWindow::FindNext);
    next->setObjectName("ActionEditFindNext");
    next->setShortcut(Qt::Key_F3);
    QAction* previous = edit->addAction(QStringLiteral("Find &Previous"), this, &LogpaneWindow::FindPrevious);
    previous->setObjectName("ActionEditFindPrevious");
    previous->setShortcut(Qt::SHIFT | Qt::Key_F3);

    // F10 opens the menu bar at its first menu, as desktops do.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setObjectName("ShortcutMenuBar");
    // Opens the menu bar at the File menu, as the comment above says.
    connect(f10, &QShortcut::activated, this, [this] { menuBar()->setActiveAction(MenuFile->menuAction()); });
}

void LogpaneWindow::BuildFindBar() {
    PanelFind = new QWidget(this);
    PanelFind->setObjectName("PanelFind");
    auto* row = new QHBoxLayout(PanelFind);
    row->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("Fi&nd:"), PanelFind);
    label->setObjectName("LabelFind");
    EditFind = new QLineEdit(PanelFind);
    EditFind->setObjectName("EditFind");
    EditFind->setAccessibleName(QStringLiteral("Find"));
    label->setBuddy(EditFind);
    CheckMatchCase = new QCheckBox(QStringLiteral("Match &case"), PanelFind);
    CheckMatchCase->setObjectName("CheckMatchCase");
    CheckWholeWord = new QCheckBox(QStringLiteral("&Whole word"), PanelFind);
    CheckWholeWord->setObjectName("CheckWholeWord");
    ButtonFindNext = new QPushButton(QStringLiteral("Ne&xt"), PanelFind);
    ButtonFindNext->setObjectName("ButtonFindNext");
    ButtonFindPrevious = new QPushButton(QStringLiteral("P&revious"), PanelFind);
    ButtonFindPrevious->setObjectName("ButtonFindPrevious");
    ButtonFindClose = new QPushButton(QStringLiteral("Close"), PanelFind);
    ButtonFindClose->setObjectName("ButtonFindClose");
    LabelFindStatus = new QLabel(PanelFind);
    LabelFindStatus->setObjectName("LabelFindStatus");
    row->addWidget(label);
    row->addWidget(EditFind, 1);
    for (QWidget* w : {static_cast<QWidget*>(CheckMatchCase), static_cast<QWidget*>(CheckWholeWord),
                       static_cast<QWidget*>(ButtonFindNext), static_cast<QWidget*>(ButtonFindPrevious),
                       static_cast<QWidget*>(ButtonFindClose), static_cast<QWidget*>(LabelFindStatus)})
        row->addWidget(w);
    // Hidden until Find shows it.
    PanelFind->hide();

    connect(EditFind, &QLineEdit::returnPressed, this, &LogpaneWindow::FindNext);
    // Both Return and the keypad's Enter with Shift search backward while the field has focus.
    for (QKeyCombination keys : {Qt::SHIFT | Qt::Key_Return, Qt::SHIFT | Qt::Key_Enter}) {
        auto* back = new QShortcut(QKeySequence(keys), EditFind);
        back->setObjectName("ShortcutFindPrevious");
        back->setContext(Qt::WidgetShortcut);
        connect(back, &QShortcut::activated, this, &LogpaneWindow::FindPrevious);
    }
    connect(ButtonFindNext, &QPushButton::clicked, this, &LogpaneWindow::FindNext);
    connect(ButtonFindPrevious, &QPushButton::clicked, this, &LogpaneWindow::FindPrevious);
    connect(ButtonFindClose, &QPushButton::clicked, this, [this] {
        StopSearch();
        PanelFind->hide();
        MemoLog->Highlight(nullptr);
        MemoLog->setFocus();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), PanelFind);
    escape->setObjectName("ShortcutFindClose");
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, ButtonFindClose, &QPushButton::click);
    // A changed pattern or option marks what it now matches at once.
    const auto mark = [this] {
        MemoLog->Highlight(std::make_shared<LogSearch>(
            EditFind->text().toUtf8(), SearchOptions{CheckMatchCase->isChecked(), CheckWholeWord->isChecked()}));
    };
    connect(EditFind, &QLineEdit::textChanged, this, mark);
    connect(CheckMatchCase, &QCheckBox::toggled, this, mark);
    connect(CheckWholeWord, &QCheckBox::toggled, this, mark);
}

void LogpaneWindow::Find() {
    PanelFind->show();
    EditFind->setFocus(Qt::ShortcutFocusReason);
    EditFind->selectAll();
}

void LogpaneWindow::FindNext() { StartSearch(true); }

void LogpaneWindow::FindPrevious() { StartSearch(false); }

QString LogpaneWindow::FindStatusText() const { return LabelFindStatus->text(); }

void LogpaneWindow::StopSearch() {
    // The flag is set before the join: FindInFile checks it before each block, so the join waits
    // for one block read at most.
    if (cancel_) cancel_->store(true);
    if (searcher_.joinable()) searcher_.join();
    cancel_.reset();
    searching_ = false;
}

void LogpaneWindow::StartSearch(bool forward) {
    if (EditFind->text().isEmpty()) {
        Find();
        return;
    }
    StopSearch();
    // The highlight uses the same search object as the worker, so what is marked and what is found
    // agree.
    auto search = std::make_shared<const LogSearch>(
        EditFind->text().toUtf8(), SearchOptions{CheckMatchCase->isChecked(), CheckWholeWord->isChecked()});
    MemoLog->Highlight(search);
    if (!file_.isOpen() || index_.Bytes() == 0) {
        LabelFindStatus->setText(QStringLiteral("Nothing to search"));
        return;
    }
    // From just after the selection's start (forward) or from it (backward): the match
    // shown is passed over.
    const qint64 lineStart = index_.LineStart(file_.handle(), MemoLog->SelectionStartLine());
    if (lineStart < 0) return;
    const std::vector<QByteArray> read = index_.Read(file_.handle(), MemoLog->SelectionStartLine(), 1);
    const QByteArray line = read.empty() ? QByteArray() : read.front();
    // The view's column counts QString characters, so the prefix is encoded again to count bytes.
    // Example: column 2 of "é=x" is 3 bytes.
    const qint64 column = QString::fromUtf8(line).left(MemoLog->SelectionStartColumn()).toUtf8().size();
    // Forward with a selection starts one byte past the shown match so it is not found again;
    // backward finds only starts before it.
    const qint64 from = lineStart + column + (forward && MemoLog->HasSelection() ? 1 : 0);
    const qint64 end = index_.Bytes();
    // The worker gets its own descriptor, so a Restart closing file_ during the search does not
    // close the one being read; the worker closes its copy.
    const int fd = ::dup(file_.handle());
    if (fd < 0) return;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    searching_ = true;
    LabelFindStatus->setText(QStringLiteral("Searching..."));
    // The window joins the worker before it goes, so it outlives the queued answer's post.
    QPointer<LogpaneWindow> self(this);
    searcher_ = std::thread([self, fd, from, end, forward, search, cancel = cancel_] {
        // Once around the file: to its end (or start), then on from the other side.
        qint64 found = search->FindInFile(fd, from, end, forward, *cancel);
        bool wrapped = false;
        if (found == LogSearch::kNotFound) {
            wrapped = true;
            found = forward ? search->FindInFile(fd, 0, std::min(end, from + search->Length()), true, *cancel)
                            : search->FindInFile(fd, end, end, false, *cancel);
        }
        ::close(fd);
        // A cancelled search posts nothing; StopSearch has already reset the state.
        if (found == LogSearch::kCancelled) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, found, wrapped, search] {
                if (self) self->SearchDone(found, wrapped, search);
            },
            Qt::QueuedConnection);
    });
}

void LogpaneWindow::SearchDone(qint64 offset, bool wrapped, std::shared_ptr<const LogSearch> search) {
    // The worker posted this as its last step, so the join returns at once.
    if (searcher_.joinable()) searcher_.join();
    cancel_.reset();
    searching_ = false;
    if (offset < 0 || !file_.isOpen()) {
        LabelFindStatus->setText(QStringLiteral("Not found"));
        return;
    }
    const int fd = file_.handle();
    const qint64 line = index_.LineOf(fd, offset);
    const qint64 start = line < 0 ? -1 : index_.LineStart(fd, line);
    const std::vector<QByteArray> text = line < 0 ? std::vector<QByteArray>{} : index_.Read(fd, line, 1);
    if (start < 0 || text.empty()) {
        LabelFindStatus->setText(QStringLiteral("Not found"));
        return;
    }
    const QByteArray& bytes = text.front();
    // The byte column is clamped to the line's length as Read returned it. It is then turned into
    // QString units; for example, byte 3 of "é=x" with pattern "x" gives column 2 and length 1.
    const qsizetype at = qsizetype(std::min<qint64>(offset - start, bytes.size()));
    const int column = int(QString::fromUtf8(bytes.constData(), at).size());
    const int length = int(QString::fromUtf8(bytes.mid(at, search->Length())).size());
    MemoLog->ShowMatch(line, column, length);
    LabelFindStatus->setText(
        QStringLiteral("Line %1%2").arg(line + 1).arg(wrapped ? QStringLiteral(" (wrapped)") : QString()));
}

void LogpaneWindow::Poll() {
    // Also reached from watcher and timer signals after the constructor returned early; these
    // cases do nothing.
    if (path_.isEmpty() || state_ == State::Refused) return;
    WatchPath();
    const FileIdentity id = Identify(path_);
    if (!id.exists) {
        ShowMissing();
        return;
    }
    // The file appeared: the message is replaced by an empty index and reading starts from byte 0.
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
    // At most kStepBytes per call; `whole` is false when the file ended before id.size or a read
    // failed.
    const bool whole = index_.Extend(file_.handle(), id.size, kStepBytes);
    // The head grows until it holds kHeadBytes. Example: a file that began with 10 bytes keeps a
    // 10-byte head until more is indexed, then it is read again, capped at 64.
    if (head_.size() < kHeadBytes && index_.Bytes() > head_.size()) head_ = ReadHead(file_.handle(), index_.Bytes());
    if (index_.Bytes() != before) MemoLog->IndexChanged();
    loading_ = index_.Bytes() < id.size;
    if (whole) {
        // While bytes remain, the next step is queued at once instead of waiting for the timer.
        if (loading_) QueueStep();
        return;
    }
    // Ended before the size just seen: a file that shrank under us is reloaded on the next
    // look; one that is still that long could not be read, and that is no follow.
    if (Identify(path_).size > index_.Bytes()) SetStatus(QStringLiteral("Cannot read ") + path_);
}

}  // namespace logpane
