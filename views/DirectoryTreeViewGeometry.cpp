#include "views/DirectoryTreeView.h"
#include "views/model/DirectoryTreeModel.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace vastrel::views {

using analysis::NoNode;

// The rows' geometry and scrolling: heights, text edges, widths, the scroll
// ranges, hit tests and the selection's rectangles.

int DirectoryTreeView::lineHeight() const
{
    if (m_rowHeight <= 0 && m_rows.size() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = m_rows.indexAt(0);
        if (QAbstractItemDelegate *delegate = itemDelegateForIndex(first))
            m_rowHeight = delegate->sizeHint(option, first).height();
    }
    return m_rowHeight;
}

int DirectoryTreeView::pageRows() const
{
    const int height = lineHeight();
    return height > 0 ? std::max(1, viewport()->height() / height) : 1;
}

int DirectoryTreeView::rowAtY(int y) const
{
    const int height = lineHeight();
    if (height <= 0 || y < 0)
        return -1;
    const int row = verticalScrollBar()->value() + y / height;
    return row < m_rows.size() ? row : -1;
}

int DirectoryTreeView::textLeft(int depth) const
{
    return (depth + 1) * Indentation; // the top level has its buttons too
}

int DirectoryTreeView::rowWidth(NodeId node) const
{
    return m_widths.width(node, [this](NodeId measured) {
        const QString text = m_model->text(measured);
        if (m_textRoom < 0) {
            // The picture and margins beside the text, as the delegate lays
            // out a row: the same for every row, so asked for once.
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const QModelIndex index = m_model->indexOf(measured);
            const QAbstractItemDelegate *delegate = itemDelegateForIndex(index);
            // The delegate rounds the text's exact width up.
            const QFontMetricsF metrics(font());
            m_textRoom = delegate ? std::max(0, delegate->sizeHint(option, index).width() -
                                                    int(std::ceil(metrics.horizontalAdvance(text))))
                                  : 0;
        }
        return textLeft(m_rows.depthOf(measured)) + m_textRoom +
               m_widths.textWidth(text, QFontMetricsF(font()));
    });
}

void DirectoryTreeView::syncScrollRange()
{
    if (!m_rangeDue)
        return;
    m_rangeDue = false;
    const bool more =
        m_model && m_widths.update(
                       m_rows, [this](NodeId node) { return rowWidth(node); }, MeasureBudgetMs);
    updateScrollRange();
    if (more)
        rowsUpdated(true); // the rest in the next pass
}

// Only the queued pass above clears `m_rangeDue`: a layout in between sets
// the range from the rows measured so far and leaves the rest to that pass.
void DirectoryTreeView::updateScrollRange()
{
    const int page = pageRows();
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, m_rows.size() - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    QScrollBar *side = horizontalScrollBar();
    const int width = viewport()->width();
    side->setRange(0, std::max(0, m_widths.widest() - width));
    side->setPageStep(width);
    side->setSingleStep(2 * Indentation);
}

void DirectoryTreeView::updateGeometries()
{
    updateScrollRange();
    QAbstractItemView::updateGeometries();
    // A sideways scroll bar that appeared (in a later pass of the event loop)
    // took the bottom row's place: the node last scrolled to stays in view.
    const int row = m_model && m_scrolledTo.isValid() ? rowOf(m_model->nodeOf(m_scrolledTo)) : -1;
    QScrollBar *bar = verticalScrollBar();
    if (row == bar->value() + pageRows())
        bar->setValue(row - pageRows() + 1);
}

bool DirectoryTreeView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

int DirectoryTreeView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int DirectoryTreeView::verticalOffset() const
{
    return verticalScrollBar()->value() * lineHeight();
}

void DirectoryTreeView::scrollContentsBy(int, int)
{
    repaintSoon();
}

