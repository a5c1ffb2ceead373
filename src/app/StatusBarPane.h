#pragma once

#include <QStatusBar>

class QLabel;
class QProgressBar;
class QTimer;
class RunProgressPanel;

// The status bar StatusBar and its four panels: StatusBarPanel0, the text
// ("Ready" at start, then hints and encoding messages), which takes the width
// the other panels leave; StatusBarPanel1, the encoding gauge;
// StatusBarPanel2, a gauge that stays disabled; and StatusBarPanel3, a clock
// refreshed every second by ClockTimer. Between the two gauges, the run's
// progress while several tracks encode at once (hidden otherwise).
class StatusBarPane : public QStatusBar
{
    Q_OBJECT

public:
    // window: whose title shows the run's progress during a parallel run.
    explicit StatusBarPane(QWidget *window, QWidget *parent = nullptr);

    void setStatusText(const QString &text);
    // The gauge of panel 1, 0 to 100.
    QProgressBar *gauge() const { return m_gauge; }
    RunProgressPanel *runPanel() const { return m_runPanel; }

private:
    void updateClock();

    QLabel *m_statusText = nullptr;
    QProgressBar *m_gauge = nullptr;
    RunProgressPanel *m_runPanel = nullptr;
    QProgressBar *m_idleGauge = nullptr;
    QLabel *m_clock = nullptr;
    QTimer *m_clockTimer = nullptr;
};
