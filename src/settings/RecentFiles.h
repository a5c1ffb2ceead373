#pragma once

#include <QObject>
#include <QStringList>

// The recent batch files: at most ten paths, the most recent first, a path
// opened again (letter case ignored) moved to the top instead of listed twice.
class RecentFiles : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxCount = 10;

    explicit RecentFiles(QObject *parent = nullptr);

    const QStringList &paths() const { return m_paths; }
    bool isEmpty() const { return m_paths.isEmpty(); }
    void add(const QString &path);
    void setPaths(const QStringList &paths);

    // Menu caption of the item at a position: "&1 path" ... "&9 path", "&A path".
    static QString caption(int position, const QString &path);

signals:
    void changed();

private:
    QStringList m_paths;
};
