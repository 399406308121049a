// Finding text in the log: the byte search over the file (case, whole words, block
// edges, both directions), and the find bar, menus and bounded copy of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "logpane/LogSearch.h"
#include "logpane/LogView.h"
#include "logpane/LogpaneWindow.h"
#include "testsupport/Files.h"

namespace {

using logpane::LogpaneWindow;
using logpane::LogSearch;
using logpane::LogView;
using logpane::SearchOptions;

// Each test gets its file in a temporary folder of its own, opened read-write, and a cancel flag
// that stays false until a test sets it.
class LogSearchTest : public ::testing::Test {
protected:
    int Open(const QByteArray& bytes) {
        file.setFileName(QString::fromStdString((dir / "s.Log").string()));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        EXPECT_TRUE(file.flush());
        // FindInFile reads through this raw descriptor, so the flush above is what makes the
        // written bytes visible to it.
        return file.handle();
    }
    testsupport::TempFolder dir{"logsearch"};
    QFile file;
    std::atomic<bool> cancel{false};
};

TEST_F(LogSearchTest, FindsByCaseAndWholeWordInBothDirections) {
    // The words are chosen so that case and word edges matter: "BLOCK" and "clock" hold "lock"
    // inside a word, "lock_2" continues with an underscore and "locked" with letters.
    const QByteArray text = "Lock lost\r\nBLOCK locked\r\nlock_2 lock\r\nclock Lock\n";
    const int fd = Open(text);
    const qint64 end = text.size();
    // In SearchOptions the first value is match case and the second is whole word: {true, false}
    // skips "Lock" and "BLOCK" and lands on "locked".
    struct Case {
        const char* pattern;
        SearchOptions options;
        qint64 from;
        bool forward;
        qint64 expected;
    } cases[] = {
        {"lock", {}, 0, true, 0},  // any case, inside words too
        {"lock", {}, 1, true, text.indexOf("LOCK")},
        {"lock", {true, false}, 0, true, text.indexOf("locked")},
        {"lock", {false, true}, 1, true, text.indexOf("lock\r\nclock")},  // not "lock_2", not "locked"
        {"Lock", {true, true}, 1, true, text.lastIndexOf("Lock")},
        {"lock", {false, true}, end, false, text.lastIndexOf("Lock")},
        {"lock", {false, true}, text.lastIndexOf("Lock"), false, text.indexOf("lock\r\nclock")},
        {"lock", {true, true}, 0, false, LogSearch::kNotFound},
        {"absent", {}, 0, true, LogSearch::kNotFound},
        {"lost\nBLOCK", {}, 0, true, text.indexOf("lost")},  // the pattern ends at its line end
    };
    // A forward search includes a match that starts at `from` ("lock" from 0 gives 0), while a
    // backward search takes only matches that start before it, so stepping on from a found offset
    // moves past that match.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(c.from));
        EXPECT_EQ(LogSearch(c.pattern, c.options).FindInFile(fd, c.from, end, c.forward, cancel), c.expected);
    }
    // MatchesIn returns (start, length) pairs for marking on screen; with whole word and any case,
    // the matches at 0, 9 and 36 count, while "locked" and "block" do not.
    const auto marks = LogSearch("LOCK", {false, true}).MatchesIn("Lock and lock, not locked or block: LOCK");
    EXPECT_EQ(marks, (std::vector<std::pair<qsizetype, qsizetype>>{{0, 4}, {9, 4}, {36, 4}}));
}

TEST_F(LogSearchTest, AMatchAcrossABlockEdgeIsFoundAndACancelledSearchStops) {
    // 3 MiB of 'x' with an LF at every offset ending in 99, so lines stay short but the search has
    // to read several blocks.
    QByteArray text(3 << 20, 'x');
    for (qsizetype i = 99; i < text.size(); i += 100) text[i] = '\n';
    // The 6-byte word covers offsets 1048573 to 1048578, none of which is an LF, so it stays on
    // one line.
    const qint64 edge = (1 << 20) - 3;  // "needle" runs over the first block's end
    text.replace(edge, 6, "needle");
    text.replace((2 << 20) + 10, 6, "needle");
    const int fd = Open(text);
    const LogSearch search("NEEDLE", {});
    // An upper-case pattern with default options still finds the lower-case text, and the first
    // hit is the one on the edge.
    EXPECT_EQ(search.FindInFile(fd, 0, text.size(), true, cancel), edge);
    // Starting one byte past the first match skips it.
    EXPECT_EQ(search.FindInFile(fd, edge + 1, text.size(), true, cancel), (2 << 20) + 10);
    // Searching backward from the second match's own offset leaves that match out and returns the
    // first.
    EXPECT_EQ(search.FindInFile(fd, (2 << 20) + 10, text.size(), false, cancel), edge);
    cancel = true;
    // With the flag already set, the search returns kCancelled rather than an offset or kNotFound.
    EXPECT_EQ(search.FindInFile(fd, 0, text.size(), true, cancel), LogSearch::kCancelled);
}

class FindBarTest : public ::testing::Test {
protected:
    QString Path(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
    // Searches run on a worker thread; this spins the event loop for up to 10 s until Searching is
    // false, so the result has reached the window.
    void Wait(const LogpaneWindow& w) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Searching(); }, 10000));
    }
    testsupport::TempFolder dir{"findbar"};
};

