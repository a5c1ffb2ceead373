#include "app/CentralPane.h"

#include <QCoreApplication>
#include <QLayout>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

CentralPane::CentralPane(QToolBar *tbFiles, QWidget *fileLists, QWidget *information, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlMain"));

    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("pnlFiles"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(tbFiles);
    leftLayout->addWidget(fileLists, 1);
    leftLayout->addWidget(information);
    left->setMinimumWidth(300);

    auto *right = new QWidget;
    right->setObjectName(QStringLiteral("pnlDetails"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);
    m_detailsArea = new QWidget;
    m_detailsArea->setObjectName(QStringLiteral("detailsArea"));
    m_detailsArea->setMinimumSize(340, 260);
    auto *detailsLayout = new QVBoxLayout(m_detailsArea);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    m_settingsArea = new QWidget;
    m_settingsArea->setObjectName(QStringLiteral("settingsArea"));
    m_settingsArea->setMinimumSize(340, 300);
    auto *settingsLayout = new QVBoxLayout(m_settingsArea);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_detailsArea);
    rightLayout->addWidget(m_settingsArea, 1);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(left);
    m_splitter->addWidget(right);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);

    auto *centralLayout = new QVBoxLayout(this);
    centralLayout->setContentsMargins(4, 2, 4, 2);
    centralLayout->addWidget(m_splitter);
}

void CentralPane::fitWindowSize()
{
    // Polished first: the style and the fonts decide how wide the captions are;
    // and the layouts of the areas filled since need their sizes worked out.
    QWidget *form = window();
    form->ensurePolished();
    for (QWidget *area : {m_detailsArea, m_settingsArea})
        area->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    form->setMinimumSize(0, 0);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (QLayout *l = form->layout())
        l->activate();

    // Each column gets the width its controls ask for (or its minimum, when
    // larger), so no caption is cut; the window grows by what the splitter's
    // own size hint leaves out.
    const auto columnWidth = [](const QWidget *w) {
        return std::max({w->sizeHint().width(), w->minimumSizeHint().width(), w->minimumWidth()});
    };
    const int left = columnWidth(m_splitter->widget(0));
    const int right = columnWidth(m_splitter->widget(1));
    QSize size = form->sizeHint();
    const int missing = left + right + m_splitter->handleWidth() - m_splitter->sizeHint().width();
    if (missing > 0)
        size.rwidth() += missing;
    form->setFixedSize(size);
    m_splitter->setSizes({left, right});
}
