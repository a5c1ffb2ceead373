#include "platform/OpenFilesChannel.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtGlobal>

#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The hand-over message: this mark, then the paths as a QStringList.
constexpr quint32 HandOverMark = 0x4d4b4f46; // "MKOF"
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;
// Far more than any command line; a peer sending more is cut off.
constexpr qint64 MaxHandOverBytes = 64 * 1024 * 1024;
const char Taken = '1';

} // namespace

OpenFilesChannel::OpenFilesChannel(const QString &serverName, QObject *parent)
    : QObject(parent), m_serverName(serverName)
{}

OpenFilesChannel::~OpenFilesChannel() = default;

QString OpenFilesChannel::defaultServerName()
{
#ifdef Q_OS_UNIX
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeFolder.isEmpty() && QFileInfo(runtimeFolder).isDir())
        return QDir(runtimeFolder).filePath(QStringLiteral("marlisk.socket"));
    return QStringLiteral("marlisk-%1.socket").arg(::getuid());
#else
    return QStringLiteral("marlisk-%1").arg(qEnvironmentVariable("USERNAME"));
#endif
}

QString OpenFilesChannel::socketPath() const
{
    // Where QLocalServer puts a plain name.
    if (QDir::isAbsolutePath(m_serverName))
        return m_serverName;
    return QDir(QDir::tempPath()).filePath(m_serverName);
}

bool OpenFilesChannel::isListening() const
{
    return m_server && m_server->isListening();
}

OpenFilesChannel::Role OpenFilesChannel::claim(const QStringList &paths)
{
    QLockFile lock(socketPath() + QStringLiteral(".lock"));
    // Without the lock (someone else's file, a full disk) the check still runs.
    const bool locked = lock.tryLock(m_timeoutMs);
    if (!locked)
        qWarning("Marlisk: cannot lock %s; checking for a running Marlisk without it", qPrintable(lock.fileName()));

    switch (handOver(paths)) {
    case HandOver::Taken:
        return Role::HandedOver;
    case HandOver::NobodyListening:
        listen();
        break;
    case HandOver::NoAnswer:
        qWarning("Marlisk: a running Marlisk does not answer on %s; opening another window", qPrintable(m_serverName));
        break;
    case HandOver::NotOurs:
        qWarning("Marlisk: %s belongs to another user; opening a window of its own", qPrintable(socketPath()));
        break;
    }
    if (!paths.isEmpty())
        deliver(paths);
    return Role::First;
}

OpenFilesChannel::HandOver OpenFilesChannel::handOver(const QStringList &paths)
{
#ifdef Q_OS_UNIX
    // In a folder other users can write to, a socket of theirs could be
    // waiting for our paths: talk only to one of our own.
    const QFileInfo socketFile(socketPath());
    if (socketFile.exists() && socketFile.ownerId() != ::getuid())
        return HandOver::NotOurs;
#endif
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(m_timeoutMs)) {
        const QLocalSocket::LocalSocketError error = socket.error();
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? HandOver::NobodyListening
                   : HandOver::NoAnswer;
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << HandOverMark << paths;
    socket.write(message);
    socket.flush();
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(m_timeoutMs))
            return HandOver::NoAnswer;
    }
    char answer = 0;
    socket.getChar(&answer);
    socket.disconnectFromServer();
    return answer == Taken ? HandOver::Taken : HandOver::NoAnswer;
}

void OpenFilesChannel::stopListening()
{
    if (!m_server)
        return;
    // Closing removes the socket file, so the next start finds nobody listening.
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

bool OpenFilesChannel::listen()
{
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on the name: whatever socket file is there was left
    // behind by a Marlisk that did not end cleanly.
    QLocalServer::removeServer(m_serverName);
    if (!server->listen(m_serverName)) {
        qWarning("Marlisk: cannot listen on %s (%s); later starts open their own window", qPrintable(m_serverName),
                 qPrintable(server->errorString()));
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &OpenFilesChannel::acceptConnections);
    m_server = server;
    return true;
}

void OpenFilesChannel::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { readHandOver(socket); });
        readHandOver(socket);
    }
}

void OpenFilesChannel::readHandOver(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > MaxHandOverBytes) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(StreamVersion);
    in.startTransaction();
    quint32 mark = 0;
    QStringList paths;
    in >> mark >> paths;
    if (!in.commitTransaction()) {
        // Not all there yet; the next readyRead tries again.
        if (in.status() != QDataStream::ReadPastEnd)
            socket->abort();
        return;
    }
    if (mark != HandOverMark) {
        socket->abort();
        return;
    }
    socket->putChar(Taken);
    socket->flush();
    socket->disconnectFromServer();
    deliver(paths);
}

void OpenFilesChannel::deliver(const QStringList &paths)
{
    // Always from the event loop: never inside the socket's own signal, and
    // hand-overs that arrive together reach the window as one list.
    m_pending += paths;
    const bool scheduled = m_hasPending;
    m_hasPending = true;
    if (m_receiver && !scheduled)
        QTimer::singleShot(0, this, &OpenFilesChannel::deliverPending);
}

void OpenFilesChannel::setReceiver(Receiver receiver)
{
    m_receiver = std::move(receiver);
    if (m_hasPending)
        QTimer::singleShot(0, this, &OpenFilesChannel::deliverPending);
}

void OpenFilesChannel::deliverPending()
{
    if (!m_hasPending || !m_receiver)
        return;
    const QStringList paths = std::exchange(m_pending, {});
    m_hasPending = false;
    m_receiver(paths);
}
