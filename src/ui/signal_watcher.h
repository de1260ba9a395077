#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <initializer_list>
#include <memory>

namespace qv::ui {

// Turns termination signals into a Qt signal on the window thread. A signal handler may do almost
// nothing, so it only writes the signal's number into a socket that the event loop watches.
class SignalWatcher : public QObject {
    Q_OBJECT

public:
    // Catches `signals` from now on and unblocks them if the program was started with them blocked.
    // Each one waits in the socket until a watcher reads it, so a signal that comes before the event
    // loop runs is kept, not lost to its default action. Called first thing in main(), before any
    // thread starts. False when the socket cannot be made: the signals then keep their default action.
    static bool catchSignals(std::initializer_list<int> signals);

    // Reads the caught signals on the event loop, those that came before it was made first. Needs the
    // application object.
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

Q_SIGNALS:
    void received(int signal);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace qv::ui