TEST_F(FindBarTest, KeysOpenTheBarAndStepThroughMatchesInTheBackground) {
    QByteArray text;
    for (int i = 0; i < 5000; ++i) text += "000000  001:00:00:01.000000  line " + QByteArray::number(i) + "\r\n";
    text += "000001  001:00:00:02.000000  Card FAULT here\r\n";
    for (int i = 0; i < 5000; ++i) text += "000000  001:00:00:03.000000  tail " + QByteArray::number(i) + "\r\n";
    text += "000001  001:00:00:04.000000  second fault\r\n";
    const QString path = Path("Slotscan_1430.Log");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();

    LogpaneWindow w(path);
    w.show();
    QApplication::setActiveWindow(&w);
    auto* memo = w.findChild<LogView*>("MemoLog");
    auto* edit = w.findChild<QLineEdit*>("EditFind");
    auto* bar = w.findChild<QWidget*>("PanelFind");
    ASSERT_TRUE(memo && edit && bar);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Home);  // the search starts from the top line shown
    EXPECT_FALSE(bar->isVisible());
    QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(edit->hasFocus());

    QTest::keyClicks(edit, "fault");
    QTest::keyClick(edit, Qt::Key_Return);
    Wait(w);
    // The status gives the 1-based line number, and the selection keeps the case found in the
    // file.
    EXPECT_EQ(w.FindStatusText().toStdString(), "Line 5001");
    EXPECT_EQ(memo->SelectedText().toStdString(), "FAULT");
    // The visible range must include index 5000, the 0-based line of the match.
    EXPECT_LE(memo->FirstVisibleLine(), 5000);
    EXPECT_GT(memo->FirstVisibleLine() + memo->VisibleLines().size(), 5000);

    QTest::keyClick(edit, Qt::Key_F3);
    Wait(w);
    EXPECT_EQ(w.FindStatusText().toStdString(), "Line 10002");
    EXPECT_EQ(memo->SelectedText().toStdString(), "fault");
    QTest::keyClick(edit, Qt::Key_F3);  // once around: back to the first
    Wait(w);
    // Going past the last match wraps to the top, and the status marks it with "(wrapped)".
    EXPECT_EQ(w.FindStatusText().toStdString(), "Line 5001 (wrapped)");
    QTest::keyClick(edit, Qt::Key_F3, Qt::ShiftModifier);
    Wait(w);
    EXPECT_EQ(w.FindStatusText().toStdString(), "Line 10002 (wrapped)");

    // Match case: the lower-case "fault" of line 10002 is passed over.
    w.findChild<QCheckBox*>("CheckMatchCase")->setChecked(true);
    edit->setText("FAULT");
    QTest::keyClick(edit, Qt::Key_Return);
    Wait(w);
    EXPECT_EQ(w.FindStatusText().toStdString(), "Line 5001 (wrapped)");
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    Wait(w);
    EXPECT_EQ(w.FindStatusText().toStdString(), "Line 5001 (wrapped)");
    // "faults" occurs nowhere, so a full wrap around the file ends in "Not found".
    edit->setText("faults");
    QTest::keyClick(edit, Qt::Key_Return);
    Wait(w);
    EXPECT_EQ(w.FindStatusText().toStdString(), "Not found");

    // Escape hides the bar and gives focus back to the view.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(memo->hasFocus());
}

TEST_F(FindBarTest, MenusOpenFromTheKeyboard) {
    const QString path = Path("x.Log");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("one line\n");
    f.close();
    LogpaneWindow w(path);
    w.show();
    QApplication::setActiveWindow(&w);
    auto* file = w.findChild<QMenu*>("MenuFile");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), "&File");
    EXPECT_EQ(w.findChild<QMenu*>("MenuEdit")->title(), "&Edit");
    // Alt+F opens the File menu through the mnemonic in "&File"; further down, F10 must open the
    // same menu.
    QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000));
    file->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !file->isVisible(); }, 2000));
    QTest::keyClick(&w, Qt::Key_F10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000));
    file->close();
    // Every find and exit action must carry a keyboard shortcut.
    for (const char* name : {"ActionEditFind", "ActionEditFindNext", "ActionEditFindPrevious", "ActionFileExit"})
        EXPECT_FALSE(w.findChild<QAction*>(name)->shortcut().isEmpty()) << name;
}

TEST_F(FindBarTest, AFolderIsRefusedAndAHugeCopyIsBounded) {
    // The temporary folder itself is passed as the path; the window refuses it, explains why in
    // its text and starts its status with "Not a log file: ".
    LogpaneWindow folder(QString::fromStdString(dir.Path().string()));
    EXPECT_TRUE(folder.Text().contains("is a folder, not a log file")) << folder.Text().toStdString();
    EXPECT_TRUE(folder.StatusText().startsWith("Not a log file: "));

    const QString path = Path("big.Log");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray line(1023, 'y');
    // 1024-byte lines (1023 'y' and an LF) are written until the file is more than 1 MiB past
    // kCopyLimitBytes, so copying the whole selection must be cut short.
    for (qint64 written = 0; written <= LogView::kCopyLimitBytes + (1 << 20); written += 1024) f.write(line + '\n');
    f.close();
    LogpaneWindow w(path);
    while (w.Loading()) w.Poll();
    auto* memo = w.findChild<LogView*>("MemoLog");
    memo->SelectAll();
    memo->Copy();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_LE(copied.toUtf8().size(), LogView::kCopyLimitBytes);
    // The copied text stays under the limit, but no further below it than 2048 bytes, two lines'
    // worth.
    EXPECT_GT(copied.toUtf8().size(), LogView::kCopyLimitBytes - 2048);
    EXPECT_TRUE(w.StatusText().contains("Copied the first 64 MiB")) << w.StatusText().toStdString();
}

}  // namespace
