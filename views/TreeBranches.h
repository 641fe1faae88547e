#pragma once

#include <QModelIndex>
#include <QPalette>
#include <QRect>

class QPainter;

namespace vastrel::views {

// Draws the connecting lines and the plus/minus button of the tree row of
// `index`. `area` is the row's button area from the left of the rows, in the
// viewport's coordinates, one `indentation` per level: it may begin far left
// of the viewport (a deep row scrolled sideways), and only the columns between
// 0 and `viewRight` are drawn, so a row 20,000 levels deep costs only what is
// in view. Lines are dotted, halfway between the palette's text and base
// colours, so they show in light and dark palettes; the button shows minus
// when `expanded`.
void drawTreeBranches(QPainter &painter, const QRect &area, const QModelIndex &index,
                      int indentation, int viewRight, const QPalette &palette, bool expanded);

} // namespace vastrel::views
