/*
 * Paints the shown rows of the directory tree that fall inside the damaged part of the viewport,
 * one line height per row. Each row gets its button column with connecting lines, then its text
 * through the item delegate. The horizontal offset shifts every row left, so a deep row may start
 * beyond either edge of the viewport.
 */
#include "views/DirectoryTreeView.h"
#include "views/TreeBranches.h"
#include "views/model/DirectoryTreeModel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace vastrel::views {

using analysis::NoNode;

void DirectoryTreeView::paintEvent(QPaintEvent *event)
{
    m_lastPaint.start();
    // Layout and the scroll range are brought up to date first, so that m_rows and the scroll bar
    // values read below match what is shown.
    executeDelayedItemsLayout();
    syncScrollRange();
    const int height = lineHeight();
    if (!m_model || m_rows.size() == 0 || height <= 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    const int width = viewport()->width();
    const int shift = horizontalOffset();
    const int top = verticalScrollBar()->value();
    const QRect area = event->rect();
    // The vertical scroll bar counts rows, not pixels: with height 20, top 100 and a damaged area
    // from 0 to 399, rows 100 to 119 are painted, or fewer if the list ends sooner.
    const int first = top + std::max(0, area.top()) / height;
    const int last = std::min(m_rows.size() - 1, top + area.bottom() / height);

    for (int row = first; row <= last; ++row) {
        const NodeId node = m_rows.at(row);
        const QModelIndex index = m_rows.indexAt(row);
        const int y = (row - top) * height;
        const int text = textLeft(m_rows.depthOf(node));
        const int left = text - shift; // may lie far outside the viewport
        QStyleOptionViewItem option = base;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        if (option.state & QStyle::State_Enabled)
            option.palette.setCurrentColorGroup(
                (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive);

        // The button column and the lines, on the row's background, as far
        // as they are in view.
        if (left > 0) {
            option.rect = QRect(0, y, std::min(left, width), height);
            option.showDecorationSelected =
                style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &option, this);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            drawTreeBranches(painter, QRect(-shift, y, text, height), index, Indentation, width,
                             palette(), isExpanded(index));
        }
        // The text starts at or past the right edge, so none of it is in view.
        if (left >= width)
            continue;

        // The rect reaches at least the viewport's right edge, and further when the measured row
        // is longer, so a selected row is never marked short.
        option.rect = QRect(left, y, std::max(width - left, rowWidth(node) - text), height);
        option.showDecorationSelected = true; // a selected row is marked to its end
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

} // namespace vastrel::views
