#include "ui/lock_file_guard.h"

#include "ui/plain_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <system_error>

namespace qv::ui {
namespace {

constexpr int kWaitMs = 2000;
constexpr int kRetryMs = 50;
const QByteArray kShowRequest = QByteArrayLiteral("show\n");

// A name from the system as the user may see it.
QString shown(const QString& name) {
    return shownText(QFile::encodeName(name).toStdString());
}

} // namespace

LockFileGuard::LockFileGuard(const QString& lockPath, const QString& socketPath, QObject* parent)
    : QObject(parent)
    , m_lock(lockPath)
    , m_socketPath(socketPath) {}

std::unique_ptr<app::InstanceGuard> LockFileGuard::forFolder(const std::string& dataFolder) {
    return std::make_unique<LockFileGuard>(filePath(dataFolder + "/qvmon.lock"),
                                           socketPathFor(filePath(dataFolder)));
}

QString LockFileGuard::socketPathFor(const QString& dataFolder) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(dataFolder), QCryptographicHash::Sha256);
    return folder + QStringLiteral("/qvmon-") + QString::fromLatin1(hash.toHex().left(16)) +
           QStringLiteral(".socket");
}

app::InstanceGuard::Outcome LockFileGuard::acquire(std::function<void()> showRequested) {
    m_showRequested = std::move(showRequested);
    // A monitor that has just taken the lock listens a moment later, and one that is ending stops
    // listening a moment before it lets the lock go: both get a little time before we give up.
    const QDeadlineTimer deadline(kWaitMs);
    for (;;) {
        // QLockFile tells only the kind of failure; the system's reason is the one of its last call.
        errno = 0;
        // A lock left by a monitor that died is taken over: QLockFile checks that its holder still runs.
        if (m_lock.tryLock(0)) {
            serve();
            return Outcome::Alone;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            const int reason = errno;
            m_problem = QStringLiteral("Quorvane cannot start: its lock file %1 cannot be made: %2.")
                            .arg(shown(m_lock.fileName()),
                                 reason != 0 ? QString::fromStdString(std::generic_category().message(reason))
                                             : QStringLiteral("the system gives no reason"));
            return Outcome::Failed;
        }
        if (askToShow(deadline)) {
            return Outcome::OtherShown;
        }
        if (deadline.hasExpired()) {
            m_problem = silentHolder();
            return Outcome::OtherSilent;
        }
        QThread::msleep(kRetryMs);
    }
}

bool LockFileGuard::askToShow(const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
        return false;
    }
    socket.write(kShowRequest);
    socket.waitForBytesWritten(kWaitMs);
    // Taken once all of it left while the peer was still there.
    const bool taken = socket.bytesToWrite() == 0 && socket.state() == QLocalSocket::ConnectedState;
    socket.disconnectFromServer();
    return taken;
}

QString LockFileGuard::silentHolder() {
    qint64 pid = 0;
    QString host;
    QString program;
    if (!m_lock.getLockInfo(&pid, &host, &program) || pid <= 0) {
        return QStringLiteral("Quorvane cannot start: something is in the place of its lock file %1, and no "
                              "running monitor answers for it. If no other Quorvane runs, remove it and "
                              "start Quorvane again.")
            .arg(shown(m_lock.fileName()));
    }
    QString holder = QStringLiteral("process %1").arg(pid);
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) {
        holder += QStringLiteral(" on ") + shown(host);
    }
    return QStringLiteral("Quorvane cannot start: another monitor (%1) holds its lock file %2 but does not "
                          "answer the request to show its window. End that monitor and start Quorvane "
                          "again.")
        .arg(holder, shown(m_lock.fileName()));
}

void LockFileGuard::serve() {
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
                        m_showRequested();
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

} // namespace qv::ui
