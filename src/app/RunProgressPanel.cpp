#include "app/RunProgressPanel.h"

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
    if (!status.running || !status.parallel) {
        hide();
        if (m_titleShown && m_window)
            m_window->setWindowTitle(m_caption);
        m_titleShown = false;
        return;
    }
    setText(panelText(status));
    show();
    if (!m_window)
        return;
    if (!m_titleShown) {
        m_caption = m_window->windowTitle();
        m_titleShown = true;
    }
    m_window->setWindowTitle(titleText(status, m_caption));
}
