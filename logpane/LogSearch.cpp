/*
 * Searches a log file for one pattern by reading byte blocks with pread, and finds the pattern's
 * matches inside a single line's bytes. The constructor keeps only the pattern's first line and
 * lowercases its ASCII letters when case is ignored. ReadFolded lowercases each block the same
 * way, so Next can compare bytes directly with memmem and apply the whole-word test. FindInFile
 * walks blocks forward or backward and checks the cancel flag before each block; MatchesIn runs
 * the same Next over a folded copy of one line.
 */
#include "logpane/LogSearch.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace logpane {

namespace {

// One block of starts per step (1 MiB), so a search holds about this much plus the pattern's
// length and one byte.
constexpr qint64 kBlock = 1 << 20;

// Only 'A'..'Z' change; setting bit 0x20 maps 'A' (0x41) to 'a' (0x61). Bytes from 0x80 up are
// left alone, so UTF-8 sequences keep their exact bytes.
void Fold(char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] >= 'A' && p[i] <= 'Z') p[i] = char(p[i] | 0x20);
}

bool WordByte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // (u | 0x20) lowers an ASCII capital before the range test. Every byte from 0x80 up counts as
    // a word byte, so any UTF-8 character next to a match fails the whole-word test.
    return u >= 0x80 || (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u == '_';
}

}  // namespace

LogSearch::LogSearch(QByteArray pattern, SearchOptions options) : pattern_(std::move(pattern)), options_(options) {
    // One line at most: a line end cannot be in a match.
    const qsizetype end = pattern_.indexOf('\n');
    // "abc\r\ndef" keeps "abc": the text is cut at the first LF, then a CR left before it is
    // dropped.
    if (end >= 0) pattern_.truncate(end);
    if (pattern_.endsWith('\r')) pattern_.chop(1);
    if (!options_.matchCase) Fold(pattern_.data(), pattern_.size());
}

// A hit that fails the whole-word test resumes one byte later, so overlapping places are tried.
// Example: pattern "ab" in "xab ab" is rejected at 1 ('x' before it), then found at 4.
qsizetype LogSearch::Next(const QByteArray& text, qsizetype from, qsizetype lastStart) const {
    const qsizetype n = pattern_.size();
    while (from < lastStart && from + n <= text.size()) {
        const void* hit = memmem(text.constData() + from, size_t(text.size() - from), pattern_.constData(), size_t(n));
        if (!hit) return -1;
        const qsizetype at = static_cast<const char*>(hit) - text.constData();
        // A hit at or past lastStart belongs to the next block, so the search stops there even
        // though the buffer holds more bytes.
        if (at >= lastStart) return -1;
        if (!options_.wholeWord ||
            ((at == 0 || !WordByte(text[at - 1])) && (at + n == text.size() || !WordByte(text[at + n]))))
            return at;
        from = at + 1;
    }
    return -1;
}

// pread may return fewer bytes than asked, so it loops; EINTR is retried, and end of file or
// another error stops the loop. `out` is shrunk to what was read, and true comes back only for the
// full size.
bool LogSearch::ReadFolded(int fd, qint64 offset, qint64 size, QByteArray& out) const {
    out.resize(qsizetype(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    out.resize(qsizetype(done));
    if (!options_.matchCase) Fold(out.data(), out.size());
    return done == size;
}

qint64 LogSearch::FindInFile(int fd, qint64 from, qint64 end, bool forward, const std::atomic<bool>& cancel) const {
    if (pattern_.isEmpty()) return kNotFound;
    const qint64 n = pattern_.size();
    QByteArray buf;
    // Each block holds the starts it searches plus one byte before (the word test) and the
    // pattern's length after (a match, and the byte after it).
    if (forward) {
        for (qint64 start = std::max<qint64>(0, from); start < end; start += kBlock) {
            if (cancel.load()) return kCancelled;
            const qint64 readFrom = std::max<qint64>(0, start - 1);
            // For example, with start = 1048576 the read runs from 1048575 to min(end, 2097152 +
            // n). Next then skips that first byte and accepts only starts below 2097152.
            const qint64 readTo = std::min(end, start + kBlock + n);
            ReadFolded(fd, readFrom, readTo - readFrom, buf);
            // The word test needs the byte after a match; at the end of the range it is
            // the end of the file as indexed, which counts as a boundary.
            const qsizetype at = Next(buf, qsizetype(start - readFrom), qsizetype(start + kBlock - readFrom));
            if (at >= 0) return readFrom + at;
            // The read's result is judged by the buffer's length: a short block means the file
            // ended early.
            if (buf.size() < readTo - readFrom) return kNotFound;  // the file shrank under us
        }
        return kNotFound;
    }
    // Blocks are taken from `from` down to 0. Example: from = 1500000 gives the starts [451424,
    // 1500000), then [0, 451424). Each read reaches n bytes past `limit`, capped at `end`, so a
    // match starting just before `limit` is whole.
    for (qint64 limit = std::min(from, end); limit > 0; limit -= kBlock) {
        if (cancel.load()) return kCancelled;
        const qint64 start = std::max<qint64>(0, limit - kBlock);
        const qint64 readFrom = std::max<qint64>(0, start - 1);
        const qint64 readTo = std::min(end, limit + n);
        ReadFolded(fd, readFrom, readTo - readFrom, buf);
        qint64 last = -1;
        // Every hit in the block is walked, each resuming one byte after the last, and the highest
        // start is kept.
        for (qsizetype at = Next(buf, qsizetype(start - readFrom), qsizetype(limit - readFrom)); at >= 0;
             at = Next(buf, at + 1, qsizetype(limit - readFrom)))
            last = readFrom + at;
        if (last >= 0) return last;
    }
    return kNotFound;
}

// The line is copied so the caller's bytes stay unfolded. Each next search starts past the whole
// match, so "aa" in "aaaa" gives (0,2) and (2,2), not three matches.
std::vector<std::pair<qsizetype, qsizetype>> LogSearch::MatchesIn(const QByteArray& line) const {
    std::vector<std::pair<qsizetype, qsizetype>> found;
    if (pattern_.isEmpty()) return found;
    QByteArray text = line;
    if (!options_.matchCase) Fold(text.data(), text.size());
    for (qsizetype at = Next(text, 0, text.size()); at >= 0; at = Next(text, at + pattern_.size(), text.size()))
        found.emplace_back(at, pattern_.size());
    return found;
}

}  // namespace logpane
