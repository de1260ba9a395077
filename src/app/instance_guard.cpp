#include "app/instance_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace qv::app {
namespace {

constexpr int kWaitMs = 2000;
const QByteArray kShowRequest = QByteArrayLiteral("show\n");

} // namespace

InstanceGuard::InstanceGuard(const QString& lockPath, const QString& socketPath, QObject* parent)
    : QObject(parent)
    , m_lock(lockPath)
    , m_socketPath(socketPath) {}

QString InstanceGuard::socketPathFor(const QString& dataFolder) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(dataFolder), QCryptographicHash::Sha256);
    return folder + QStringLiteral("/qvmon-") + QString::fromLatin1(hash.toHex().left(16)) +
           QStringLiteral(".socket");
}

bool InstanceGuard::acquire() {
    // A lock left by a monitor that died is taken over: QLockFile checks that its holder still runs.
    if (m_lock.tryLock(0)) {
        serve();
        return true;
    }
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(kWaitMs)) {
        socket.write(kShowRequest);
        socket.waitForBytesWritten(kWaitMs);
        socket.disconnectFromServer();
    }
    return false;
}

void InstanceGuard::serve() {
    m_server = std::make_unique<QLocalServer>();
    // Only our own user may connect: the socket is made with the user's rights alone.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_socketPath); // a socket left by a monitor that died
    if (!m_server->listen(m_socketPath)) {
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->canReadLine()) {
                    if (peer->readLine() == kShowRequest) {
                        Q_EMIT showRequested();
                    }
                    peer->disconnectFromServer();
                } else if (peer->bytesAvailable() > kShowRequest.size()) {
                    peer->disconnectFromServer(); // no request of ours is that long
                }
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
}

} // namespace qv::app
