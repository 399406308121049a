/*
 * Tests LogpaneWindow as a live follower of one log file. Each test writes bytes to a file in a
 * fresh temporary folder and builds the window on that path. It then calls Poll so the window
 * picks up appends, truncation, replacement by rename or the file vanishing, and checks Text,
 * StatusText or the LogView child named "MemoLog". The LogView tests cover which lines show at a
 * scroll position, following appends only while at the end, selecting and copying, and loading a
 * file larger than one indexing step. Carriage returns written to the file never reach Text; each
 * line ends in "\n".
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "logpane/LogView.h"
#include "logpane/LogpaneWindow.h"
#include "testsupport/Files.h"

namespace {

using logpane::LogpaneWindow;
using logpane::LogView;

// The mode decides whether the bytes replace the file or extend it, and the follow tests rely on
// Append. A failed ASSERT here returns only from Write, not from the calling test.
void Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(mode));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class LogpaneTest : public ::testing::Test {
protected:
    // Every test uses the same file name in its own folder, and nothing creates the file here, so
    // the missing-file test starts with it absent.
    void SetUp() override { path = FilePath("Slotscan_1430.Log"); }
    QString FilePath(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
    testsupport::TempFolder dir{"logpane"};
    QString path;
};

TEST_F(LogpaneTest, FollowsAppendedLinesAndJoinsPartialOnes) {
    Write(path, "000000  001:00:00:01.000000  first\r\n", QIODevice::WriteOnly);
    LogpaneWindow w(path);
    EXPECT_EQ(w.Text(), "000000  001:00:00:01.000000  first\n");

    // The second line arrives in two pieces with a Poll between them; the expected text shows the
    // halves joined into one "second" line, not split into two.
    Write(path, "000001  001:00:00:02.000000  sec", QIODevice::Append);
    w.Poll();
    Write(path, "ond\r\n", QIODevice::Append);
    w.Poll();
    EXPECT_EQ(w.Text(), "000000  001:00:00:01.000000  first\n000001  001:00:00:02.000000  second\n");

    w.Poll();  // nothing new: nothing repeated
    // A count of one proves that a Poll with no new bytes appends nothing.
    EXPECT_EQ(w.Text().count("second"), 1);

    auto* memo = w.findChild<LogView*>("MemoLog");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch());
    // Read-only: typing, deleting and pasting change nothing.
    const QString before = w.Text();
    // The clipboard holds text so that Ctrl+V would have something to insert if the view accepted
    // it.
    QGuiApplication::clipboard()->setText("pasted");
    QTest::keyClicks(memo, "typed");
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Delete);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    // Polling after the keystrokes makes sure the comparison sees the window's state after any
    // pending refresh.
    w.Poll();
    EXPECT_EQ(w.Text(), before);
}

TEST_F(LogpaneTest, ReloadsFileThatWasEmptiedOrRewritten) {
    Write(path, "old run line one\r\nold run line two\r\n", QIODevice::WriteOnly);
    LogpaneWindow w(path);

    struct Case {
        const char* what;
        QByteArray content;
    };
    // Shorter, longer with a different start (same size check would miss it), and empty.
    const Case cases[] = {
        {"shorter", "new\r\n"},
        {"longer, different start", "NEW RUN: a line that is longer than the old contents were\r\n"},
        {"emptied", ""},
        {"refilled", "after empty\r\n"},
    };
    // Each case truncates and rewrites the file, then one Poll must show exactly the new content
    // without carriage returns: "emptied" expects empty text, and "refilled" checks recovery from
    // that empty state.
    for (const Case& c : cases) {
        Write(path, c.content, QIODevice::WriteOnly | QIODevice::Truncate);
        w.Poll();
        EXPECT_EQ(w.Text(), QString::fromUtf8(c.content).remove('\r')) << c.what;
    }
    EXPECT_TRUE(w.StatusText().contains("rewritten")) << w.StatusText().toStdString();
}

TEST_F(LogpaneTest, ReloadsFileReplacedByRename) {
    Write(path, "line\r\n", QIODevice::WriteOnly);
    LogpaneWindow w(path);
    // Same first bytes and larger, but a different file: only the identity tells.
    const QString other = FilePath("next.Log");
    // The replacement starts with the same line, so a window that only read past its old end would
    // show "line" twice or miss "more".
    Write(other, "line\r\nmore\r\n", QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    w.Poll();
    EXPECT_EQ(w.Text(), "line\nmore\n");
}

TEST_F(LogpaneTest, SaysSoWhenFileIsMissingAndPicksItUpLater) {
    LogpaneWindow w(path);
    // With no file, Text carries the message together with the path instead of log lines.
    EXPECT_TRUE(w.Text().contains("Log file not found: " + path)) << w.Text().toStdString();
    EXPECT_TRUE(w.StatusText().contains("not found"));

    Write(path, "appeared\r\n", QIODevice::WriteOnly);
    w.Poll();
    EXPECT_EQ(w.Text(), "appeared\n");

    // Removing the file again brings the message back in place of the content.
    ASSERT_TRUE(QFile::remove(path));
    w.Poll();
    EXPECT_TRUE(w.Text().contains("Log file not found"));
}

TEST_F(LogpaneTest, NoPathNamed) {
    // An empty path is a separate case from a path that names no existing file.
    LogpaneWindow w(QString{});
    EXPECT_TRUE(w.Text().contains("No log file was named"));
}

}  // namespace

namespace {

QByteArray NumberedLines(int from, int to) {
    QByteArray bytes;
    for (int i = from; i < to; ++i) bytes += "line " + QByteArray::number(i) + "\r\n";
    return bytes;
}

class LogViewTest : public LogpaneTest {
protected:
    // EXPECT rather than ASSERT, because ASSERT cannot return a value; each caller asserts the
    // pointer itself.
    LogView* View(LogpaneWindow& w) {
        auto* view = w.findChild<LogView*>("MemoLog");
        EXPECT_NE(view, nullptr);
        return view;
    }
};

TEST_F(LogViewTest, ScrolledViewShowsTheLinesAtItsPosition) {
    Write(path, NumberedLines(0, 5000), QIODevice::WriteOnly);
    LogpaneWindow w(path);
    w.resize(600, 400);
    w.show();
    LogView* view = View(w);
    ASSERT_TRUE(view);
    // Full rows that fit: for example, a 380-pixel viewport with 15-pixel lines gives (380 - 4) /
    // 15 = 25. The 4 matches the inset used by the click positions in the selection test.
    const int rows = (view->viewport()->height() - 4) / QFontMetrics(view->font()).lineSpacing();
    ASSERT_GT(rows, 5);

    EXPECT_TRUE(view->AtEnd());  // opens following the end
    EXPECT_EQ(view->VisibleLines().first(), "line " + QString::number(5000 - rows));
    EXPECT_EQ(view->VisibleLines().last(), "line 4999");

    for (const int at : {0, 31, 32, 2500, 4999 - rows}) {
        view->verticalScrollBar()->setValue(at);
        const QStringList shown = view->VisibleLines();
        ASSERT_EQ(shown.size(), rows + 1) << at;  // the row cut by the bottom edge too
        EXPECT_EQ(shown.first(), "line " + QString::number(at)) << at;
        EXPECT_EQ(shown.last(), "line " + QString::number(at + rows)) << at;
        // Rendering the view at each position must produce a non-null pixmap.
        EXPECT_FALSE(view->grab().isNull());
    }
}

TEST_F(LogViewTest, FollowsAppendsOnlyWhileAtTheEnd) {
    Write(path, NumberedLines(0, 300), QIODevice::WriteOnly);
    LogpaneWindow w(path);
    w.show();
    LogView* view = View(w);
    ASSERT_TRUE(view);
    QScrollBar* bar = view->verticalScrollBar();

    // Appending while at the end scrolls the view so the new last line shows.
    Write(path, NumberedLines(300, 310), QIODevice::Append);
    w.Poll();
    EXPECT_TRUE(view->AtEnd());
    EXPECT_EQ(view->VisibleLines().last(), "line 309");

    bar->setValue(100);  // scrolled back: new lines leave the view alone
    Write(path, NumberedLines(310, 320), QIODevice::Append);
    w.Poll();
    // Scrolled back, the first visible line stays at 100 after the append.
    EXPECT_EQ(view->FirstVisibleLine(), 100);
    EXPECT_EQ(view->VisibleLines().first(), "line 100");

    bar->setValue(bar->maximum());  // back at the end: following again
    Write(path, NumberedLines(320, 330), QIODevice::Append);
    w.Poll();
    EXPECT_TRUE(view->AtEnd());
    EXPECT_EQ(view->VisibleLines().last(), "line 329");
    // The count includes the lines appended while the view was scrolled back.
    EXPECT_EQ(view->LineCount(), 330);
}

TEST_F(LogViewTest, SelectsWithMouseAndKeysAndCopies) {
    Write(path, "0123456789\r\nabcdefghij\r\nlast", QIODevice::WriteOnly);
    LogpaneWindow w(path);
    w.show();
    LogView* view = View(w);
    ASSERT_TRUE(view);
    // Scroll to the top so row 0 holds "0123456789".
    view->verticalScrollBar()->setValue(0);
    const QFontMetrics fm(view->font());
    const int cw = fm.horizontalAdvance(QLatin1Char('M')), lh = fm.lineSpacing();
    // A point one pixel into a character cell, halfway down the row: with 8-pixel characters,
    // column 7 gives x = 4 + 56 + 1 = 61.
    auto at = [&](int row, int column) { return QPoint(4 + column * cw + 1, 4 + row * lh + lh / 2); };

    QWidget* port = view->viewport();
    // The press lands before '7' on row 0 and the release before 'd' on row 1, so the end column
    // is exclusive: "789\nabc".
    QTest::mousePress(port, Qt::LeftButton, {}, at(0, 7));
    QTest::mouseMove(port, at(1, 3));
    QTest::mouseRelease(port, Qt::LeftButton, {}, at(1, 3));
    EXPECT_EQ(view->SelectedText(), "789\nabc");

    // Clearing first proves that Ctrl+C itself put the selection on the clipboard.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "789\nabc");

    // A double click selects the word under the pointer; "last" has no line ending after it.
    QTest::mouseDClick(port, Qt::LeftButton, {}, at(2, 1));
    EXPECT_EQ(view->SelectedText(), "last");

    // Select-all joins every line with "\n" and adds none after the final unterminated line.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->SelectedText(), "0123456789\nabcdefghij\nlast");

    // A reload drops a selection that points past the new contents.
    Write(path, "x\r\n", QIODevice::WriteOnly | QIODevice::Truncate);
    // The rewritten file has only one short line, so the old selection must not survive the
    // reload.
    w.Poll();
    EXPECT_EQ(view->SelectedText(), "");
}

TEST_F(LogViewTest, BigFileIsIndexedInStepsAndEndsAtItsLastLine) {
    // A little over one step, so opening takes two and the window stays live between them.
    QByteArray line(200, '.');
    line += "\r\n";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This is enough 202-byte lines to pass kStepBytes by 1000 more lines, so indexing needs a
    // second step.
    const int count = int(LogpaneWindow::kStepBytes / line.size()) + 1000;
    for (int i = 0; i < count; ++i) ASSERT_EQ(f.write(line), line.size());
    // The unterminated tail counts as its own line, hence count + 1 at the end.
    ASSERT_TRUE(f.write("the end") == 7);
    f.close();

    LogpaneWindow w(path);
    // Loading is still true right after construction: the constructor returns before indexing
    // finishes.
    EXPECT_TRUE(w.Loading());
    // qWaitFor keeps the event loop running until loading ends or 5 seconds pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Loading(); }, 5000));
    LogView* view = View(w);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->LineCount(), count + 1);
    EXPECT_EQ(view->VisibleLines().last(), "the end");
}

}  // namespace
