#include "views/ScrollReportLimit.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QHash>
#include <QScrollBar>
#include <QTimer>

namespace vastrel::views {

namespace {

struct BarReports {
    qint64 lastMs = 0; // when the bar last told its position
    bool held = false; // a change is held back and will be told
};

QHash<const QObject *, BarReports> &bars()
{
    static QHash<const QObject *, BarReports> known;
    return known;
}

qint64 nowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // From 1 on: 0 stands for "never told".
    return clock.elapsed() + 1;
}

} // namespace

void ScrollReportLimit::install()
{
    static const bool installed = [] {
        QAccessible::installUpdateHandler(&ScrollReportLimit::gate);
        return true;
    }();
    (void)installed;
}

bool ScrollReportLimit::passNow(const QObject *bar, qint64 now, qint64 *dueMs)
{
    *dueMs = -1;
    BarReports &reports = bars()[bar];
    if (reports.held)
        return false;
    if (reports.lastMs == 0 || now - reports.lastMs >= IntervalMs) {
        reports.lastMs = now;
        return true;
    }
    reports.held = true;
    *dueMs = reports.lastMs + IntervalMs;
    return false;
}

void ScrollReportLimit::release(const QObject *bar)
{
    // Told at once when it comes back through the gate.
    bars()[bar] = BarReports{};
}

void ScrollReportLimit::reset()
{
    bars().clear();
}

void ScrollReportLimit::gate(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::TableModelChanged)
        return;
    if (auto *bar = qobject_cast<QScrollBar *>(event->object());
        bar && event->type() == QAccessible::ValueChanged) {
        if (!bars().contains(bar))
            QObject::connect(bar, &QObject::destroyed, [](QObject *gone) { bars().remove(gone); });
        const qint64 now = nowMs();
        qint64 due = -1;
        if (!passNow(bar, now, &due)) {
            if (due >= 0) {
                QTimer::singleShot(int(due - now), Qt::PreciseTimer, bar, [bar] {
                    release(bar);
                    QAccessibleValueChangeEvent told(bar, bar->value());
                    QAccessible::updateAccessibility(&told);
                });
            }
            return;
        }
    }
    // On to the desktop, as if no limit were in place.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&ScrollReportLimit::gate);
}

} // namespace vastrel::views
