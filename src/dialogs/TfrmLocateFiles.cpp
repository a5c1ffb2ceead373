#include "dialogs/TfrmLocateFiles.h"

#include "dialogs/FolderTreeModel.h"
#include "dialogs/TfrmSearchInfo.h"
#include "settings/FindFilesStore.h"
#include "tracks/AudioTypes.h"
#include "widgets/WindowCentring.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// The designed client area and control sizes, which are the smallest the
// dialog takes; it is larger when this platform's fonts need more, and the
// user may make it larger still: the tree grows in height, the list in both.
constexpr int DesignedWidth = 458;
constexpr int DesignedHeight = 244;
constexpr int TreeWidth = 201;
constexpr int ListWidth = 245;
constexpr int ListHeight = 153;
constexpr int StartSearchWidth = 193;

QLabel *figure(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 8);
    return label;
}

QCheckBox *checkBox(const QString &name, const QString &caption, bool checked, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TfrmLocateFiles::TfrmLocateFiles(QWidget *mainForm, const DialogStoreFactory &bindStore,
                                 const SettingsLocation &location, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_mainForm(mainForm), m_bindStore(bindStore), m_location(location)
{
    setObjectName(QStringLiteral("frmLocateFiles"));
    setWindowTitle(QStringLiteral("Locate Audio Files"));
    setModal(true);

    m_grpbxFilesTypeSearch = new QGroupBox(QStringLiteral("Files Types"), this);
    m_grpbxFilesTypeSearch->setObjectName(QStringLiteral("grpbxFilesTypeSearch"));
    m_chbxSearchWAV = checkBox(QStringLiteral("chbxSearchWAV"), QStringLiteral("WAV Files"), true, this);
    m_chbxSearchAIFF = checkBox(QStringLiteral("chbxSearchAIFF"), QStringLiteral("AIFF Files"), false, this);
    m_chbxSearchFLAC = checkBox(QStringLiteral("chbxSearchFLAC"), QStringLiteral("FLAC Files"), false, this);
    m_chbxSearchOgg = checkBox(QStringLiteral("chbxSearchOgg"), QStringLiteral("Ogg/Opus Files"), false, this);
    auto *types = new QVBoxLayout(m_grpbxFilesTypeSearch);
    types->addWidget(m_chbxSearchWAV);
    types->addWidget(m_chbxSearchAIFF);
    types->addWidget(m_chbxSearchFLAC);
    types->addWidget(m_chbxSearchOgg);

    m_grbxOptions = new QGroupBox(QStringLiteral("Options"), this);
    m_grbxOptions->setObjectName(QStringLiteral("grbxOptions"));
    m_chbxRecursiveSearch = checkBox(QStringLiteral("chbxRecursiveSearch"), QStringLiteral("Recursive"), false, this);
    auto *options = new QVBoxLayout(m_grbxOptions);
    options->addWidget(m_chbxRecursiveSearch);
    options->addStretch(1);

    m_grpbxSearchInfo = new QGroupBox(QStringLiteral("Search Information"), this);
    m_grpbxSearchInfo->setObjectName(QStringLiteral("grpbxSearchInfo"));
    m_lblFilesFound = new QLabel(QStringLiteral("Files Found:"), this);
    m_lblFilesFound->setObjectName(QStringLiteral("lblFilesFound"));
    m_stxtFilesFound = figure(QStringLiteral("stxtFilesFound"), this);
    m_lblDirectories = new QLabel(QStringLiteral("Directories Searched:"), this);
    m_lblDirectories->setObjectName(QStringLiteral("lblDirectories"));
    m_stxtDirsSearched = figure(QStringLiteral("stxtDirsSearched"), this);
    auto *info = new QGridLayout(m_grpbxSearchInfo);
    info->addWidget(m_lblFilesFound, 0, 0);
    info->addWidget(m_stxtFilesFound, 0, 1);
    info->addWidget(m_lblDirectories, 1, 0);
    info->addWidget(m_stxtDirsSearched, 1, 1);

    // The folder tree: every folder from the root down, hidden ones too, no
    // files. A folder is listed when it is opened (or lies on the way to the
    // folder selected), so the dialog shows at once and its rows stay put.
    m_folders = new FolderTreeModel(this);
    m_folders->setObjectName(QStringLiteral("systvSearchDirsModel"));
    m_systvSearchDirs = new QTreeView(this);
    m_systvSearchDirs->setObjectName(QStringLiteral("systvSearchDirs"));
    m_systvSearchDirs->setModel(m_folders);
    m_systvSearchDirs->setHeaderHidden(true);
    m_systvSearchDirs->setUniformRowHeights(true);
    m_systvSearchDirs->setSelectionMode(QAbstractItemView::SingleSelection);
    m_systvSearchDirs->setFixedWidth(TreeWidth);
    m_systvSearchDirs->setMinimumHeight(ListHeight);
    m_systvSearchDirs->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_systvSearchDirs->header()->setStretchLastSection(false);
    // The selected folder stays marked when the tree loses the focus.
    QPalette palette = m_systvSearchDirs->palette();
    palette.setBrush(QPalette::Inactive, QPalette::Highlight, palette.brush(QPalette::Active, QPalette::Highlight));
    palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     palette.brush(QPalette::Active, QPalette::HighlightedText));
    m_systvSearchDirs->setPalette(palette);
    m_systvSearchDirs->expand(m_folders->index(QDir::rootPath()));

    m_chlstbxFoundFiles = new QListWidget(this);
    m_chlstbxFoundFiles->setObjectName(QStringLiteral("chlstbxFoundFiles"));
    m_chlstbxFoundFiles->setUniformItemSizes(true);
    // Long paths lose their middle, so the file name and its extension stay;
    // the whole path is the entry's tooltip. The list takes the dialog's
    // width beside the folder tree.
    m_chlstbxFoundFiles->setTextElideMode(Qt::ElideMiddle);
    m_chlstbxFoundFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chlstbxFoundFiles->setMinimumSize(ListWidth, ListHeight);

    m_btnStartSearch = button(QStringLiteral("btnStartSearch"), QStringLiteral("Start Search"), this);
    m_btnStartSearch->setFixedWidth(qMax(StartSearchWidth, m_btnStartSearch->sizeHint().width()));
    m_btnAcceptSelectedFiles =
        button(QStringLiteral("btnAcceptSelectedFiles"), QStringLiteral("Accept Selected Files"), this);
    m_btnClearList = button(QStringLiteral("btnClearList"), QStringLiteral("Clear List"), this);
    m_btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(m_grpbxFilesTypeSearch);
    top->addWidget(m_grbxOptions);
    top->addWidget(m_grpbxSearchInfo, 1);
    auto *bottomRight = new QHBoxLayout;
    bottomRight->addWidget(m_btnAcceptSelectedFiles);
    bottomRight->addWidget(m_btnClearList);
    bottomRight->addWidget(m_btnCancel);
    auto *layout = new QGridLayout(this);
    layout->addLayout(top, 0, 0, 1, 2);
    layout->addWidget(m_systvSearchDirs, 1, 0);
    layout->addWidget(m_chlstbxFoundFiles, 1, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);
    layout->addWidget(m_btnStartSearch, 2, 0, Qt::AlignHCenter);
    layout->addLayout(bottomRight, 2, 1);

    setTabOrder(m_chbxSearchWAV, m_chbxSearchAIFF);
    setTabOrder(m_chbxSearchAIFF, m_chbxSearchFLAC);
    setTabOrder(m_chbxSearchFLAC, m_chbxSearchOgg);
    setTabOrder(m_chbxSearchOgg, m_chbxRecursiveSearch);
    setTabOrder(m_chbxRecursiveSearch, m_systvSearchDirs);
    setTabOrder(m_systvSearchDirs, m_chlstbxFoundFiles);
    setTabOrder(m_chlstbxFoundFiles, m_btnStartSearch);
    setTabOrder(m_btnStartSearch, m_btnAcceptSelectedFiles);
    setTabOrder(m_btnAcceptSelectedFiles, m_btnClearList);
    setTabOrder(m_btnClearList, m_btnCancel);

    connect(m_btnStartSearch, &QPushButton::clicked, this, &TfrmLocateFiles::btnStartSearchClick);
    connect(m_btnClearList, &QPushButton::clicked, this, &TfrmLocateFiles::btnClearListClick);
    connect(m_btnAcceptSelectedFiles, &QPushButton::clicked, this, &TfrmLocateFiles::btnAcceptSelectedFilesClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Its first size is its smallest; the size the user gives it is kept
    // with its options and restored with its position.
    const QSize smallest = sizeHint().expandedTo(QSize(DesignedWidth, DesignedHeight));
    setMinimumSize(smallest);
    resize(smallest);
    setSizeGripEnabled(true);

    if (m_bindStore) {
        FormStorage storage = FindFilesStore::formStorage(m_location);
        std::vector<StoredProperty> props;
        for (const FindFilesStore::Entry &entry : FindFilesStore::storedEntries()) {
            StoredProperty prop;
            prop.entry = entry.entry;
            prop.kind = entry.kind;
            if (entry.kind == StoredProperty::Kind::Checked) {
                QCheckBox *box = findChild<QCheckBox *>(entry.entry.section(QLatin1Char('.'), 0, 0));
                if (!box)
                    continue;
                prop.get = [box] { return QVariant(box->isChecked()); };
                prop.set = [box](const QVariant &value) { box->setChecked(value.toBool()); };
            } else {
                prop.get = [this] { return QVariant(searchDirectory()); };
                prop.set = [this](const QVariant &value) { setSearchDirectory(value.toString()); };
            }
            props.push_back(std::move(prop));
        }
        storage.setStoredProps(std::move(props));
        m_FormStorage = m_bindStore(this, std::move(storage));
    }
}

TfrmLocateFiles::~TfrmLocateFiles()
{
    if (m_FormStorage)
        m_FormStorage->windowDestroyed();
}

QString TfrmLocateFiles::searchDirectory() const
{
    const QModelIndex current = m_systvSearchDirs->currentIndex();
    if (!current.isValid() || !m_systvSearchDirs->selectionModel()->isSelected(current))
        return QString();
    return m_folders->filePath(current);
}

bool TfrmLocateFiles::setSearchDirectory(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    const QModelIndex index = m_folders->index(path);
    if (!index.isValid())
        return false;
    m_systvSearchDirs->setCurrentIndex(index);
    revealFolder(path);
    return true;
}

void TfrmLocateFiles::btnStartSearchClick()
{
    // A search that fails is not reported; what its steps changed before the
    // failure stays, and the "Searching..." window goes in every case.
    try {
        auto searchInfo = std::make_unique<TfrmSearchInfo>(m_mainForm.data(), m_bindStore, m_location, this);
        searchInfo->show();
        TFindFiles &scan = searchInfo->FindFiles();
        scan.setDirectory(searchDirectory());
        scan.setRecurse(m_chbxRecursiveSearch->isChecked());
        scan.Filter().clear();
        const std::pair<QCheckBox *, AudioTypes::Id> boxes[] = {{m_chbxSearchWAV, AudioTypes::Id::Wav},
                                                                {m_chbxSearchAIFF, AudioTypes::Id::Aiff},
                                                                {m_chbxSearchFLAC, AudioTypes::Id::Flac},
                                                                {m_chbxSearchOgg, AudioTypes::Id::Ogg}};
        for (const auto &[box, format] : boxes) {
            if (box->isChecked())
                scan.Filter() << AudioTypes::format(format).locateMasks;
        }
        searchInfo->Execute();

        m_stxtDirsSearched->setText(QString::number(searchInfo->DirsSearchedCount()));
        m_stxtFilesFound->setText(QString::number(scan.FoundCount()));
        m_chlstbxFoundFiles->addItems(scan.Files());
        const int count = m_chlstbxFoundFiles->count();
        for (int row = 0; row < count; ++row) {
            QListWidgetItem *item = m_chlstbxFoundFiles->item(row);
            item->setCheckState(Qt::Checked);
            item->setToolTip(item->text());
        }
    } catch (...) {
    }
}

void TfrmLocateFiles::btnClearListClick()
{
    m_stxtFilesFound->setText(QStringLiteral("0"));
    m_stxtDirsSearched->setText(QStringLiteral("0"));
    m_chlstbxFoundFiles->clear();
}

void TfrmLocateFiles::btnAcceptSelectedFilesClick()
{
    const int count = m_chlstbxFoundFiles->count();
    for (int row = 0; row < count; ++row) {
        const QListWidgetItem *item = m_chlstbxFoundFiles->item(row);
        if (item->checkState() == Qt::Checked)
            m_AcceptedFiles.append(item->text());
    }
    accept();
}

void TfrmLocateFiles::done(int result)
{
    // Either button, Escape or the window system closing it: the options are kept.
    if (m_FormStorage)
        m_FormStorage->windowClosed();
    QDialog::done(result);
}

void TfrmLocateFiles::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The remembered options and position first; the centring then replaces the position.
    if (m_FormStorage)
        m_FormStorage->windowShown();
    // Without a remembered folder (or when it is gone) a search starts at home.
    if (searchDirectory().isEmpty())
        setSearchDirectory(QDir::homePath());
    FormShow();
}

void TfrmLocateFiles::revealFolder(const QString &path)
{
    const QModelIndex index = m_folders->index(path);
    if (!index.isValid())
        return;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        m_systvSearchDirs->expand(parent);
    m_systvSearchDirs->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Sideways the folder's name starts at the left edge (the tree scrolls
    // to a deep folder's end otherwise, cutting its name off at the left).
    QScrollBar *sideways = m_systvSearchDirs->horizontalScrollBar();
    sideways->setValue(sideways->value() + m_systvSearchDirs->visualRect(index).left() -
                       m_systvSearchDirs->indentation());
}

void TfrmLocateFiles::FormShow()
{
    centreOver(this, m_mainForm);
}
