#pragma once

#include <QWidget>

namespace vastrel::app {

// An invisible notice that screen readers speak wherever the keyboard focus
// is: a run's start, and its end with the status and the headline figures.
// Screen readers speak a notification (accessible role Notification) as it
// appears, so each say() hides the notice, gives it the new text as its name
// and shows it again. It takes no room and no focus, and draws nothing.
class SpokenNotice : public QWidget {
    Q_OBJECT
public:
    explicit SpokenNotice(QWidget *parent = nullptr);

    // Has `text` spoken (plain text); an empty text is not spoken.
    void say(const QString &text);
    // The text last said.
    QString text() const { return accessibleName(); }
};

} // namespace vastrel::app
