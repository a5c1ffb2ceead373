#pragma once

#include <QAbstractItemModel>
#include <QIcon>

#include <memory>
#include <vector>

// The folders of the file system as a tree: the roots (on Linux "/") at the
// top, every folder below, hidden ones too, no files. A folder's sub-folders
// are listed when the tree first asks for them (it is opened, or a path
// through it is looked up), all at once and in name order, and never change
// after that. So a view over it shows what it shows at once, and no row moves
// under the pointer later, as they would with rows arriving from a listing
// thread and sorted after.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    // The folder at path, with every folder on its way listed; invalid when
    // path is not an existing folder.
    QModelIndex index(const QString &path);
    // The folder's full path ("/" for the root, no trailing slash otherwise).
    QString filePath(const QModelIndex &index) const;
    // Whether the folder's sub-folders have been listed.
    bool isListed(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    struct Node;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node) const;
    // Lists the folder's sub-folders once.
    void list(Node *node);

    std::vector<std::unique_ptr<Node>> m_roots;
    QIcon m_folderIcon;
};
