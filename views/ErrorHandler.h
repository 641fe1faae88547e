#pragma once

#include "platform/Dialogs.h"
#include "support/Failure.h"

#include <QString>
#include <exception>
#include <utility>

namespace vastrel::views {

// How the window's handlers meet failures: each guarded statement that fails
// shows its description in one critical box titled with the handler's name,
// and the handler goes on with its next statement. A silent handler skips failures
// without a box (the small handlers: key presses, the timer, closing).
class ErrorHandler {
public:
    // Reports failures in boxes titled `title`.
    ErrorHandler(platform::Dialogs &dialogs, QString title)
        : m_dialogs(&dialogs), m_title(std::move(title))
    {
    }
    // Skips failures silently.
    static ErrorHandler silent() { return ErrorHandler(); }

    // Runs one statement; returns false when it failed (and was reported).
    template <class Statement> bool step(Statement &&statement)
    {
        try {
            std::forward<Statement>(statement)();
            return true;
        } catch (const std::exception &error) {
            report(QString::fromUtf8(error.what()));
        } catch (...) {
            report(QStringLiteral("Application-defined or object-defined error"));
        }
        return false;
    }

    // Shows `description` as this handler's failure box (or nothing when silent).
    void report(const QString &description)
    {
        ++m_failures;
        if (m_dialogs)
            m_dialogs->critical(description, m_title);
    }

    // How many statements failed under this handler so far.
    int failures() const { return m_failures; }
    const QString &title() const { return m_title; }

private:
    ErrorHandler() = default;

    platform::Dialogs *m_dialogs = nullptr;
    QString m_title;
    int m_failures = 0;
};

} // namespace vastrel::views
