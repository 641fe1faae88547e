#include "views/DirectoryTreeView.h"

#include "views/model/DirectoryTreeModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace vastrel::views {

using analysis::NoNode;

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
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The selected node stays as plainly marked when the tree loses the focus.
    QPalette colours = palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);

    m_repaint.setSingleShot(true);
    connect(&m_repaint, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));

    // Every change of expanded state, whoever makes it, passes through these.
    connect(this, &QTreeView::expanded, this, &DirectoryTreeView::showRowsBelow);
    connect(this, &QTreeView::collapsed, this, &DirectoryTreeView::hideRowsBelow);
}

void DirectoryTreeView::setTreeModel(DirectoryTreeModel *model)
{
    setModel(model);
}

void DirectoryTreeView::setModel(QAbstractItemModel *model)
{
    for (const auto &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_rowHeight = 0;
    m_model = qobject_cast<DirectoryTreeModel *>(model);
    m_rows.setModel(m_model);
    QTreeView::setModel(m_model);
    if (!m_model)
        return;
    m_modelConnections = {
        connect(m_model, &DirectoryTreeModel::expandRequested, this,
                &DirectoryTreeView::expandAndShow),
        // The rows name nodes that a reset removes: forget them first.
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { m_rows.clear(); }),
    };
}

analysis::NodeId DirectoryTreeView::selectedNode() const
{
    if (!m_model || !selectionModel())
        return NoNode;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? NoNode : m_model->nodeOf(selected.first());
}

void DirectoryTreeView::expandAndShow(const QModelIndexList &dirs, const QModelIndex &last)
{
    for (const QModelIndex &dir : dirs)
        expand(dir);
    if (last.isValid())
        scrollTo(last);
}

// ---- The shown rows ---------------------------------------------------------

int DirectoryTreeView::rowOf(NodeId node) const
{
    return m_rows.rowOf(node, verticalScrollBar()->value(), pageRows() + 1);
}

bool DirectoryTreeView::layoutIfPending()
{
    const std::uint64_t before = m_layouts;
    executeDelayedItemsLayout();
    return m_layouts != before;
}

void DirectoryTreeView::rowsUpdated(bool matched)
{
    if (!matched)
        scheduleDelayedItemsLayout(); // list them again before use
    repaintSoon();
    if (!m_rangeDue) {
        m_rangeDue = true;
        QMetaObject::invokeMethod(
            this, [this] { syncScrollRange(); }, Qt::QueuedConnection);
    }
}

void DirectoryTreeView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (m_model && !layoutIfPending())
        rowsUpdated(m_rows.rowsInserted(parent, start, end));
}

void DirectoryTreeView::showRowsBelow(const QModelIndex &dir)
{
    if (!layoutIfPending())
        rowsUpdated(m_rows.opened(dir));
}

void DirectoryTreeView::hideRowsBelow(const QModelIndex &dir)
{
    if (!layoutIfPending())
        rowsUpdated(m_rows.closed(dir));
}

void DirectoryTreeView::doItemsLayout()
{
    ++m_layouts;
    m_rows.rebuild();
    m_rowHeight = 0;
    QAbstractItemView::doItemsLayout(); // scroll range and repaint
}

void DirectoryTreeView::reset()
{
    m_rows.clear();
    m_rowHeight = 0;
    QTreeView::reset();
    rowsUpdated(true);
}

void DirectoryTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                    const QList<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void DirectoryTreeView::repaintSoon()
{
    if (m_repaint.isActive())
        return; // already due
    const qint64 since = m_lastPaint.isValid() ? m_lastPaint.elapsed() : RepaintEveryMs;
    if (since >= RepaintEveryMs)
        viewport()->update();
    else
        m_repaint.start(int(RepaintEveryMs - since));
}

// ---- Geometry ---------------------------------------------------------------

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
    return (depth + (rootIsDecorated() ? 1 : 0)) * indentation();
}

void DirectoryTreeView::syncScrollRange()
{
    if (m_rangeDue)
        updateScrollRange();
}

void DirectoryTreeView::updateScrollRange()
{
    m_rangeDue = false;
    const int page = pageRows();
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, m_rows.size() - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
}

void DirectoryTreeView::updateGeometries()
{
    updateScrollRange();
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

int DirectoryTreeView::horizontalOffset() const
{
    return 0;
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
    if (!m_rows.shown(node))
        return {};
    const int row = rowOf(node);
    if (row < 0)
        return {};
    const int height = lineHeight();
    const int left = textLeft(m_rows.depthOf(node));
    return QRect(left, (row - verticalScrollBar()->value()) * height, viewport()->width() - left,
                 height);
}

QModelIndex DirectoryTreeView::indexAbove(const QModelIndex &index) const
{
    const NodeId node = m_model ? m_model->nodeOf(index) : NoNode;
    return m_rows.shown(node) ? m_rows.indexAt(rowOf(node) - 1) : QModelIndex();
}

QModelIndex DirectoryTreeView::indexBelow(const QModelIndex &index) const
{
    const NodeId node = m_model ? m_model->nodeOf(index) : NoNode;
    if (!m_rows.shown(node))
        return {};
    const int row = rowOf(node);
    return row < 0 ? QModelIndex() : m_rows.indexAt(row + 1);
}

void DirectoryTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!m_model || index.model() != m_model)
        return;
    executeDelayedItemsLayout();
    syncScrollRange();
    const NodeId node = m_model->nodeOf(index);
    if (state() == NoState && itemsExpandable()) {
        QModelIndexList above;
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            above.prepend(parent);
        for (const QModelIndex &dir : std::as_const(above))
            expand(dir);
    }
    if (!m_rows.shown(node))
        return;
    const int row = rowOf(node);
    if (row < 0)
        return;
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
}

