#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vastrel::app {

// Watches the start of the window's application object: where Qt cannot
// open its display (a DISPLAY that names no running X server, a Wayland
// socket that is gone), Qt gives up with a fatal message and aborts. While
// the guard lives, that ends the program instead with the one line
// "vastrel: no display: …" naming the --report use, and exit status 2. Qt's
// other messages of that time are held back and passed on when the guard
// goes. Only one guard may exist at a time: the message handler belongs to
// the whole process.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

    // Stops watching (the application object exists) and passes on what was
    // held back. The destructor does it too.
    void end();

    // What a fatal message of Qt's, after `held` (the messages before it),
    // says is wrong: the first held message about the display or the
    // platform, else the fatal message's first line.
    static QString reason(const QStringList &held, const QString &fatal);

private:
    static void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QtMessageHandler m_previous = nullptr;
    bool m_watching = true;
};

} // namespace vastrel::app
