#pragma once

#include "queue/RunStatus.h"

#include <QLabel>
#include <QPointer>

// The status bar's panel for a run of several tracks at once: how many
// tracks are through and the time left, with the run's percentage and time
// left in the window's title as well. While one track encodes at a time it
// stays hidden and the title is left alone, so the status bar reads as it
// always did (the gauge and panel 0 tell the track's progress then).
class RunProgressPanel : public QLabel
{
    Q_OBJECT

public:
    // window: whose title shows the run's progress during a parallel run.
    explicit RunProgressPanel(QWidget *window, QWidget *parent = nullptr);

    // "3/10 tracks, 1:05 left"; the time only once it can be estimated.
    static QString panelText(const RunStatus &status);
    // "37%, 1:05 left - " followed by the window's own caption.
    static QString titleText(const RunStatus &status, const QString &caption);

public slots:
    void showRunStatus(const RunStatus &status);

private:
    QPointer<QWidget> m_window;
    QString m_caption; // the window's title before the run changed it
    bool m_titleShown = false;
    // The last reserve text measured, in the font it was measured in.
    QString m_reserve;
    QFont m_reserveFont;
};
