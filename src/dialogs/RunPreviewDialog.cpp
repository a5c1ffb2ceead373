#include "dialogs/RunPreviewDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

QString RunPreviewDialog::summaryOf(const QStringList &lines)
{
    int encoded = 0;
    int skipped = 0;
    int failed = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("skip:")))
            ++skipped;
        else if (line.startsWith(QLatin1String("fail:")))
            ++failed;
        else
            ++encoded;
    }
    return QStringLiteral("%1 would be encoded, %2 skipped, %3 would fail").arg(encoded).arg(skipped).arg(failed);
}

RunPreviewDialog::RunPreviewDialog(const QStringList &lines, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RunPreviewDialog"));
    setWindowTitle(QStringLiteral("Preview Run"));
    auto *layout = new QVBoxLayout(this);
    m_summary = new QLabel(lines.isEmpty() ? QStringLiteral("No tracks to encode.") : summaryOf(lines), this);
    m_summary->setObjectName(QStringLiteral("lblPreviewSummary"));
    layout->addWidget(m_summary);
    m_lines = new QPlainTextEdit(this);
    m_lines->setObjectName(QStringLiteral("memoPreview"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setAccessibleName(QStringLiteral("What the run would do"));
    m_lines->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(m_lines);
    m_summary->setBuddy(m_lines);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // As wide as the longest line and as high as the lines, within most of
    // the screen: the box scrolls beyond that.
    const QFontMetrics metrics = m_lines->fontMetrics();
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = layout->contentsMargins();
    const int chrome = 2 * m_lines->frameWidth() + 2 * int(m_lines->document()->documentMargin()) +
                       m_lines->verticalScrollBar()->sizeHint().width();
    const int width = widest + chrome + margins.left() + margins.right();
    const int height = int(lines.size() + 1) * metrics.lineSpacing() + chrome + m_summary->sizeHint().height() +
                       buttons->sizeHint().height() + 2 * layout->spacing() + margins.top() + margins.bottom();
    const QScreen *screen = parent ? parent->screen() : this->screen();
    const QSize room = screen ? screen->availableGeometry().size() * 0.9 : QSize(1024, 768);
    resize(std::clamp(width, std::min(480, room.width()), room.width()),
           std::clamp(height, std::min(240, room.height()), std::min(room.height(), 2 * room.height() / 3 + 1)));
}
