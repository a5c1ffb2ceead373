#include "app/StatusBarPane.h"

#include "app/RunProgressPanel.h"
#include "queue/LocalTimeText.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QTime>
#include <QTimer>

namespace {

// Panel 0: a text too long for the panel loses its middle, so an "Encoding: "
// path keeps its file name; the whole text is the tooltip then. text() stays
// the whole text.
class StatusTextLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        setToolTip(shown == text() ? QString() : text());
        painter.drawText(area, int(alignment()), shown);
    }
};

} // namespace

StatusBarPane::StatusBarPane(QWidget *window, QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);

    // At least its 200 pixels, and whatever the other panels leave, so hints
    // and "Encoding: " paths are cut as late as the window allows (and then in
    // the middle). Its text never widens the window.
    m_statusText = new StatusTextLabel(QStringLiteral("Ready"));
    m_statusText->setObjectName(QStringLiteral("StatusBarPanel0"));
    m_statusText->setMinimumWidth(200);
    m_statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_gauge = new QProgressBar;
    m_gauge->setObjectName(QStringLiteral("StatusBarPanel1"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setAlignment(Qt::AlignCenter);
    m_gauge->setFixedWidth(125);
    m_gauge->setAccessibleName(QStringLiteral("Encoding progress"));

    m_idleGauge = new QProgressBar;
    m_idleGauge->setObjectName(QStringLiteral("StatusBarPanel2"));
    m_idleGauge->setRange(0, 100);
    m_idleGauge->setValue(0);
    m_idleGauge->setAlignment(Qt::AlignCenter);
    m_idleGauge->setFixedWidth(125);
    m_idleGauge->setEnabled(false);
    m_idleGauge->setTextVisible(false);
    m_idleGauge->setAccessibleName(QStringLiteral("Unused gauge"));

    m_clock = new QLabel;
    m_clock->setObjectName(QStringLiteral("StatusBarPanel3"));
    m_clock->setAlignment(Qt::AlignCenter);
    // 61 pixels, or what the widest time text of this locale needs.
    const QString widest = QLocale::system().toString(QTime(23, 58, 58), longTimeFormat());
    m_clock->setFixedWidth(qMax(61, m_clock->fontMetrics().horizontalAdvance(widest) + 12));

    m_gauge->setMaximumHeight(m_statusText->sizeHint().height() + 4);
    m_idleGauge->setMaximumHeight(m_gauge->maximumHeight());
    // Shown only while several tracks encode at once.
    m_runPanel = new RunProgressPanel(window);

    addWidget(m_statusText, 1);
    addWidget(m_gauge);
    addWidget(m_runPanel);
    addWidget(m_idleGauge);
    addWidget(m_clock);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("ClockTimer"));
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &StatusBarPane::updateClock);
    m_clockTimer->start();
    updateClock();
}

void StatusBarPane::setStatusText(const QString &text)
{
    m_statusText->setText(text);
}

void StatusBarPane::updateClock()
{
    m_clock->setText(QLocale::system().toString(QTime::currentTime(), longTimeFormat()));
}
