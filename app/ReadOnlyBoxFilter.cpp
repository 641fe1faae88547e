#include "app/ReadOnlyBoxFilter.h"

#include "support/TextHelpers.h"

#include <QKeyEvent>

namespace vastrel::app {

bool ReadOnlyBoxFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const QString typed = key->text();
    if (typed.isEmpty())
        return false;
    // A typed character outside the 16-bit range is no valid key code: discarded.
    int code = typed.size() == 1 ? typed.front().unicode() : 0;
    if (code != 0)
        support::ReadOnlyKey(code);
    return code == 0;
}

} // namespace vastrel::app
