#include "dialogs/FolderTreeModel.h"

#include <QCollator>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>

#include <algorithm>

struct FolderTreeModel::Node
{
    QString name;
    QString path;
    Node *parent = nullptr;
    int row = 0;
    bool listed = false;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity NameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity NameCase = Qt::CaseSensitive;
#endif

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Names in the order a file manager shows them: letter case ignored, numbers by value.
QCollator nameOrder()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace

FolderTreeModel::FolderTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_folderIcon(QFileIconProvider().icon(QAbstractFileIconProvider::Folder))
{
    const QFileInfoList drives = QDir::drives();
    for (const QFileInfo &drive : drives) {
        auto node = std::make_unique<Node>();
        node->path = drive.absoluteFilePath();
        node->name = node->path;
        node->row = int(m_roots.size());
        m_roots.push_back(std::move(node));
    }
}

FolderTreeModel::~FolderTreeModel() = default;

FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOf(const Node *node) const
{
    return node ? createIndex(node->row, 0, const_cast<Node *>(node)) : QModelIndex();
}

void FolderTreeModel::list(Node *node)
{
    if (node->listed)
        return;
    node->listed = true;
    QStringList names = QDir(node->path).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    if (names.isEmpty())
        return;
    const QCollator collator = nameOrder();
    std::sort(names.begin(), names.end(),
              [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    beginInsertRows(indexOf(node), 0, int(names.size()) - 1);
    node->children.reserve(size_t(names.size()));
    for (const QString &name : std::as_const(names)) {
        auto child = std::make_unique<Node>();
        child->name = name;
        child->path = childPath(node->path, name);
        child->parent = node;
        child->row = int(node->children.size());
        node->children.push_back(std::move(child));
    }
    endInsertRows();
}

QModelIndex FolderTreeModel::index(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return {};
    const QString clean = QDir::cleanPath(info.absoluteFilePath());

    Node *node = nullptr;
    for (const auto &root : m_roots) {
        if (clean.startsWith(root->path, NameCase) || clean + QLatin1Char('/') == root->path) {
            node = root.get();
            break;
        }
    }
    if (!node)
        return {};
    const QStringList names = clean.mid(node->path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        list(node);
        auto found = std::find_if(node->children.begin(), node->children.end(),
                                  [&name](const auto &child) { return child->name.compare(name, NameCase) == 0; });
        if (found == node->children.end()) {
            // A folder that could be entered but not listed (no read right)
            // still holds folders that can be reached by their path.
            const QString path = childPath(node->path, name);
            if (!QFileInfo(path).isDir())
                return {};
            const QCollator collator = nameOrder();
            found = std::find_if(node->children.begin(), node->children.end(),
                                 [&](const auto &child) { return collator.compare(child->name, name) > 0; });
            const int row = int(found - node->children.begin());
            beginInsertRows(indexOf(node), row, row);
            auto child = std::make_unique<Node>();
            child->name = name;
            child->path = path;
            child->parent = node;
            found = node->children.insert(found, std::move(child));
            for (size_t i = size_t(row); i < node->children.size(); ++i)
                node->children[i]->row = int(i);
            endInsertRows();
        }
        node = found->get();
    }
    return indexOf(node);
}

QString FolderTreeModel::filePath(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? node->path : QString();
}

bool FolderTreeModel::isListed(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node && node->listed;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Node *node = nodeOf(parent);
    const auto &children = node ? node->children : m_roots;
    if (size_t(row) >= children.size())
        return {};
    return indexOf(children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node *node = nodeOf(parent);
    return int(node ? node->children.size() : m_roots.size());
}

int FolderTreeModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->name;
    case Qt::DecorationRole:
        return m_folderIcon;
    case Qt::ToolTipRole:
        return node->path;
    default:
        return {};
    }
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node)
        return parent.isValid() ? false : !m_roots.empty();
    // Until it is listed, a folder may hold folders: it can be opened.
    return !node->listed || !node->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node && !node->listed;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    if (Node *node = nodeOf(parent))
        list(node);
}
