#pragma once
// The clickable value label of the panels: a QLabel that emits clicked() on a left or right click
// and takes its colours as Windows colour values.  A label with a click handler is also a
// control for the keyboard and for screen readers: it takes the focus with Tab, shows it with
// a frame that stands out from both the panel and the label, and clicks on Space, Return,
// Shift+F10 and the Menu key; its accessible name is its caption, its description its value.
#include <QLabel>
#include <QString>
#include <cstdint>

namespace inhouse {

class ValueLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    explicit ValueLabel(QWidget* parent = nullptr, const QString& name = {});

    // Hides QLabel::setText. Qt gives a label that takes the focus a rich-text document,
    // made on its first text and laid out again for every value and every paint: about ten
    // times a plain label's cost. A value label's text is plain and never selected, so it
    // is set as a plain label's. A call through a QLabel* works too, at the document's cost.
    void setText(const QString& text);

    void SetTextColor(uint32_t windowsColor);
    void SetBackgroundColor(uint32_t windowsColor);  // fills the background
    uint32_t TextColor() const;
    uint32_t BackgroundColor() const;

    // What the value is ("Bit Rate").  Without one set, the text of the caption label whose
    // buddy this label is, else the label's own text.
    void SetCaption(const QString& caption);
    QString Caption() const;

    // Where a pop-up menu of this label opens: at the pointer after a click, under the label
    // when a key or an assistive technology clicked it.
    QPoint PopupPoint() const;
    // A click that came from the keyboard or an assistive technology.
    void Activate();

    // The focus frame, drawn on the label's edge: its outer half stands out from the panel
    // around the label, its inner half from the label's background, each by at least 3:1
    // where white, black, yellow or cyan can.  One colour when one does for both.
    struct FocusFrame {
        QColor outer, inner;
    };
    FocusFrame FocusFrameColors() const;
    static constexpr int kFocusFrameWidth = 2;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;  // no text cursor, so no document for one
    bool event(QEvent* event) override;              // nor for its polish
    void paintEvent(QPaintEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;

private:
    bool doubleClicked_ = false;  // the second click of a double click is no click
    bool byKey_ = false;          // clicked() is being emitted for a key
    QString caption_;
    QString announcedText_;  // the value a screen reader last heard of
};

}  // namespace inhouse
