#pragma once

#include <QDeadlineTimer>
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

    enum class Outcome {
        Alone,       // the lock is ours, and later starts are listened for
        OtherShown,  // another monitor holds the lock and took the request to show its main window
        OtherSilent, // the lock is held or something is in its place, and no monitor takes the request
        Failed,      // the lock file cannot be made
    };

    // Takes the lock, or asks the monitor that holds it to show its main window.
    Outcome acquire();
    // After OtherSilent or Failed, what went wrong, for the user.
    QString problem() const { return m_problem; }

Q_SIGNALS:
    // A later start asked for the main window.
    void showRequested();

private:
    void serve();
    // True when a monitor listens for the data folder and took the request by `deadline`.
    bool askToShow(const QDeadlineTimer& deadline);
    QString silentHolder();

    QLockFile m_lock;
    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
    QString m_problem;
};

} // namespace qv::app
