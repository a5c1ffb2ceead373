#pragma once

#include <QWidget>

class QSplitter;
class QToolBar;

// Everything between the main toolbar and the status bar: a left column (the
// file toolbar, the file lists, the information group below them) and a
// right column (the details area above the settings area), side by side in
// the splitter Splitter1.
class CentralPane : public QWidget
{
    Q_OBJECT

public:
    CentralPane(QToolBar *tbFiles, QWidget *fileLists, QWidget *information, QWidget *parent = nullptr);

    // The empty containers of the right column, each with a QVBoxLayout: the
    // details panel goes into the first, the settings pages into the second.
    QWidget *detailsArea() const { return m_detailsArea; }
    QWidget *settingsArea() const { return m_settingsArea; }

    // Fixes the size of the window this pane is in to what its contents
    // need; call again after filling the details or settings area.
    void fitWindowSize();

private:
    QSplitter *m_splitter = nullptr;
    QWidget *m_detailsArea = nullptr;
    QWidget *m_settingsArea = nullptr;
};
