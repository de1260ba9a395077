#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace qv::app {

// One monitor per data folder: the first start holds a lock file there and listens for later starts,
// which ask it to show its main window and end.
class InstanceGuard : public QObject {
    Q_OBJECT

public:
    // `lockPath` is the lock file in the data folder; `socketPath` where the first start listens.
    InstanceGuard(const QString& lockPath, const QString& socketPath, QObject* parent = nullptr);

    // The socket of the data folder: in the user's runtime folder, named after the folder, so two
    // monitors of two data folders do not meet.
    static QString socketPathFor(const QString& dataFolder);

    // True when this is the only monitor of the folder; then it listens. False when another one runs:
    // it was asked to show its main window.
    bool acquire();

Q_SIGNALS:
    // A later start asked for the main window.
    void showRequested();

private:
    void serve();

    QLockFile m_lock;
    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace qv::app
