#include "app/RunProgressPanel.h"

#include <algorithm>

RunProgressPanel::RunProgressPanel(QWidget *window, QWidget *parent) : QLabel(parent), m_window(window)
{
    setObjectName(QStringLiteral("StatusBarRunPanel"));
    setAlignment(Qt::AlignCenter);
    hide();
}

QString RunProgressPanel::panelText(const RunStatus &status)
{
    QString text = QStringLiteral("%1/%2 tracks").arg(status.tracksDone).arg(status.tracksInRun);
    if (status.secondsLeft >= 0)
        text += QStringLiteral(", %1 left").arg(RunStatus::timeText(status.secondsLeft));
    return text;
}

QString RunProgressPanel::titleText(const RunStatus &status, const QString &caption)
{
    QString text = QStringLiteral("%1%").arg(status.percent);
    if (status.secondsLeft >= 0)
        text += QStringLiteral(", %1 left").arg(RunStatus::timeText(status.secondsLeft));
    return text + QStringLiteral(" - ") + caption;
}

void RunProgressPanel::showRunStatus(const RunStatus &status)
{
    // Shown for any run of more than one track, one at a time too.
    if (!status.running || (!status.parallel && status.tracksInRun <= 1)) {
        hide();
        setMinimumWidth(0);
        m_reserve.clear();
        if (m_titleShown && m_window)
            m_window->setWindowTitle(m_caption);
        m_titleShown = false;
        return;
    }
    setText(panelText(status));
    // Room from the start for the time left (up to "88:88") and every count
    // of this run, so the gauges beside the panel keep their place as its
    // text grows; only a run of hours widens it once more.
    RunStatus widest = status;
    widest.tracksDone = widest.tracksInRun;
    widest.secondsLeft = std::max<qint64>(status.secondsLeft, 59 * 60 + 59);
    QString reserve = panelText(widest);
    for (QChar &c : reserve) {
        if (c.isDigit())
            c = QLatin1Char('8');
    }
    // The panel hears of the run several times a track; the text is measured
    // again only when its room changes (a count gains a digit) or the font does.
    if (reserve != m_reserve || font() != m_reserveFont) {
        m_reserve = reserve;
        m_reserveFont = font();
        const int room = fontMetrics().horizontalAdvance(reserve) + 2 * margin() + 2 * frameWidth() +
                         fontMetrics().averageCharWidth();
        setMinimumWidth(std::max(minimumWidth(), room));
    }
    show();
    if (!m_window)
        return;
    if (!m_titleShown) {
        m_caption = m_window->windowTitle();
        m_titleShown = true;
    }
    m_window->setWindowTitle(titleText(status, m_caption));
}
