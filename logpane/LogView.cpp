/*
 * Draws lines from either a LogLineIndex read through a file descriptor or a list of message
 * lines. Lines is the one path to both. The vertical scroll value is the first line shown, one
 * step per line. VisibleLines caches the screen's lines under that first line; IndexChanged,
 * resizes and font changes drop the cache. A selection is two Positions, anchor_ and cursor_ (line
 * and QString column), ordered by their defaulted comparison. Painting lays out each visible line
 * with LayOut and overlays search matches and the selection; SelectionChanged offers the selection
 * as the X selection.
 */
#include "logpane/LogView.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <limits>

#include "logpane/LogLineIndex.h"

namespace logpane {

namespace {

// Pixels around the text, used alike by painting, hit tests, VisibleRows and the horizontal range.
constexpr int kMargin = 4;
// A tab stop every 8 widths of 'M'.
constexpr int kTabColumns = 8;

// One unwrapped line laid out the same way for painting and for finding a column under the mouse.
void LayOut(QTextLayout& layout, int charWidth) {
    // No wrapping, and a line width of 1 << 24 pixels, so any line stays on one QTextLine.
    // Painting, PositionAt and ShowMatch all call this, so a mouse x maps to the column that was
    // drawn there.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabColumns * charWidth);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1 << 24);
    layout.endLayout();
}

// Works on QChar: any Unicode letter or digit counts, unlike LogSearch, which counts every
// non-ASCII byte.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    const QFontMetrics fm(font());
    // Both are kept at least 1 because VisibleRows and PositionAt divide by the line height.
    lineHeight_ = std::max(1, fm.lineSpacing());
    charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
}

// fd may be -1 (Restart passes it): LineCount then follows the index while Lines returns nothing
// until a real descriptor is set. The selection is reset because its positions belong to the old
// content.
void LogView::ShowFile(const LogLineIndex* index, int fd) {
    index_ = index;
    fd_ = fd;
    message_.clear();
    anchor_ = cursor_ = {};
    IndexChanged();
}

void LogView::ShowMessage(const QString& text) {
    index_ = nullptr;
    fd_ = -1;
    // A trailing '\n' would leave an empty last entry, so it is removed and remembered for Text.
    // Example: "a\nb\n" gives ["a", "b"] with messageEndsLine_ true.
    message_ = text.split(QLatin1Char('\n'));
    messageEndsLine_ = text.endsWith(QLatin1Char('\n'));
    if (messageEndsLine_) message_.removeLast();
    anchor_ = cursor_ = {};
    verticalScrollBar()->setValue(0);
    IndexChanged();
}

void LogView::IndexChanged() {
    // Read before the range changes: once new lines raise the maximum, the old value would no
    // longer count as the end.
    const bool follow = AtEnd();
    cacheFirst_ = -1;
    // Lines under the same first line may have changed (a last line that grew), so the cache is
    // dropped, not just moved.
    cache_.clear();
    UpdateScrollBars();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

qint64 LogView::LineCount() const { return index_ ? index_->LineCount() : message_.size(); }

QStringList LogView::Lines(qint64 first, qint64 count) const {
    QStringList lines;
    if (!index_) {
        // mid clamps `count`, so asking past the last message line returns what is there.
        if (first >= 0 && first < message_.size()) lines = message_.mid(first, count);
        return lines;
    }
    if (fd_ < 0) return lines;
    for (const QByteArray& bytes : index_->Read(fd_, first, count))
        lines.push_back(QString::fromUtf8(bytes).remove(QLatin1Char('\r')));  // a stray CR would draw as a box
    return lines;
}

QString LogView::Text() const {
    const QString text = Lines(0, LineCount()).join(QLatin1Char('\n'));
    // An empty index counts as not ended, so an empty file gives "" and not "\n". An index of
    // "a\nb\n" gives "a\nb\n".
    const bool ended = index_ ? index_->LineCount() > 0 && index_->LastLineEnded() : messageEndsLine_;
    return ended ? text + QLatin1Char('\n') : text;
}

// Only whole rows count. Example: a viewport 404 pixels high with a 16-pixel line gives (404 - 4)
// / 16 = 25.
int LogView::VisibleRows() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

qint64 LogView::FirstVisibleLine() const { return verticalScrollBar()->value(); }

QStringList LogView::VisibleLines() const {
    const qint64 first = FirstVisibleLine();
    if (cacheFirst_ != first) {
        // The cache depends only on the first line, so anything that changes the content or the
        // number of rows must set cacheFirst_ to -1.
        cache_ = Lines(first, VisibleRows() + 1);  // the last row may show in part
        cacheFirst_ = first;
    }
    return cache_;
}

bool LogView::AtEnd() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum(); }

void LogView::UpdateScrollBars() {
    const int rows = VisibleRows();
    QScrollBar* v = verticalScrollBar();
    v->setPageStep(rows);
    // The maximum is LineCount minus one page, so the last line lands on the bottom row: 100 lines
    // and 25 rows give 0..75, clamped into int.
    v->setRange(0, int(std::clamp<qint64>(LineCount() - rows, 0, INT_MAX)));

    qint64 longest = 0;
    if (index_) {
        // A file's width is estimated from its longest line in bytes, capped at kMaxLineBytes, so
        // a UTF-8 character of several bytes counts as several columns.
        longest = std::min<qint64>(index_->LongestLineBytes(), LogLineIndex::kMaxLineBytes);
    } else {
        for (const QString& line : message_) longest = std::max<qint64>(longest, line.size());
    }
    // The extra column leaves room for the mark painted after a selected line's end.
    const qint64 width = 2 * kMargin + (longest + 1) * charWidth_;
    QScrollBar* h = horizontalScrollBar();
    h->setSingleStep(charWidth_);
    h->setPageStep(viewport()->width());
    h->setRange(0, int(std::clamp<qint64>(width - viewport()->width(), 0, INT_MAX)));
}

QString LogView::LineText(qint64 line) const {
    const QStringList visible = VisibleLines();
    // The screen cache answers lines on screen; any other line costs one read, and a line that is
    // out of range gives "" through value(0).
    const qint64 row = line - cacheFirst_;
    if (row >= 0 && row < visible.size()) return visible[row];
    return Lines(line, 1).value(0);
}

LogView::Position LogView::PositionAt(const QPoint& point) const {
    const qint64 count = LineCount();
    if (count == 0) return {};
    const int y = point.y() - kMargin;
    // Example: y = 40 with a 4-pixel margin and 16-pixel rows is row 36 / 16 = 2. A point above
    // the margin maps to the line before the first one shown, which a drag past the top needs.
    const qint64 line = FirstVisibleLine() + (y < 0 ? -1 : y / lineHeight_);
    if (line < 0) return {};
    // Below the last line means the end of the last line, so a drag down there selects to the end.
    if (line >= count) return {count - 1, int(LineText(count - 1).size())};
    QTextLayout layout(LineText(line), font(), viewport());
    LayOut(layout, charWidth_);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    // The horizontal scroll is added so that x is a pixel in the whole line; xToCursor turns it
    // into a QString column.
    return {line, layout.lineCount() ? layout.lineAt(0).xToCursor(std::max<qreal>(0, x)) : 0};
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    QTextLayout::FormatRange found;
    found.format.setBackground(QColor(255, 224, 64));  // a marker pen: readable with the text colour
    found.format.setForeground(QColor(Qt::black));
    const QStringList lines = VisibleLines();
    const qint64 first = FirstVisibleLine();
    const auto [from, to] = std::minmax(anchor_, cursor_);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    const int x = kMargin - horizontalScrollBar()->value();
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const qint64 line = first + row;
        const int y = kMargin + int(row) * lineHeight_;
        QTextLayout layout(lines[row], font(), viewport());
        LayOut(layout, charWidth_);
        QList<QTextLayout::FormatRange> selections;
        if (search_) {
            // Matches are found in the shown line's UTF-8 bytes, after its CRs were removed, so
            // the offsets agree with the text drawn.
            const QByteArray bytes = lines[row].toUtf8();
            for (const auto& [at, length] : search_->MatchesIn(bytes)) {
                // Byte offsets become QString columns by decoding the bytes before them. Example:
                // in "é=x" (bytes c3 a9 3d 78), "x" at byte 3 decodes a 3-byte prefix of 2
                // characters, so the mark starts at 2.
                found.start = int(QString::fromUtf8(bytes.constData(), at).size());
                found.length = int(QString::fromUtf8(bytes.constData() + at, length).size());
                selections.push_back(found);
            }
        }
        if (from != to && line >= from.line && line <= to.line) {
            selected.start = line == from.line ? from.column : 0;
            selected.length = (line == to.line ? to.column : int(lines[row].size())) - selected.start;
            if (selected.length > 0) selections.push_back(selected);
            // A line before the last selected one also has its line end selected, which
            // SelectedText copies as "\n"; one cell after the text shows that.
            if (line < to.line && layout.lineCount()) {  // the line end is selected too
                const int end = x + int(layout.lineAt(0).naturalTextWidth());
                painter.fillRect(end, y, charWidth_, lineHeight_, selected.format.background());
            }
        }
        layout.draw(&painter, QPointF(x, y), selections);
    }
    if (hasFocus()) {
        // A clear mark of the keyboard focus: the view's whole edge in the highlight colour.
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
}

void LogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LogView::resizeEvent(QResizeEvent* event) {
    // Read before the resize changes the page step and range, so a view at the end stays at the
    // end.
    const bool follow = AtEnd();
    QAbstractScrollArea::resizeEvent(event);
    // The row count may have changed, and VisibleLines reads rows + 1 lines, so the cache is
    // dropped.
    cacheFirst_ = -1;
    UpdateScrollBars();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const QFontMetrics fm(font());
        lineHeight_ = std::max(1, fm.lineSpacing());
        charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
        // IndexChanged recomputes both scroll ranges from the new metrics and drops the cached
        // lines.
        IndexChanged();
    }
}

