#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

// One Marlisk window per user. The first start listens on a local socket that
// only this user can reach; a later start connects, hands over the files of
// its command line and ends, and the files join the first window.
//
// The check for a running Marlisk and the start of listening happen under a
// lock file, so two starts at the same moment cannot both become the first. A
// socket left behind by a Marlisk that did not end cleanly (nobody answers on
// it) is removed and taken over.
class OpenFilesChannel : public QObject
{
    Q_OBJECT

public:
    enum class Role
    {
        First,      // no Marlisk answered: this start opens its window
        HandedOver, // a running Marlisk took the files: this start ends
    };
    using Receiver = std::function<void(const QStringList &paths)>;

    // How long a start waits for a running Marlisk to take its files; one that
    // does not answer in time is left alone and this start opens its own window.
    static constexpr int DefaultHandOverTimeoutMs = 5000;

    // serverName: a QLocalServer name or a full socket path.
    explicit OpenFilesChannel(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
    ~OpenFilesChannel() override;

    // The user's own socket: "marlisk.socket" in $XDG_RUNTIME_DIR (a folder
    // only the user can enter) when that is set, otherwise a name with the
    // user's id in the temporary folder.
    static QString defaultServerName();
    const QString &serverName() const { return m_serverName; }
    void setHandOverTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Hands paths to a running Marlisk, or becomes the Marlisk that later
    // starts hand theirs to. A first start's own paths wait for the receiver
    // like handed-over ones (an empty list is not kept).
    Role claim(const QStringList &paths);
    bool isListening() const;
    // Called when the window has closed: later starts no longer hand their
    // files to this program (which is ending) but open a window of their own.
    void stopListening();

    // Where paths go: what arrived before is delivered from the event loop
    // (after the caller has shown its window), later hand-overs as they come.
    // A start without files hands over an empty list, which is delivered too:
    // the window comes to the front.
    void setReceiver(Receiver receiver);

private:
    enum class HandOver
    {
        Taken,
        NobodyListening,
        NoAnswer,
        NotOurs
    };

    HandOver handOver(const QStringList &paths);
    bool listen();
    void acceptConnections();
    void readHandOver(QLocalSocket *socket);
    void deliver(const QStringList &paths);
    void deliverPending();
    QString socketPath() const;

    QString m_serverName;
    int m_timeoutMs = DefaultHandOverTimeoutMs;
    QLocalServer *m_server = nullptr;
    Receiver m_receiver;
    QStringList m_pending;
    bool m_hasPending = false;
};
