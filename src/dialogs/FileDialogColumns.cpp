#include "dialogs/FileDialogColumns.h"

#include "tracks/AudioTypes.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLayout>
#include <QLocale>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace {

// The widest date-and-time text the dialog can show: the file model writes
// them in the locale's short format, and month names differ in width.
int widestDateWidth(const QFontMetrics &metrics)
{
    const QLocale locale = QLocale::system();
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const QDateTime when(QDate(2000, month, 28), QTime(23, 58, 58));
        widest = std::max(widest, metrics.horizontalAdvance(locale.toString(when, QLocale::ShortFormat)));
    }
    return widest;
}

// The widest type the dialog shows for what this program lists: folders,
// the audio the encoder reads and batch files (INI text). The types are the
// desktop's descriptions of their MIME types.
int widestTypeWidth(const QFontMetrics &metrics)
{
    QStringList names = {QStringLiteral("inode/directory"), QStringLiteral("application/x-riff"),
                         QStringLiteral("text/plain")};
    for (const AudioTypes::Format &format : AudioTypes::formats())
        names += format.mimeTypes;
    const QMimeDatabase types;
    int widest = 0;
    for (const QString &name : names)
        widest = std::max(widest, metrics.horizontalAdvance(types.mimeTypeForName(name).comment()));
    return widest;
}

} // namespace

void fitFileDialogColumns(QFileDialog *dialog)
{
    auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter"));
    auto *sidebar = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
    if (!tree || !splitter || !sidebar || splitter->count() != 2)
        return;
    dialog->ensurePolished();

    // What each column shows at most: a name of some thirty characters, a
    // size such as "999.99 MiB", a type such as "WAV audio" or "Folder", a
    // date and time; the header's own caption when that is wider.
    const QFontMetrics metrics = tree->fontMetrics();
    const int cellMargins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 8;
    const int contents[] = {
        metrics.horizontalAdvance(QString(30, QLatin1Char('n'))) + tree->iconSize().width() + tree->indentation(),
        metrics.horizontalAdvance(QStringLiteral("999.99 MiB")),
        widestTypeWidth(metrics),
        widestDateWidth(metrics),
    };
    QHeaderView *header = tree->header();
    int columns = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (i < int(std::size(contents)))
            header->resizeSection(
                i, std::max({header->sectionSize(i), header->sectionSizeHint(i), contents[i] + cellMargins}));
        columns += header->sectionSize(i);
    }

    // The places on the left: their longest name.
    const int places = std::max(sidebar->width(), sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 8);
    const int list = columns + tree->verticalScrollBar()->sizeHint().width() + 2 * tree->frameWidth() + 4;

    // The splitter spans the dialog between the layout's margins.
    int margins = 0;
    if (const QLayout *layout = dialog->layout())
        margins = layout->contentsMargins().left() + layout->contentsMargins().right();
    const QSize hint = dialog->sizeHint();
    const int width = std::max(hint.width(), margins + places + splitter->handleWidth() + list);
    dialog->resize(width, std::max(hint.height(), dialog->height()));
    splitter->setSizes({places, width - margins - splitter->handleWidth() - places});
}
