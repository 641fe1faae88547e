#pragma once

#include <QtGlobal>

class QAccessibleEvent;
class QObject;

namespace vastrel::views {

// Keeps scroll bars from flooding screen readers. A view that follows a walk
// scrolls at every pass of the event loop, and each move of a scroll bar is
// an accessibility event: hundreds a second, which a screen reader queues
// and answers late, or drops. With the limit in place, each scroll bar tells
// at most one change of its position per IntervalMs; a change held back is
// told once the interval is over, with the position the bar has then, so the
// last position is always told. Every other event passes unchanged, except
// the reports of changed table models, which have already reached the
// table's accessible interface when the limit sees them and which the
// desktop's accessibility bus does not carry.
class ScrollReportLimit {
public:
    static constexpr int IntervalMs = 1000;

    // Puts the limit in place for the process; later calls do nothing.
    static void install();

    // The decision for a position change of scroll bar `bar` at `nowMs` on a
    // steady clock: true to tell it now, false to hold it back (the caller
    // then tells the bar's position at `*dueMs`, or leaves it to a call
    // already due when `*dueMs` is -1).
    static bool passNow(const QObject *bar, qint64 nowMs, qint64 *dueMs);
    // The held-back change of `bar` is being told now: the next change
    // waits an interval from here.
    static void release(const QObject *bar);
    // Forgets every bar (between tests).
    static void reset();

private:
    static void gate(QAccessibleEvent *event);
};

} // namespace vastrel::views
