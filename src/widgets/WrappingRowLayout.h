#pragma once

#include <QBoxLayout>

// A row of widgets side by side, each at least as wide as it asks, that puts
// them one below the other when the row is narrower than that: a larger font
// never makes the window wider than a small screen, and nothing is squeezed.
// The row as a whole is never narrower than its widest widget.
class WrappingRowLayout : public QBoxLayout
{
public:
    explicit WrappingRowLayout(QWidget *parent = nullptr);

    // Whether the widgets stand side by side at this width of the layout.
    bool sideBySideAt(int width) const;

    // Side by side, where there is room.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
    void setGeometry(const QRect &rect) override;

private:
    // The width the widgets need side by side, margins included.
    int sideBySideWidth() const;
    // The height of the widgets one below the other, or side by side.
    int stackedHeight() const;
    int rowHeight() const;
};
