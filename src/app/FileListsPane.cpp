#include "app/FileListsPane.h"

#include "app/TrackListView.h"
#include "tracks/TrackLists.h"

#include <QVBoxLayout>

FileListsPane::FileListsPane(TrackLists *lists, QWidget *parent) : QTabWidget(parent), m_lists(lists)
{
    setObjectName(QStringLiteral("pgctrlFiles"));
    setDocumentMode(false);

    auto makePage = [this](const QString &pageName, const QString &listName, TrackList *list, const QString &caption,
                           QWidget *&page, TrackListView *&view) {
        page = new QWidget;
        page->setObjectName(pageName);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(2, 2, 2, 2);
        view = new TrackListView(page);
        view->setObjectName(listName);
        view->setTrackList(list);
        // A screen reader names each list by its tab.
        view->setAccessibleName(caption);
        layout->addWidget(view);
        addTab(page, caption);
    };
    makePage(QStringLiteral("tbshtFilesWaiting"), QStringLiteral("hlstbxFilesWaiting"), m_lists->Holding(),
             QStringLiteral("Holding"), m_tbshtFilesWaiting, m_hlstbxFilesWaiting);
    makePage(QStringLiteral("tbshtFilesQueue"), QStringLiteral("hlstbxFilesQueue"), m_lists->Queue(),
             QStringLiteral("Queue"), m_tbshtFilesQueue, m_hlstbxFilesQueue);
    makePage(QStringLiteral("tbshtFilesDone"), QStringLiteral("hlstbxFilesDone"), m_lists->Done(),
             QStringLiteral("Done"), m_tbshtFilesDone, m_hlstbxFilesDone);
    setCurrentWidget(m_tbshtFilesWaiting);

    // Files dragged from the file manager are taken by the Holding list only.
    m_hlstbxFilesWaiting->setAcceptsFileDrops(true);

    // A right click anywhere on the page control (its lists pass theirs on)
    // asks for the pop-up menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

TrackList *FileListsPane::listShown() const
{
    QWidget *page = currentWidget();
    if (page == m_tbshtFilesQueue)
        return m_lists->Queue();
    if (page == m_tbshtFilesDone)
        return m_lists->Done();
    return m_lists->Holding();
}
