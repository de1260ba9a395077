#pragma once

#include "app/ports.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace qv::ui {

// One monitor per data folder: the first start holds a lock file there and listens for later starts,
// which ask it to show its main window and end.
class LockFileGuard final : public QObject, public app::InstanceGuard {
    Q_OBJECT

public:
    // `lockPath` is the lock file in the data folder; `socketPath` where the first start listens.
    LockFileGuard(const QString& lockPath, const QString& socketPath, QObject* parent = nullptr);
    // The guard of the data folder at `dataFolder`, whose lock file is "qvmon.lock" in it.
    static std::unique_ptr<app::InstanceGuard> forFolder(const std::string& dataFolder);

    // The socket of the data folder: in the user's runtime folder, named after the folder, so two
    // monitors of two data folders do not meet.
    static QString socketPathFor(const QString& dataFolder);

    // Takes the lock, or asks the monitor that holds it to show its main window. OtherSilent when the
    // lock is held or something is in its place; Failed when the lock file cannot be made.
    Outcome acquire(std::function<void()> showRequested) override;
    std::string problem() const override { return m_problem.toStdString(); }

private:
    void serve();
    // True when a monitor listens for the data folder and took the request by `deadline`.
    bool askToShow(const QDeadlineTimer& deadline);
    QString silentHolder();

    QLockFile m_lock;
    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
    QString m_problem;
    std::function<void()> m_showRequested;
};

} // namespace qv::ui
