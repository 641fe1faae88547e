#include "app/DisplayGuard.h"

#include "report/CommandLine.h"

#include <QList>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace vastrel::app {

namespace {

struct Held {
    QtMsgType type;
    QString category;
    QString text;
};

// The messages held back while the guard lives. Qt may log from threads of
// its own (the display's or the bus's reader) while the window is made.
QList<Held> held;
std::mutex heldMutex;

} // namespace

DisplayGuard::DisplayGuard()
{
    const std::lock_guard lock(heldMutex);
    held.clear();
    m_previous = qInstallMessageHandler(&DisplayGuard::onMessage);
}

DisplayGuard::~DisplayGuard()
{
    end();
}

void DisplayGuard::end()
{
    if (!m_watching)
        return;
    m_watching = false;
    qInstallMessageHandler(m_previous);
    QList<Held> messages;
    {
        const std::lock_guard lock(heldMutex);
        messages = std::exchange(held, {});
    }
    for (const Held &message : messages) {
        const QByteArray category = message.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        if (m_previous)
            m_previous(message.type, context, message.text);
        else
            std::fprintf(stderr, "%s\n",
                         qPrintable(qFormatLogMessage(message.type, context, message.text)));
    }
}

QString DisplayGuard::reason(const QStringList &held, const QString &fatal)
{
    for (const QString &text : held) {
        if (text.contains(QLatin1String("display"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("platform"), Qt::CaseInsensitive))
            return text.section(QLatin1Char('\n'), 0, 0).trimmed();
    }
    return fatal.section(QLatin1Char('\n'), 0, 0).trimmed();
}

void DisplayGuard::onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    std::unique_lock lock(heldMutex);
    if (type != QtFatalMsg) {
        held.append({type, QString::fromUtf8(context.category ? context.category : ""), text});
        return;
    }
    QStringList texts;
    for (const Held &message : held)
        texts.append(message.text);
    lock.unlock();
    const std::string line = report::noDisplayMessage(reason(texts, text).toStdString());
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    // Qt aborts after a fatal message; nothing of the application is worth
    // finishing, so the program ends here with its status for bad usage.
    ::_exit(report::ExitBadUsage);
}

} // namespace vastrel::app
