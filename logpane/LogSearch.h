#pragma once
// Finding text in a log file without loading it: the file is read in blocks by byte
// offset (the line index turns offsets into lines), so a search of any size costs a block
// of memory. Matches never span a line end (a pattern holds none). Without "match case"
// ASCII letters match either case; other bytes (UTF-8 letters) match exactly. A whole
// word has no letter, digit, '_' or non-ASCII byte right before or after it.
#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <utility>
#include <vector>

namespace logpane {

struct SearchOptions {
    bool matchCase = false;
    bool wholeWord = false;
};

class LogSearch {
public:
    static constexpr qint64 kNotFound = -1;
    static constexpr qint64 kCancelled = -2;

    LogSearch(QByteArray pattern, SearchOptions options);
    bool Empty() const { return pattern_.isEmpty(); }
    qint64 Length() const { return pattern_.size(); }

    // Forward: the first match starting in [from, end); backward: the last match starting
    // in [0, from), every match ending by `end`. kNotFound, or kCancelled when `cancel` rose.
    qint64 FindInFile(int fd, qint64 from, qint64 end, bool forward, const std::atomic<bool>& cancel) const;

    // The matches in one line's bytes: (start, length) in bytes, in order, not overlapping.
    std::vector<std::pair<qsizetype, qsizetype>> MatchesIn(const QByteArray& line) const;

private:
    // The first match in text[from, text.size()) that starts before `lastStart`, or -1;
    // `text` is already folded when the search ignores case.
    qsizetype Next(const QByteArray& text, qsizetype from, qsizetype lastStart) const;
    bool ReadFolded(int fd, qint64 offset, qint64 size, QByteArray& out) const;

    QByteArray pattern_;  // folded when the search ignores case
    SearchOptions options_;
};

}  // namespace logpane
