#pragma once

#include "views/model/ShownRows.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace vastrel::views {

class DirectoryTreeModel;

// Type-ahead over a tree's shown rows, as tree views do it: letters typed in
// quick succession (the application's keyboard input interval) make one
// search for the next shown node whose name starts with them, case ignored,
// round from the end. A new search starts after the current row, more letters
// may keep it, and the same letter again moves on to the next such node.
class TypeAhead {
public:
    // A monotonic time in milliseconds, from any start.
    using Clock = std::function<qint64()>;

    // Reads the time of each letter from the system's monotonic clock.
    TypeAhead();
    // Reads it from `clock` instead (a test sets the pace of typing).
    void setClock(Clock clock);

    // The row to make current after `typed` with the cursor on `current`
    // (-1 for none), or -1 when no shown node matches.
    int find(const QString &typed, int current, const ShownRows &rows,
             const DirectoryTreeModel &model);

private:
    Clock m_clock;
    QString m_typed;              // the letters of the search so far
    std::optional<qint64> m_last; // when the last of them came
};

} // namespace vastrel::views
