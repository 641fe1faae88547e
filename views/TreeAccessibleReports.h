#pragma once

#include <QAccessible>

namespace vastrel::views {

// Where the directory tree's reports to screen readers go:
// QAccessible::updateAccessibility() unless a test has put its recorder in
// place (Qt drops every report while no screen reader is active, as offscreen
// none ever is). Returns the one it replaces; nullptr puts Qt's back.
using AccessibleReporter = void (*)(QAccessibleEvent *event);
AccessibleReporter setAccessibleReporter(AccessibleReporter reporter);
// True when reports are listened to: a screen reader is active or a recorder is set.
bool accessibleReportsWanted();
// Sends `event` to where reports go.
void reportAccessible(QAccessibleEvent *event);

} // namespace vastrel::views
