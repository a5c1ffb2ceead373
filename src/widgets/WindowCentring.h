#pragma once

class QWidget;

// Places a window over the centre of another: top = other's top + other's
// height / 2 - own height / 2, and the same across, with the outer (frame)
// sizes and halves truncated toward zero. Nothing happens when over is nullptr.
void centreOver(QWidget *window, const QWidget *over);