void LogView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* v = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->matches(QKeySequence::MoveToStartOfDocument) || event->key() == Qt::Key_Home) {
        v->setValue(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument) || event->key() == Qt::Key_End) {
        v->setValue(v->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(event);  // arrows and pages scroll
    }
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Position at = PositionAt(event->position().toPoint());
    // With Shift the old anchor is kept, so a click extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
    cursor_ = at;
    // Move events extend only a drag that began with a press here.
    selecting_ = true;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint p = event->position().toPoint();
    // Dragging past an edge scrolls, so a selection can reach beyond the screen.
    if (p.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (p.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    cursor_ = PositionAt(p);
    viewport()->update();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_) return;
    selecting_ = false;
    // The selection is offered as the X selection once, on release, not on every move.
    SelectionChanged();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Position at = PositionAt(event->position().toPoint());
    const QString text = LineText(at.line);
    // The column is clamped to the line's length, then the range grows over word characters both
    // ways. Example: a click at column 5 of "id=abc_1 x" gives [3, 8), "abc_1".
    int begin = std::min(at.column, int(text.size())), end = begin;
    while (begin > 0 && IsWordChar(text[begin - 1])) --begin;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    anchor_ = {at.line, begin};
    cursor_ = {at.line, end};
    selecting_ = false;
    SelectionChanged();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName("PopupMenuLog");
    QAction* copy = menu.addAction(tr("&Copy"), this, &LogView::Copy);
    copy->setObjectName("ActionCopy");
    // Copy is offered only when something is selected.
    copy->setEnabled(anchor_ != cursor_);
    QAction* all = menu.addAction(tr("Select All"), this, &LogView::SelectAll);
    all->setObjectName("ActionSelectAll");
    menu.exec(event->globalPos());
}

QString LogView::SelectedText() const {
    bool cut = false;
    // With no limit `cut` is never set.
    return SelectedText(std::numeric_limits<qint64>::max(), cut);
}

QString LogView::SelectedText(qint64 maxBytes, bool& cut) const {
    cut = false;
    const auto [from, to] = std::minmax(anchor_, cursor_);
    // Empty when anchor_ equals cursor_.
    if (from == to) return {};
    // Read in steps, so a selection of the whole file stops at the limit, not after it.
    constexpr qint64 kStep = 4096;
    QStringList lines;
    qint64 bytes = 0;
    // Lines are read 4096 at a time, so a whole-file selection reads only up to the limit.
    for (qint64 line = from.line; line <= to.line; line += kStep) {
        const QStringList part = Lines(line, std::min(kStep, to.line - line + 1));
        for (const QString& text : part) {
            // A line that would take the total past maxBytes is left out, so a cut copy ends at a
            // whole line. Example: maxBytes 10 with "abcd" (5) and "efghij" (12 in all) keeps only
            // "abcd".
            bytes += text.toUtf8().size() + 1;  // as the clipboard's UTF-8 text, with its line end
            if (bytes > maxBytes) {
                cut = true;
                break;
            }
            lines.push_back(text);
        }
        // A read that returned fewer lines than asked means the file ended, so nothing more is
        // asked for.
        if (cut || part.size() < std::min(kStep, to.line - line + 1)) break;
    }
    if (lines.isEmpty()) return {};
    // The truncation must come before the first line's columns are removed, because to.column
    // counts from the line's start. Example: "hello world" selected from column 6 to 11 truncates
    // to 11, then drops 6, giving "world". A cut copy keeps its last whole line.
    if (!cut && lines.size() == to.line - from.line + 1) lines.last().truncate(to.column);
    lines.first().remove(0, from.column);
    return lines.join(QLatin1Char('\n'));
}

void LogView::SelectAll() {
    anchor_ = {};
    const qint64 last = LineCount() - 1;
    // With no lines both positions are {0,0}, which is no selection.
    cursor_ = last < 0 ? Position{} : Position{last, int(LineText(last).size())};
    viewport()->update();  // not offered as the X selection: that would copy the whole log at once
}

void LogView::Copy() const {
    bool cut = false;
    const QString text = SelectedText(kCopyLimitBytes, cut);
    // An empty selection leaves the clipboard as it was. The notice gives the limit in MiB: (64 <<
    // 20) >> 20 = 64.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
    if (cut && onNotice)
        onNotice(QStringLiteral("Copied the first %1 MiB of the selection: a copy holds at most %1 MiB.")
                     .arg(kCopyLimitBytes >> 20));
}

void LogView::Highlight(std::shared_ptr<const LogSearch> search) {
    // An empty pattern counts as no search, so paintEvent does not call MatchesIn for it.
    search_ = search && !search->Empty() ? std::move(search) : nullptr;
    viewport()->update();
}

void LogView::ShowMatch(qint64 line, int column, int length) {
    anchor_ = {line, column};
    cursor_ = {line, column + length};
    QScrollBar* v = verticalScrollBar();
    const qint64 first = FirstVisibleLine();
    if (line < first || line >= first + VisibleRows()) v->setValue(int(std::max<qint64>(0, line - VisibleRows() / 2)));
    // The match's columns in view too, when the line is wider than the window.
    QTextLayout layout(LineText(line), font(), viewport());
    LayOut(layout, charWidth_);
    if (layout.lineCount()) {
        QScrollBar* h = horizontalScrollBar();
        const int left = int(layout.lineAt(0).cursorToX(column));
        const int right = int(layout.lineAt(0).cursorToX(column + length));
        // The match's pixel span is tested against the viewport width minus the margins. When it
        // is outside, the view scrolls so the match starts about a third of the width from the
        // left.
        if (left < h->value() || right > h->value() + viewport()->width() - 2 * kMargin)
            h->setValue(std::max(0, left - viewport()->width() / 3));
    }
    SelectionChanged();
}

qint64 LogView::SelectionStartLine() const {
    // When nothing is selected, a search starts at column 0 of the first line shown.
    return anchor_ != cursor_ ? std::min(anchor_, cursor_).line : FirstVisibleLine();
}

int LogView::SelectionStartColumn() const { return anchor_ != cursor_ ? std::min(anchor_, cursor_).column : 0; }

void LogView::SelectionChanged() {
    viewport()->update();
    QClipboard* clipboard = QGuiApplication::clipboard();
    bool cut = false;
    // Only when the platform has a selection clipboard, and only for a non-empty selection. It is
    // capped like Copy, but without a notice.
    if (anchor_ != cursor_ && clipboard->supportsSelection())
        clipboard->setText(SelectedText(kCopyLimitBytes, cut), QClipboard::Selection);
}

}  // namespace logpane
