#include "views/TreeBranches.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <algorithm>

namespace vastrel::views {

void drawTreeBranches(QPainter &painter, const QRect &area, const QModelIndex &index,
                      int indentation, int viewRight, const QPalette &palette, bool expanded)
{
    const int indent = indentation;
    if (area.width() < indent || indent <= 0 || !index.isValid())
        return;
    const QAbstractItemModel *items = index.model();
    const auto hasNextSibling = [items](const QModelIndex &node) {
        return node.row() + 1 < items->rowCount(node.parent());
    };

    painter.save();
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const QColor lineColour((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                            (text.blue() + base.blue()) / 2);
    QPen line(lineColour);
    line.setStyle(Qt::DotLine);
    painter.setPen(line);

    // The node's own column: a line from its parent's line (none above the
    // first root), a stub to the picture, and on to the next sibling.
    const int top = area.top();
    const int bottom = area.bottom();
    int left = area.right() + 1 - indent;
    const int midX = left + indent / 2;
    const int midY = top + area.height() / 2;
    if (left < viewRight && left + indent > 0) {
        const bool first = !index.parent().isValid() && index.row() == 0;
        painter.drawLine(midX, first ? midY : top, midX, hasNextSibling(index) ? bottom : midY);
        painter.drawLine(midX, midY, left + indent - 1, midY);
    }

    // Columns of the ancestors: a through line where an ancestor has a next
    // sibling, up to the viewport's left edge.
    for (QModelIndex above = index.parent(); above.isValid() && left > std::max(0, area.left());
         above = above.parent()) {
        left -= indent;
        if (left < viewRight && hasNextSibling(above))
            painter.drawLine(left + indent / 2, top, left + indent / 2, bottom);
    }

    // The plus or minus button of a node with children.
    constexpr int half = 4;
    if (items->hasChildren(index) && midX + half >= 0 && midX - half < viewRight) {
        const QRect box(midX - half, midY - half, 2 * half, 2 * half);
        painter.setPen(QPen(lineColour));
        painter.fillRect(box, base);
        painter.drawRect(box);
        painter.setPen(QPen(text));
        painter.drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (!expanded)
            painter.drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
    }
    painter.restore();
}

} // namespace vastrel::views