void DirectoryTreeView::keyboardSearch(const QString &search)
{
    QAbstractItemView::keyboardSearch(search);
}

// ---- Selection and cursor ---------------------------------------------------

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

QModelIndex DirectoryTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    executeDelayedItemsLayout();
    syncScrollRange();
    const QModelIndex current = currentIndex();
    const NodeId node = m_model ? m_model->nodeOf(current) : NoNode;
    const int row = m_rows.shown(node) ? rowOf(node) : -1;
    if (row < 0)
        return m_rows.indexAt(0);
    const int last = m_rows.size() - 1;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        return m_rows.indexAt(std::max(0, row - 1));
    case MoveDown:
    case MoveNext:
        return m_rows.indexAt(std::min(last, row + 1));
    case MovePageUp:
        return m_rows.indexAt(std::max(0, row - pageRows()));
    case MovePageDown:
        return m_rows.indexAt(std::min(last, row + pageRows()));
    case MoveHome:
        return m_rows.indexAt(0);
    case MoveEnd:
        return m_rows.indexAt(last);
    case MoveLeft:
        // Closes an open directory, else goes up to the one that holds the node.
        if (itemsExpandable() && isExpanded(current)) {
            collapse(current);
            return current;
        }
        return current.parent().isValid() ? current.parent() : current;
    case MoveRight:
        // Opens a closed directory, else goes down to its first row.
        if (!m_model->hasChildren(current))
            return current;
        if (!isExpanded(current)) {
            if (itemsExpandable())
                expand(current);
            return current;
        }
        return m_rows.indexAt(std::min(last, row + 1));
    }
    return current;
}

// ---- Mouse ------------------------------------------------------------------

QModelIndex DirectoryTreeView::buttonAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !m_model->hasChildren(index))
        return {};
    const int right = textLeft(m_rows.depthOf(m_model->nodeOf(index)));
    return point.x() < right && point.x() >= right - indentation() ? index : QModelIndex();
}

void DirectoryTreeView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex button = buttonAt(event->position().toPoint());
    m_buttonPressed = button.isValid();
    m_pressed = m_buttonPressed ? QModelIndex() : indexAt(event->position().toPoint());
    if (m_buttonPressed) {
        // Opens or closes the directory; selects nothing.
        if (itemsExpandable() && (state() == NoState || state() == EditingState))
            setExpanded(button, !isExpanded(button));
        return;
    }
    QTreeView::mousePressEvent(event);
}

void DirectoryTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (std::exchange(m_buttonPressed, false))
        return;
    QTreeView::mouseReleaseEvent(event);
}

void DirectoryTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_buttonPressed)
        QTreeView::mouseMoveEvent(event);
}

void DirectoryTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Nothing happens on empty space or on a button (its press already
    // opened or closed the directory).
    const QPoint point = event->position().toPoint();
    const QPersistentModelIndex index = indexAt(point);
    if (index.isValid() && !buttonAt(point).isValid()) {
        if (index != m_pressed) {
            // Not after a press on the same row: it selects like a press.
            mousePressEvent(event);
        } else if (state() == NoState) {
            emit doubleClicked(index);
            if (index.isValid() &&
                !style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
                emit activated(index);
            if (index.isValid() && itemsExpandable() && expandsOnDoubleClick() &&
                m_model->hasChildren(index))
                setExpanded(index, !isExpanded(index));
        }
    }
    emit treeDoubleClicked();
}

// ---- Painting ---------------------------------------------------------------

void DirectoryTreeView::paintEvent(QPaintEvent *event)
{
    m_lastPaint.start();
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
    const int top = verticalScrollBar()->value();
    const QRect area = event->rect();
    const int first = top + std::max(0, area.top()) / height;
    const int last = std::min(m_rows.size() - 1, top + area.bottom() / height);

    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_rows.indexAt(row);
        const int y = (row - top) * height;
        const int left = textLeft(m_rows.depthOf(m_rows.at(row)));
        QStyleOptionViewItem option = base;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        if (option.state & QStyle::State_Enabled)
            option.palette.setCurrentColorGroup(
                (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive);

        // The button column and the lines, on the row's background.
        const QRect branches(0, y, left, height);
        option.rect = branches;
        option.showDecorationSelected =
            style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &option, this);
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        if (left > 0)
            drawBranches(&painter, branches, index);

        option.rect = QRect(left, y, width - left, height);
        option.showDecorationSelected = true; // a selected row is marked to its end
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void DirectoryTreeView::drawBranches(QPainter *painter, const QRect &rect,
                                     const QModelIndex &index) const
{
    const int indent = indentation();
    if (rect.width() < indent || indent <= 0)
        return;
    const QAbstractItemModel *items = model();
    const auto hasNextSibling = [items](const QModelIndex &node) {
        return node.row() + 1 < items->rowCount(node.parent());
    };

    painter->save();
    // Halfway between text and background, so the lines show in light and dark palettes.
    const QColor text = palette().color(QPalette::Text);
    const QColor base = palette().color(QPalette::Base);
    const QColor lineColour((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                            (text.blue() + base.blue()) / 2);
    QPen line(lineColour);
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
        painter->setPen(QPen(lineColour));
        painter->fillRect(box, base);
        painter->drawRect(box);
        painter->setPen(QPen(palette().color(QPalette::Text)));
        painter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (!isExpanded(index))
            painter->drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
    }
    painter->restore();
}

} // namespace vastrel::views
