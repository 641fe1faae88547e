/*
 * Routes the tree's accessibility reports either to a replaceable reporter function or to Qt.
 */
#include "views/TreeAccessibleReports.h"

#include <utility>

namespace vastrel::views {

namespace {
AccessibleReporter reporter = nullptr; // nullptr: QAccessible::updateAccessibility
} // namespace

AccessibleReporter setAccessibleReporter(AccessibleReporter replacement)
{
    return std::exchange(reporter, replacement);
}

bool accessibleReportsWanted()
{
    // A set recorder counts as a listener even when no screen reader is active.
    return reporter || QAccessible::isActive();
}

void reportAccessible(QAccessibleEvent *event)
{
    if (reporter)
        reporter(event);
    else
        QAccessible::updateAccessibility(event);
}

} // namespace vastrel::views
