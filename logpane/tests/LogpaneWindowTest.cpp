#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "LogpaneWindow.h"

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "logpane_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
}

void Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(mode));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class LogpaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("Slotscan_1430.Log");
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(LogpaneTest, FollowsAppendedLinesAndJoinsPartialOnes) {
    Write(path, "000000  001:00:00:01.000000  first\r\n", QIODevice::WriteOnly);
    LogpaneWindow w(path);
    EXPECT_EQ(w.Text(), "000000  001:00:00:01.000000  first\n");

    Write(path, "000001  001:00:00:02.000000  sec", QIODevice::Append);
    w.Poll();
    Write(path, "ond\r\n", QIODevice::Append);
    w.Poll();
    EXPECT_EQ(w.Text(), "000000  001:00:00:01.000000  first\n000001  001:00:00:02.000000  second\n");

    w.Poll();  // nothing new: nothing repeated
    EXPECT_EQ(w.Text().count("second"), 1);

    auto* memo = w.findChild<QPlainTextEdit*>("MemoLog");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch());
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
    const QString other = dir.filePath("next.Log");
    Write(other, "line\r\nmore\r\n", QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    w.Poll();
    EXPECT_EQ(w.Text(), "line\nmore\n");
}

TEST_F(LogpaneTest, SaysSoWhenFileIsMissingAndPicksItUpLater) {
    LogpaneWindow w(path);
    EXPECT_TRUE(w.Text().contains("Log file not found: " + path)) << w.Text().toStdString();
    EXPECT_TRUE(w.StatusText().contains("not found"));

    Write(path, "appeared\r\n", QIODevice::WriteOnly);
    w.Poll();
    EXPECT_EQ(w.Text(), "appeared\n");

    ASSERT_TRUE(QFile::remove(path));
    w.Poll();
    EXPECT_TRUE(w.Text().contains("Log file not found"));
}

TEST_F(LogpaneTest, NoPathNamed) {
    LogpaneWindow w(QString{});
    EXPECT_TRUE(w.Text().contains("No log file was named"));
}

}  // namespace
