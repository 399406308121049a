/*
 * Tests LogLineIndex against real files written to a temporary folder: splitting lines on LF and
 * CR LF at any step size, reaching any line across checkpoints, cutting runaway lines, and reading
 * after the file shrinks under the index. Each test writes its bytes through the fixture, extends
 * an index over the raw descriptor, and compares the lines Read returns with the expected ones.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <string>
#include <vector>

#include <unistd.h>

#include "logpane/LogLineIndex.h"
#include "testsupport/Files.h"

namespace {

using logpane::LogLineIndex;

using Lines = std::vector<QByteArray>;

class LogLineIndexTest : public ::testing::Test {
protected:
    // Writes `bytes` and opens the file for the index to read.
    int Open(const QByteArray& bytes) {
        // Closing first lets one test reopen the same path for each of its cases, as the case loop
        // does; Truncate then empties the file before the new bytes go in.
        file.close();
        file.setFileName(QString::fromStdString((dir / "x.Log").string()));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        EXPECT_TRUE(file.flush());
        // Flushing moves Qt's buffered bytes into the file, so the index, which reads by raw
        // descriptor, sees all of them; that descriptor stays valid only while `file` is open.
        return file.handle();
    }

    testsupport::TempFolder dir{"logindex"};
    QFile file;
};

TEST_F(LogLineIndexTest, SplitsLinesOnLfAndCrLfWhateverTheStepSize) {
    struct Case {
        const char* what;
        QByteArray bytes;
        Lines lines;
        bool ended;
    };
    // `ended` is what LastLineEnded must report: false whenever the file stops short of a full
    // line end, a lone trailing CR included, since its LF may still be on the way.
    const Case cases[] = {
        {"empty file: nothing waits for its end", "", {}, true},
        {"LF", "a\nbb\n", {"a", "bb"}, true},
        {"CR LF", "a\r\nbb\r\n", {"a", "bb"}, true},
        {"mixed", "a\r\nbb\nccc\r\n", {"a", "bb", "ccc"}, true},
        {"last line without an end", "a\r\nlast", {"a", "last"}, false},
        {"only a line without an end", "alone", {"alone"}, false},
        {"CR of a CR LF still to come", "a\r\nhalf\r", {"a", "half"}, false},
        {"empty lines", "\n\r\n\nx\n", {"", "", "", "x"}, true},
        {"CR inside a line stays for the view", "a\rb\n", {"a\rb"}, true},
    };
    for (const Case& c : cases) {
        const int fd = Open(c.bytes);
        // Whole at once, and a byte at a time: a line end split between steps must not matter.
        for (const qint64 step : {qint64(1) << 30, qint64(1)}) {
            LogLineIndex index;
            while (index.Bytes() < c.bytes.size()) ASSERT_TRUE(index.Extend(fd, c.bytes.size(), step)) << c.what;
            EXPECT_EQ(index.LineCount(), qint64(c.lines.size())) << c.what;
            EXPECT_EQ(index.Read(fd, 0, 100), c.lines) << c.what << " step " << step;
            EXPECT_EQ(index.LastLineEnded(), c.ended) << c.what;
        }
    }
}

TEST_F(LogLineIndexTest, FindsAnyLineAcrossCheckpoints) {
    QByteArray bytes;
    // Five full checkpoint spans plus 7 lines, so the last reads land past the final checkpoint.
    const int count = int(LogLineIndex::kCheckpointLines) * 5 + 7;
    // Lines whose number divides by 3 end with LF and the rest with CR LF, so both kinds of line
    // end meet checkpoint boundaries.
    for (int i = 0; i < count; ++i) bytes += "line " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\n");
    const int fd = Open(bytes);
    LogLineIndex index;
    ASSERT_TRUE(index.Extend(fd, bytes.size(), bytes.size()));
    ASSERT_EQ(index.LineCount(), count);
    // The last two starts check that a read near the end returns only the lines that are left: 2
    // for count - 2 and 1 for count - 1.
    for (const int first : {0, 1, 31, 32, 33, 63, 64, 100, count - 2, count - 1}) {
        const Lines got = index.Read(fd, first, 3);
        ASSERT_EQ(got.size(), size_t(std::min(3, count - first))) << first;
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_EQ(got[k], "line " + QByteArray::number(first + int(k))) << first;
    }
    // A start at LineCount or beyond, or a negative start, yields an empty result rather than
    // failing.
    EXPECT_TRUE(index.Read(fd, count, 1).empty());
    EXPECT_TRUE(index.Read(fd, -1, 1).empty());
}

TEST_F(LogLineIndexTest, ShowsOnlyWhatIsIndexedAndCutsRunawayLines) {
    const QByteArray huge(LogLineIndex::kMaxLineBytes + 100, 'x');
    const QByteArray bytes = "one\n" + huge + "\r\nthree\n";
    const int fd = Open(bytes);
    LogLineIndex index;
    // A step of 6 covers "one\n" (4 bytes) and the first 2 bytes of the long line; that unfinished
    // line is shown with only what has been indexed.
    ASSERT_TRUE(index.Extend(fd, bytes.size(), 6));  // "one\n" and 2 bytes of the long line
    EXPECT_EQ(index.Read(fd, 0, 10), (Lines{"one", "xx"}));
    ASSERT_TRUE(index.Extend(fd, bytes.size(), bytes.size()));
    const Lines lines = index.Read(fd, 0, 10);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], huge.left(LogLineIndex::kMaxLineBytes));
    EXPECT_EQ(lines[2], "three");
    // LongestLineBytes counts the line as written, its CR included, even though Read hands back
    // only kMaxLineBytes of it.
    EXPECT_EQ(index.LongestLineBytes(), huge.size() + 1);  // with its CR
}

TEST_F(LogLineIndexTest, FileTruncatedUnderTheIndex) {
    QByteArray bytes;
    for (int i = 0; i < 200; ++i) bytes += "entry " + QByteArray::number(i) + "\r\n";
    const int fd = Open(bytes);
    LogLineIndex index;
    // Only half of the file's size is indexed, so the index holds the lines of the first half.
    ASSERT_TRUE(index.Extend(fd, bytes.size() / 2, bytes.size()));
    ASSERT_EQ(::ftruncate(fd, 40), 0);
    // Reads end where the file now ends; indexing on from the old size reports the shrink.
    const Lines lines = index.Read(fd, 0, 200);
    // Each "entry N\r\n" with N below 10 is 9 bytes, so 40 bytes hold four whole lines (36 bytes)
    // plus 4 bytes of the fifth; four lines are expected.
    ASSERT_EQ(lines.size(), 4u);  // 40 bytes: four whole lines and a piece
    EXPECT_EQ(lines[3], "entry 3");
    EXPECT_TRUE(index.Read(fd, 60, 10).empty());
    // Extending again compares the old size with what is already indexed, and returns false
    // because the file is now shorter than that.
    EXPECT_FALSE(index.Extend(fd, bytes.size(), bytes.size()));
}

}  // namespace