QModelIndex DirectoryTreeView::indexAt(const QPoint &point) const
{
    const_cast<DirectoryTreeView *>(this)->executeDelayedItemsLayout();
    if (point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return m_rows.indexAt(rowAtY(point.y()));
}

QRect DirectoryTreeView::visualRect(const QModelIndex &index) const
{
    const_cast<DirectoryTreeView *>(this)->executeDelayedItemsLayout();
    if (!m_model || index.model() != m_model)
        return {};
    const NodeId node = m_model->nodeOf(index);
    const int row = rowOf(node);
    if (row < 0)
        return {};
    const int height = lineHeight();
    const int text = textLeft(m_rows.depthOf(node));
    const int left = text - horizontalOffset();
    const int right = std::max(viewport()->width(), rowWidth(node) - horizontalOffset());
    return QRect(left, (row - verticalScrollBar()->value()) * height, std::max(1, right - left),
                 height);
}

QModelIndex DirectoryTreeView::indexAbove(const QModelIndex &index) const
{
    const int row = m_model ? rowOf(m_model->nodeOf(index)) : -1;
    return row > 0 ? m_rows.indexAt(row - 1) : QModelIndex();
}

QModelIndex DirectoryTreeView::indexBelow(const QModelIndex &index) const
{
    const int row = m_model ? rowOf(m_model->nodeOf(index)) : -1;
    return row < 0 ? QModelIndex() : m_rows.indexAt(row + 1);
}

void DirectoryTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!m_model || index.model() != m_model)
        return;
    executeDelayedItemsLayout();
    syncScrollRange();
    const NodeId node = m_model->nodeOf(index);
    if (state() == NoState && index.parent().isValid())
        openDownTo(index.parent());
    const int row = rowOf(node);
    if (row < 0)
        return;
    m_scrolledTo = index;
    // The row's width first: a sideways scroll bar that appears for it takes
    // height from the viewport.
    const int width = rowWidth(node);
    if (width > m_widths.widest()) {
        m_widths.include(width);
        updateScrollRange();
    }
    QScrollBar *bar = verticalScrollBar();
    const int top = bar->value();
    const int page = pageRows();
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            bar->setValue(row);
        else if (row >= top + page)
            bar->setValue(row - page + 1);
        break;
    case PositionAtTop:
        bar->setValue(row);
        break;
    case PositionAtBottom:
        bar->setValue(row - page + 1);
        break;
    case PositionAtCenter:
        bar->setValue(row - page / 2);
        break;
    }

    // Sideways: the node's button and the start of its text in view, and its
    // end too where the whole row fits.
    QScrollBar *side = horizontalScrollBar();
    const int from = std::max(0, textLeft(m_rows.depthOf(node)) - Indentation);
    const int shown = viewport()->width();
    if (from < side->value())
        side->setValue(from);
    else if (width > side->value() + shown)
        side->setValue(std::min(from, width - shown));
}

void DirectoryTreeView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    const QRect area = rect.normalized();
    const int last = m_rows.size() - 1;
    const int first = rowAtY(std::max(0, area.top()));
    int bottom = rowAtY(area.bottom());
    if (bottom < 0 && first >= 0)
        bottom = last;
    QItemSelection selection;
    if (first >= 0 && area.bottom() >= 0) {
        for (int row = first; row <= bottom; ++row) {
            const QModelIndex index = m_rows.indexAt(row);
            selection.select(index, index);
        }
    }
    selectionModel()->select(selection, command);
}

QRegion DirectoryTreeView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid())
            continue;
        // A range of siblings covers their rows and everything shown between.
        const QRect top = visualRect(range.topLeft());
        const QRect bottom = visualRect(range.bottomRight());
        const QRect rows = top.isValid() && bottom.isValid() ? top.united(bottom)
                           : top.isValid()                   ? top
                                                             : bottom;
        if (rows.isValid())
            region += QRect(0, rows.top(), viewport()->width(), rows.height());
    }
    return region;
}

} // namespace vastrel::views
