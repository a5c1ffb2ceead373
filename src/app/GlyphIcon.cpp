#include "app/GlyphIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace glyphicon {

namespace {

class GlyphIconEngine : public QIconEngine
{
public:
    explicit GlyphIconEngine(Glyph glyph) : m_glyph(glyph) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(state);
        const QPalette palette = QGuiApplication::palette();
        const QColor colour =
            palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        draw(*painter, QRectF(rect), colour);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph); }
    QString key() const override { return QStringLiteral("GlyphIconEngine"); }

private:
    void draw(QPainter &painter, const QRectF &rect, const QColor &colour) const
    {
        // Square, centred, with a margin of an eighth on each side.
        const qreal side = qMin(rect.width(), rect.height());
        const qreal margin = side / 8;
        const QRectF box(rect.center().x() - side / 2 + margin, rect.center().y() - side / 2 + margin,
                         side - 2 * margin, side - 2 * margin);
        switch (m_glyph) {
        case Glyph::Play: {
            QPainterPath triangle;
            triangle.moveTo(box.left() + box.width() * 0.1, box.top());
            triangle.lineTo(box.right(), box.center().y());
            triangle.lineTo(box.left() + box.width() * 0.1, box.bottom());
            triangle.closeSubpath();
            painter.fillPath(triangle, colour);
            break;
        }
        case Glyph::Stop:
            painter.fillRect(
                box.adjusted(box.width() * 0.08, box.height() * 0.08, -box.width() * 0.08, -box.height() * 0.08),
                colour);
            break;
        case Glyph::Exit: {
            const qreal pen = qMax(1.0, side / 10);
            painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            // The door: a frame open on its right, where the arrow leaves.
            const QRectF door(box.left() + pen / 2, box.top() + pen / 2, box.width() * 0.55, box.height() - pen);
            QPainterPath frame;
            frame.moveTo(door.right(), door.top() + door.height() * 0.3);
            frame.lineTo(door.right(), door.top());
            frame.lineTo(door.left(), door.top());
            frame.lineTo(door.left(), door.bottom());
            frame.lineTo(door.right(), door.bottom());
            frame.lineTo(door.right(), door.bottom() - door.height() * 0.3);
            painter.drawPath(frame);
            // The arrow, from inside the door out to the right.
            const qreal y = box.center().y();
            const qreal tip = box.right() - pen / 2;
            const qreal head = box.width() * 0.25;
            painter.drawLine(QPointF(door.left() + door.width() * 0.4, y), QPointF(tip, y));
            QPainterPath arrowHead;
            arrowHead.moveTo(tip - head, y - head);
            arrowHead.lineTo(tip, y);
            arrowHead.lineTo(tip - head, y + head);
            painter.drawPath(arrowHead);
            break;
        }
        case Glyph::Page: {
            const qreal pen = qMax(1.0, side / 12);
            painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            const QRectF page(box.left() + box.width() * 0.15, box.top() + pen / 2, box.width() * 0.7,
                              box.height() - pen);
            const qreal fold = page.width() * 0.35;
            QPainterPath outline;
            outline.moveTo(page.right() - fold, page.top());
            outline.lineTo(page.left(), page.top());
            outline.lineTo(page.left(), page.bottom());
            outline.lineTo(page.right(), page.bottom());
            outline.lineTo(page.right(), page.top() + fold);
            outline.closeSubpath();
            painter.drawPath(outline);
            QPainterPath corner;
            corner.moveTo(page.right() - fold, page.top());
            corner.lineTo(page.right() - fold, page.top() + fold);
            corner.lineTo(page.right(), page.top() + fold);
            painter.drawPath(corner);
            break;
        }
        }
    }

    Glyph m_glyph;
};

} // namespace

QIcon icon(Glyph glyph)
{
    return QIcon(new GlyphIconEngine(glyph));
}

} // namespace glyphicon
