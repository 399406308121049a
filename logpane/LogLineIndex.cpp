/*
 * Indexes the lines of a file that may still be growing, reading through a descriptor with pread.
 * Extend scans forward from bytes_ in bounded steps. It counts complete lines, tracks where the
 * last line starts and how long the longest line is, and records a checkpoint every
 * kCheckpointLines lines. Read, LineStart and LineOf each start from the nearest checkpoint and
 * count newlines forward. They require entry k of checkpoints_ to be the start of line
 * k*kCheckpointLines.
 */
#include "logpane/LogLineIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace logpane {

namespace {

constexpr qint64 kScanBlock = 1 << 20;
constexpr qint64 kReadBlock = 64 * 1024;

// pread leaves the descriptor's file position alone. Interrupted calls are retried. The result can
// be short, 0 at end of file, or -1 on other errors.
qint64 ReadAt(int fd, char* buf, qint64 size, qint64 offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buf, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

// The newline itself is never copied, so only the '\r' of a CRLF ending is left to remove.
void DropLineEnd(QByteArray& line) {
    if (line.endsWith('\r')) line.chop(1);
}

}  // namespace

void LogLineIndex::Clear() { *this = LogLineIndex(); }

// maxBytes bounds the work of one call, so a large file is indexed over several calls. bytes_
// advances only after a whole block is scanned, so a failed read (for example, a file that shrank)
// leaves the index consistent up to bytes_.
bool LogLineIndex::Extend(int fd, qint64 size, qint64 maxBytes) {
    const qint64 end = std::min(size, bytes_ + maxBytes);
    if (bytes_ >= end) return true;
    std::vector<char> buf(static_cast<size_t>(std::min(kScanBlock, end - bytes_)));
    while (bytes_ < end) {
        const qint64 n = ReadAt(fd, buf.data(), std::min<qint64>(qint64(buf.size()), end - bytes_), bytes_);
        if (n <= 0) return false;
        const char* p = buf.data();
        const char* const e = p + n;
        while (const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)))) {
            const qint64 at = bytes_ + (lf - buf.data());
            // Length excludes the newline: for "ab\n" at offset 0, the newline is at 2, the length
            // is 2 and the next line starts at 3.
            longest_ = std::max(longest_, at - lastStart_);
            lastStart_ = at + 1;
            if (++complete_ % kCheckpointLines == 0) checkpoints_.push_back(lastStart_);
            p = lf + 1;
        }
        bytes_ += n;
        // An unterminated tail also counts toward the longest line.
        longest_ = std::max(longest_, bytes_ - lastStart_);
    }
    return true;
}

std::vector<QByteArray> LogLineIndex::Read(int fd, qint64 first, qint64 count) const {
    std::vector<QByteArray> lines;
    if (first < 0 || count <= 0 || first >= LineCount()) return lines;
    count = std::min(count, LineCount() - first);
    lines.reserve(size_t(count));

    // Counting starts at the checkpoint's line, and lines before first are skipped without being
    // copied.
    qint64 line = first - first % kCheckpointLines;
    qint64 pos = checkpoints_[size_t(first / kCheckpointLines)];
    QByteArray current;
    std::vector<char> buf(static_cast<size_t>(kReadBlock));
    while (pos < bytes_ && qint64(lines.size()) < count) {
        const qint64 n = ReadAt(fd, buf.data(), std::min(kReadBlock, bytes_ - pos), pos);
        if (n <= 0) return lines;  // shrank or unreadable: the caller reloads on its next look
        const char* p = buf.data();
        const char* const e = p + n;
        while (p < e && qint64(lines.size()) < count) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)));
            const char* stop = lf ? lf : e;
            // Each line is capped at kMaxLineBytes. The rest of a longer line is read but dropped.
            if (line >= first && current.size() < kMaxLineBytes)
                current.append(p, std::min<qsizetype>(stop - p, kMaxLineBytes - current.size()));
            // With no newline left in this block, the line continues into the next read, and
            // current holds its start.
            if (!lf) break;
            if (line >= first) {
                DropLineEnd(current);
                lines.push_back(std::move(current));
                current = QByteArray();
            }
            ++line;
            p = lf + 1;
        }
        pos += n;
    }
    // The last line may have no end yet; it is shown as far as it is written.
    if (qint64(lines.size()) < count && pos >= bytes_ && line >= first && !LastLineEnded()) {
        DropLineEnd(current);
        lines.push_back(std::move(current));
    }
    return lines;
}

// Moves line and pos forward one whole line per newline. It stops at stopLine, or before a newline
// at or past stopOffset or bytes_. pos therefore stays on a line start, while at tracks the read
// position. Returns false only if a read fails.
bool LogLineIndex::Walk(int fd, qint64& line, qint64& pos, qint64 stopLine, qint64 stopOffset) const {
    std::vector<char> buf(static_cast<size_t>(kReadBlock));
    qint64 at = pos;
    while (line < stopLine && at < std::min(bytes_, stopOffset)) {
        const qint64 n = ReadAt(fd, buf.data(), std::min(kReadBlock, bytes_ - at), at);
        if (n <= 0) return false;
        const char* p = buf.data();
        const char* const e = p + n;
        while (line < stopLine) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)));
            if (!lf || at + (lf - buf.data()) >= stopOffset) break;
            ++line;
            pos = at + (lf - buf.data()) + 1;
            p = lf + 1;
        }
        at += n;
    }
    return true;
}

qint64 LogLineIndex::LineStart(int fd, qint64 line) const {
    if (line <= 0) return 0;
    // Requests past the end give the end of the indexed bytes. -1 means a read failed or the walk
    // fell short.
    if (line >= LineCount()) return bytes_;
    qint64 reached = line - line % kCheckpointLines;
    qint64 pos = checkpoints_[size_t(line / kCheckpointLines)];
    if (!Walk(fd, reached, pos, line, bytes_)) return -1;
    return reached == line ? pos : -1;
}

qint64 LogLineIndex::LineOf(int fd, qint64 offset) const {
    if (offset < 0 || offset >= bytes_) return offset < 0 ? -1 : std::max<qint64>(0, LineCount() - 1);
    // The last checkpoint at or before the offset.
    const auto next = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset);
    // upper_bound finds the first checkpoint after the offset, so the entry before it is at or
    // before the offset.
    const size_t k = size_t(next - checkpoints_.begin()) - 1;
    qint64 line = qint64(k) * kCheckpointLines;
    qint64 pos = checkpoints_[k];
    if (!Walk(fd, line, pos, LineCount(), offset)) return -1;  // line ends before the offset
    return line;
}

}  // namespace logpane
