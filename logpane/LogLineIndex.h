#pragma once
// Where a log file's lines start, without holding the file's text.
//
// One start is kept every `kCheckpointLines` lines, so the index stays a small fraction of
// the file even when it is all empty lines; any line is found by reading forward from its
// checkpoint. Lines end with LF or CR LF; a last line without an end is a line too.
#include <QByteArray>
#include <QtGlobal>
#include <vector>

namespace logpane {

class LogLineIndex {
public:
    static constexpr qint64 kCheckpointLines = 32;
    // A line is shown up to this many bytes: a runaway line must not cost the file's size
    // again in a string and in glyphs.
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    void Clear();

    // Indexes on from where it stopped, at most `maxBytes` bytes and never past `size`.
    // False when the file ended before `size` (it shrank under us) or could not be read;
    // what was indexed up to there stays valid.
    bool Extend(int fd, qint64 size, qint64 maxBytes);

    qint64 Bytes() const { return bytes_; }
    qint64 LineCount() const { return complete_ + (bytes_ > lastStart_ ? 1 : 0); }
    bool LastLineEnded() const { return bytes_ == lastStart_; }
    qint64 LongestLineBytes() const { return longest_; }
    qint64 MemoryBytes() const { return qint64(checkpoints_.capacity() * sizeof(qint64)); }

    // Lines [first, first + count) without their line ends, as far as they are indexed.
    // Fewer come back when the file shrank under the index or a read failed.
    std::vector<QByteArray> Read(int fd, qint64 first, qint64 count) const;

    // Byte offset where `line` starts (Bytes() past the last line), and the line holding
    // byte `offset`; each reads at most the lines from one checkpoint. -1 when unreadable.
    qint64 LineStart(int fd, qint64 line) const;
    qint64 LineOf(int fd, qint64 offset) const;

private:
    // From byte `pos` (the start of line `line`), counts line ends up to `stopLine` lines
    // or byte `stopOffset`, whichever comes first; gives the line and its start reached.
    bool Walk(int fd, qint64& line, qint64& pos, qint64 stopLine, qint64 stopOffset) const;

    std::vector<qint64> checkpoints_{0};  // [k]: start of line k * kCheckpointLines
    qint64 bytes_ = 0;                    // indexed so far
    qint64 complete_ = 0;                 // lines ended by LF
    qint64 lastStart_ = 0;                // start of the line after the last LF
    qint64 longest_ = 0;
};

}  // namespace logpane
