#pragma once

#include <QAbstractItemView>
#include <QMetaObject>
#include <utility>

namespace vastrel::platform {

// Runs `report`, which tells screen readers which row of `view` has the
// cursor, once the focus `view` has just been given is reported. Qt reports
// a widget's own focus after its focus-in handler returns, and a screen
// reader speaks what it was told last: told in the handler, the row would be
// drowned by the view's name. Nothing is told if the view has lost the focus
// or has no current row by then.
template <class Report> void reportRowOnceFocused(QAbstractItemView *view, Report report)
{
    QMetaObject::invokeMethod(
        view,
        [view, report = std::move(report)] {
            if (view->hasFocus() && view->currentIndex().isValid())
                report();
        },
        Qt::QueuedConnection);
}

} // namespace vastrel::platform
