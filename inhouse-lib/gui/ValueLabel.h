#pragma once
// The clickable value label of the panels: a QLabel that emits clicked() on a left or right click
// and takes its colours as Windows colour values.
#include <QLabel>
#include <cstdint>

class ValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit ValueLabel(QWidget* parent = nullptr, const QString& name = {});

    void SetTextColor(uint32_t windowsColor);
    void SetBackgroundColor(uint32_t windowsColor);  // fills the background
    uint32_t TextColor() const;
    uint32_t BackgroundColor() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool doubleClicked_ = false;  // the second click of a double click is no click
};
