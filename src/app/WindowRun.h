#pragma once

#include "options/EncodeChoices.h"

#include <QObject>

#include <functional>
#include <memory>

class FileListsPane;
class OutputPlan;
class Prompt;
class QueueDriver;
class SettingsPages;
class StatusBarPane;
class TfileInfo;
class TrackDetailsPanel;
class TrackLists;

// The window's side of a run: the queue driver that runs the Queue through
// the encoder with the settings pages' choices, the preparation that names
// each track as it starts (the output folder and the name pattern), and what
// the run shows (status text, gauges, each Queue row's progress, messages).
class WindowRun : public QObject
{
    Q_OBJECT

public:
    WindowRun(TrackLists *lists, Prompt *prompt, SettingsPages *pages, StatusBarPane *statusBar, FileListsPane *files,
              std::function<TrackDetailsPanel *()> detailsPanel, QObject *parent);
    ~WindowRun() override;

    QueueDriver *driver() const { return m_driver; }

signals:
    void statusTextChanged(const QString &text);

private:
    // Passes the pages' choices on to the driver and the details panel.
    void applyChoices(const EncodeChoices &choices);
    // Where a track's MP3 goes and its name, as it is about to start.
    void placeTrack(TfileInfo &track, const EncodeChoices &choices);

    SettingsPages *m_pages;
    QueueDriver *m_driver;
    std::function<TrackDetailsPanel *()> m_detailsPanel;
    std::shared_ptr<OutputPlan> m_plan;
};
