#include "LogLineIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr qint64 ScanBlock = 1 << 20;
constexpr qint64 ReadBlock = 64 * 1024;

qint64 ReadAt(int fd, char* buf, qint64 size, qint64 offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buf, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

void DropLineEnd(QByteArray& line) {
    if (line.endsWith('\r')) line.chop(1);
}

}  // namespace

void LogLineIndex::Clear() { *this = LogLineIndex(); }

bool LogLineIndex::Extend(int fd, qint64 size, qint64 maxBytes) {
    const qint64 end = std::min(size, bytes_ + maxBytes);
    if (bytes_ >= end) return true;
    std::vector<char> buf(static_cast<size_t>(std::min(ScanBlock, end - bytes_)));
    while (bytes_ < end) {
        const qint64 n = ReadAt(fd, buf.data(), std::min<qint64>(qint64(buf.size()), end - bytes_), bytes_);
        if (n <= 0) return false;
        const char* p = buf.data();
        const char* const e = p + n;
        while (const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)))) {
            const qint64 at = bytes_ + (lf - buf.data());
            longest_ = std::max(longest_, at - lastStart_);
            lastStart_ = at + 1;
            if (++complete_ % CheckpointLines == 0) checkpoints_.push_back(lastStart_);
            p = lf + 1;
        }
        bytes_ += n;
        longest_ = std::max(longest_, bytes_ - lastStart_);
    }
    return true;
}

std::vector<QByteArray> LogLineIndex::Read(int fd, qint64 first, qint64 count) const {
    std::vector<QByteArray> lines;
    if (first < 0 || count <= 0 || first >= LineCount()) return lines;
    count = std::min(count, LineCount() - first);
    lines.reserve(size_t(count));

    qint64 line = first - first % CheckpointLines;
    qint64 pos = checkpoints_[size_t(first / CheckpointLines)];
    QByteArray current;
    std::vector<char> buf(static_cast<size_t>(ReadBlock));
    while (pos < bytes_ && qint64(lines.size()) < count) {
        const qint64 n = ReadAt(fd, buf.data(), std::min(ReadBlock, bytes_ - pos), pos);
        if (n <= 0) return lines;  // shrank or unreadable: the caller reloads on its next look
        const char* p = buf.data();
        const char* const e = p + n;
        while (p < e && qint64(lines.size()) < count) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)));
            const char* stop = lf ? lf : e;
            if (line >= first && current.size() < MaxLineBytes)
                current.append(p, std::min<qsizetype>(stop - p, MaxLineBytes - current.size()));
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
