#include "views/DirectoryTreeView.h"

#include "views/model/DirectoryTreeModel.h"

#include <QMouseEvent>
#include <QPainter>

namespace vastrel::views {

DirectoryTreeView::DirectoryTreeView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setIndentation(Indentation);
    setAllColumnsShowFocus(true);

    // The selected node stays as plainly marked when the tree loses the focus.
    QPalette colours = palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
}

void DirectoryTreeView::setTreeModel(DirectoryTreeModel *model)
{
    disconnect(m_expandConnection);
    m_model = model;
    setModel(model);
    if (model)
        m_expandConnection = connect(model, &DirectoryTreeModel::expandRequested, this,
                                     &DirectoryTreeView::expandAndShow);
}

analysis::NodeId DirectoryTreeView::selectedNode() const
{
    if (!m_model || !selectionModel())
        return analysis::NoNode;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? analysis::NoNode : m_model->nodeOf(selected.first());
}

void DirectoryTreeView::expandAndShow(const QModelIndexList &dirs, const QModelIndex &last)
{
    for (const QModelIndex &dir : dirs)
        expand(dir);
    if (last.isValid())
        scrollTo(last);
}

void DirectoryTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    emit treeDoubleClicked();
}

void DirectoryTreeView::drawBranches(QPainter *painter, const QRect &rect,
                                     const QModelIndex &index) const
{
    if (isRightToLeft() || rect.width() < indentation()) {
        QTreeView::drawBranches(painter, rect, index);
        return;
    }
    const int indent = indentation();
    const QAbstractItemModel *items = model();
    const auto hasNextSibling = [items](const QModelIndex &node) {
        return node.row() + 1 < items->rowCount(node.parent());
    };

    painter->save();
    QPen line(palette().color(QPalette::Dark));
    line.setStyle(Qt::DotLine);
    painter->setPen(line);

    // The node's own column: a line from its parent's line (none above the
    // first root), a stub to the picture, and on to the next sibling.
    const int top = rect.top();
    const int bottom = rect.bottom();
    int left = rect.right() + 1 - indent;
    const int midX = left + indent / 2;
    const int midY = top + rect.height() / 2;
    const bool first = !index.parent().isValid() && index.row() == 0;
    painter->drawLine(midX, first ? midY : top, midX, hasNextSibling(index) ? bottom : midY);
    painter->drawLine(midX, midY, left + indent - 1, midY);

    // Columns of the ancestors: a through line where an ancestor has a next sibling.
    for (QModelIndex above = index.parent(); above.isValid() && left - indent >= rect.left();
         above = above.parent()) {
        left -= indent;
        if (hasNextSibling(above))
            painter->drawLine(left + indent / 2, top, left + indent / 2, bottom);
    }

    // The plus or minus button of a node with children.
    if (items->hasChildren(index)) {
        const int half = 4;
        const QRect box(midX - half, midY - half, 2 * half, 2 * half);
        painter->setPen(QPen(palette().color(QPalette::Dark)));
        painter->fillRect(box, palette().color(QPalette::Base));
        painter->drawRect(box);
        painter->setPen(QPen(palette().color(QPalette::Text)));
        painter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (!isExpanded(index))
            painter->drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
    }
    painter->restore();
}

} // namespace vastrel::views
