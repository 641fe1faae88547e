#pragma once

#include <QString>

namespace vastrel::platform {

// The button a question box was answered with. Closing the box or pressing
// Escape answers Cancel.
enum class Answer { Ok, Yes, No, Cancel };

// Modal message boxes. The window uses real boxes; tests script the answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A critical (stop) icon, a single OK button and `title`; returns when closed.
    virtual void critical(const QString &text, const QString &title) = 0;
    // A question icon with Yes, No and Cancel, Yes the default button.
    virtual Answer question(const QString &text, const QString &title) = 0;
};

} // namespace vastrel::platform
