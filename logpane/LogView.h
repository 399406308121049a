#pragma once
// A read-only, fixed-width view over a log file's line index: only the lines on screen are
// read and laid out, so a file of any size opens at once and costs little memory.
// Lines are selected with the mouse or Ctrl+A and copied with Ctrl+C or the context menu.
#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "logpane/LogSearch.h"

namespace logpane {

class LogLineIndex;

class LogView : public QAbstractScrollArea {
public:
    explicit LogView(QWidget* parent = nullptr);

    // Shows the lines `index` holds of the file open on `fd`; both outlive the view's use.
    void ShowFile(const LogLineIndex* index, int fd);
    // Shows `text` in place of a file (no log named, file missing).
    void ShowMessage(const QString& text);
    // The index grew or was cleared: a view at the end stays at the end.
    void IndexChanged();

    qint64 LineCount() const;
    QStringList Lines(qint64 first, qint64 count) const;  // as shown: line ends and stray CRs gone
    // Everything shown, each ended line followed by "\n".
    QString Text() const;
    qint64 FirstVisibleLine() const;
    QStringList VisibleLines() const;
    bool AtEnd() const;

    QString SelectedText() const;
    // The selection cut after `maxBytes` bytes of the file's text; `cut` says whether it was.
    QString SelectedText(qint64 maxBytes, bool& cut) const;
    void SelectAll();
    // At most kCopyLimitBytes reach the clipboard (a huge selection would cost the file's
    // size several times over); a cut copy is said through the notice.
    void Copy() const;
    static constexpr qint64 kCopyLimitBytes = 64 << 20;

    // Every match of `search` on screen is marked (null: none).
    void Highlight(std::shared_ptr<const LogSearch> search);
    // Selects `length` characters from `column` of `line` and scrolls them into view.
    void ShowMatch(qint64 line, int column, int length);
    // Where the next search starts: the selection's start, else the first line shown.
    qint64 SelectionStartLine() const;
    int SelectionStartColumn() const;
    bool HasSelection() const { return anchor_ != cursor_; }

    // Told what the operator should know (a cut copy).
    std::function<void(const QString&)> onNotice;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Position {
        qint64 line = 0;
        int column = 0;
        auto operator<=>(const Position&) const = default;
    };

    int VisibleRows() const;
    void UpdateScrollBars();
    Position PositionAt(const QPoint& point) const;
    QString LineText(qint64 line) const;
    void SelectionChanged();

    const LogLineIndex* index_ = nullptr;
    int fd_ = -1;
    QStringList message_;
    bool messageEndsLine_ = false;

    int lineHeight_ = 1;
    int charWidth_ = 1;
    Position anchor_, cursor_;
    bool selecting_ = false;

    std::shared_ptr<const LogSearch> search_;

    // The lines last read for the screen, so painting and hit tests do not read again.
    mutable qint64 cacheFirst_ = -1;
    mutable QStringList cache_;
};

}  // namespace logpane
