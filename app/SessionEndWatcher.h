#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace vastrel::app {

// Turns the ways the system ends the program into one signal, on the
// user-interface thread: SIGHUP (the session or terminal went away) and the
// session manager's request to save before logging out are a session end;
// SIGTERM (the process is being killed) and SIGINT (Ctrl+C in the terminal
// that started it) are a termination. Signals arrive through a self-pipe read
// by a QSocketNotifier, so no Qt call runs inside a signal handler. Only one
// watcher may exist at a time, since a signal handler belongs to the whole
// process.
class SessionEndWatcher : public QObject {
    Q_OBJECT
public:
    // How the system ends the program.
    enum class Kind { SessionEnd, Termination };

    // Installs the handlers of SIGHUP, SIGTERM and SIGINT; watches the session
    // manager when one is connected.
    explicit SessionEndWatcher(QObject *parent = nullptr);
    // Restores the previous handlers.
    ~SessionEndWatcher() override;

signals:
    void ending(vastrel::app::SessionEndWatcher::Kind kind);

private:
    void readSignals();

    int m_pipe[2] = {-1, -1};
    struct sigaction m_previousHup = {};
    struct sigaction m_previousTerm = {};
    struct sigaction m_previousInt = {};
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace vastrel::app
