#include "app/SessionEndWatcher.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace vastrel::app {

namespace {

// The write end of the active watcher's pipe. A signal handler can reach
// nothing but process-wide state, so this one descriptor is the exception to
// passing everything through constructors; -1 while no watcher exists.
std::atomic<int> signalPipe{-1};

extern "C" void forwardSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = signalPipe.load();
    if (fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SessionEndWatcher::SessionEndWatcher(QObject *parent) : QObject(parent)
{
    assert(signalPipe.load() < 0 && "only one SessionEndWatcher at a time");
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalPipe.store(m_pipe[1]);
        m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndWatcher::readSignals);

        struct sigaction action = {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // A signal the program was started ignoring (SIGHUP under nohup,
        // SIGINT for a job started in the background by a script) stays
        // ignored: it was not meant for this window.
        for (auto [number, previous] :
             {std::pair{SIGHUP, &m_previousHup}, std::pair{SIGTERM, &m_previousTerm},
              std::pair{SIGINT, &m_previousInt}}) {
            ::sigaction(number, nullptr, previous);
            if (previous->sa_handler != SIG_IGN)
                ::sigaction(number, &action, nullptr);
        }
    }
#ifndef QT_NO_SESSIONMANAGER
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &) { emit ending(Kind::SessionEnd); });
    }
#endif
}

SessionEndWatcher::~SessionEndWatcher()
{
    if (m_pipe[1] >= 0) {
        ::sigaction(SIGHUP, &m_previousHup, nullptr);
        ::sigaction(SIGTERM, &m_previousTerm, nullptr);
        ::sigaction(SIGINT, &m_previousInt, nullptr);
        signalPipe.store(-1);
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
}

void SessionEndWatcher::readSignals()
{
    unsigned char number = 0;
    while (::read(m_pipe[0], &number, 1) == 1)
        emit ending(number == SIGHUP ? Kind::SessionEnd : Kind::Termination);
}

} // namespace vastrel::app
