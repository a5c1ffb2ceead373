#include "dialogs/MusicFileDialog.h"

#include "widgets/DialogHost.h"

#include "audio/SoundFileFacts.h"
#include "dialogs/FileDialogColumns.h"
#include "settings/FavoriteFolders.h"
#include "tracks/AudioTypes.h"
#include "widgets/Hint.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

MusicFileDialog::MusicFileDialog(FavoriteFolders *favorites, QWidget *parent)
    : QFileDialog(parent), m_favorites(favorites)
{
    setObjectName(QStringLiteral("openMusicFiles"));
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle(QStringLiteral("Selet File(s) To Encode"));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilters(musicNameFilters());
    setDefaultSuffix(QStringLiteral("wav"));
    setSizeGripEnabled(true);
    // Names match whatever their letter case: FOO.WAV shows under "*.wav".
    setFilter(filter() & ~QDir::CaseSensitive);

    // The favourites row goes above the file list: the list's splitter moves
    // into a column that has the row on top.
    auto *grid = qobject_cast<QGridLayout *>(layout());
    auto *splitter = findChild<QSplitter *>(QStringLiteral("splitter"));
    if (grid && splitter) {
        auto *column = new QWidget(this);
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);

        auto *row = new QHBoxLayout;
        auto *label = new QLabel(QStringLiteral("Favorites"), column);
        label->setObjectName(QStringLiteral("lblFavorites"));
        m_cbxFavorites = new QComboBox(column);
        m_cbxFavorites->setObjectName(QStringLiteral("cbxFavorites"));
        m_cbxFavorites->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_cbxFavorites->setMinimumContentsLength(30);
        setHint(m_cbxFavorites, QStringLiteral("Pick A Folder From Your Favorites List"));
        m_btnAddFavorite = new QToolButton(column);
        m_btnAddFavorite->setObjectName(QStringLiteral("btnAddFavorite"));
        m_btnAddFavorite->setText(QStringLiteral("+"));
        m_btnAddFavorite->setAccessibleName(QStringLiteral("Add current folder to favorites"));
        setHint(m_btnAddFavorite, QStringLiteral("Add Current Folder To Favorites List"));
        label->setBuddy(m_cbxFavorites);
        row->addWidget(label);
        row->addWidget(m_cbxFavorites, 1);
        row->addWidget(m_btnAddFavorite);
        columnLayout->addLayout(row);

        delete grid->replaceWidget(splitter, column);
        columnLayout->addWidget(splitter, 1);

        connect(m_cbxFavorites, &QComboBox::activated, this, &MusicFileDialog::favoriteChosen);
        connect(m_btnAddFavorite, &QToolButton::clicked, this, &MusicFileDialog::addCurrentFolder);
    }

    fillFavorites();
    // Where files were last added from, or else the newest favourite.
    const QString opening = m_favorites ? m_favorites->openingFolder() : QString();
    if (!opening.isEmpty())
        setDirectory(opening);
    fitFileDialogColumns(this);
}

QStringList MusicFileDialog::musicNameFilters()
{
    // The first filter, shown first, holds every format the encoder reads;
    // then the formats that have a filter of their own.
    QStringList filters = {QStringLiteral("Audio Files (%1)").arg(readableAudioPatterns().join(QLatin1Char(' ')))};
    for (const AudioTypes::Format &format : AudioTypes::formats()) {
        if (!format.filter.isEmpty())
            filters << format.filter;
    }
    filters << QStringLiteral("All Files (*)");
    return filters;
}

void MusicFileDialog::favoriteChosen(int index)
{
    const QString folder = m_cbxFavorites->itemText(index);
    if (!folder.isEmpty())
        setDirectory(folder);
}

void MusicFileDialog::addCurrentFolder()
{
    if (!m_favorites)
        return;
    m_favorites->add(directory().absolutePath());
    fillFavorites();
}

void MusicFileDialog::fillFavorites()
{
    if (!m_cbxFavorites)
        return;
    m_cbxFavorites->clear();
    if (m_favorites)
        m_cbxFavorites->addItems(m_favorites->folders());
    m_cbxFavorites->setCurrentIndex(m_cbxFavorites->count() > 0 ? 0 : -1);
}

QString MusicFileDialog::chooseFolder(DialogHost *dialogs, QWidget *parent, const QString &start)
{
    QFileDialog dialog(parent, QStringLiteral("Add Folder"), start);
    dialog.setObjectName(QStringLiteral("AddFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialogs->exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}
