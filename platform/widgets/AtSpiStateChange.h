#pragma once

#include <QString>

class QAccessibleInterface;

namespace vastrel::platform {

// Tells the desktop's accessibility bus (AT-SPI) that a state of the object
// behind `object` changed to `on`, as the bus's own "state-changed" event:
// `state` is its AT-SPI name ("expanded"). Qt 6.4 passes a few states to the
// bus (checked, focused, enabled) and drops the others, among them a tree
// row's expanded state, which screen readers speak. The event goes out on
// Qt's own connection to the bus, naming the object as Qt names it there.
// Returns false, sending nothing, when no screen reader is active or Qt is
// not connected to the bus (another platform, or no bus).
bool tellAtSpiStateChange(QAccessibleInterface *object, const QString &state, bool on);

} // namespace vastrel::platform
