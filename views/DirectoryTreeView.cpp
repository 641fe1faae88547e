#include "views/DirectoryTreeView.h"

#include "platform/widgets/AtSpiStateChange.h"
#include "platform/widgets/FocusedRowReport.h"
#include "views/TreeAccessibleReports.h"
#include "views/TreeBranches.h"
#include "views/model/DirectoryTreeModel.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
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
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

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
    ++m_generation;
    m_scrolledTo = QPersistentModelIndex();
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
                [this] {
                    m_rows.clear();
                    ++m_generation;
                    m_widths.clear();
                }),
    };
}

analysis::NodeId DirectoryTreeView::selectedNode() const
{
    if (!m_model || !selectionModel())
        return NoNode;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? NoNode : m_model->nodeOf(selected.first());
}

int DirectoryTreeView::shownRowCount() const
{
    const_cast<DirectoryTreeView *>(this)->executeDelayedItemsLayout();
    return m_rows.size();
}

analysis::NodeId DirectoryTreeView::nodeAtRow(int row) const
{
    return row >= 0 && row < shownRowCount() ? m_rows.at(row) : NoNode;
}

int DirectoryTreeView::rowOfNode(NodeId node) const
{
    const_cast<DirectoryTreeView *>(this)->executeDelayedItemsLayout();
    return rowOf(node);
}

int DirectoryTreeView::depthOfNode(NodeId node) const
{
    return m_model && node < m_model->tree().nodeCount() ? m_rows.depthOf(node) : 0;
}

void DirectoryTreeView::expandAndShow(const QModelIndexList &dirs, const QModelIndex &last)
{
    executeDelayedItemsLayout();
    for (const QModelIndex &dir : dirs)
        openDownTo(dir);
    if (last.isValid())
        scrollTo(last);
}

void DirectoryTreeView::openDownTo(const QModelIndex &dir)
{
    // Up only as far as the first directory that is shown and open: above
    // it everything is open already, however deep the tree.
    QModelIndexList closed;
    for (QModelIndex at = dir; at.isValid(); at = at.parent()) {
        const bool shown = m_rows.shown(m_model->nodeOf(at));
        if (shown && isExpanded(at))
            break;
        closed.append(at);
        if (shown)
            break;
    }
    for (auto at = closed.crbegin(); at != closed.crend(); ++at)
        expand(*at);
}

void DirectoryTreeView::expandBranch(const QModelIndex &dir)
{
    // Listed again once at the end rather than at every directory opened.
    blockSignals(true);
    std::vector<QModelIndex> stack{dir};
    while (!stack.empty()) {
        const QModelIndex at = stack.back();
        stack.pop_back();
        const int count = m_model->rowCount(at);
        if (count == 0)
            continue;
        expand(at);
        for (int row = count - 1; row >= 0; --row)
            stack.push_back(m_model->index(row, 0, at));
    }
    blockSignals(false);
    doItemsLayout();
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
    reportExpandedChange(dir);
}

void DirectoryTreeView::hideRowsBelow(const QModelIndex &dir)
{
    if (!layoutIfPending())
        rowsUpdated(m_rows.closed(dir));
    reportExpandedChange(dir);
}

void DirectoryTreeView::reportExpandedChange(const QModelIndex &dir)
{
    // Only the row with the cursor: that is the one the user opens or closes
    // and a screen reader speaks; a walk opening folders by the thousand
    // tells nothing.
    if (!accessibleReportsWanted() || !hasFocus() || dir != currentIndex())
        return;
    const int row = m_model ? rowOfNode(m_model->nodeOf(dir)) : -1;
    if (row < 0)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent report(this, changed);
    report.setChild(row); // the accessible interface's children are the rows
    reportAccessible(&report);
    // Qt 6.4 does not pass this change on to the desktop's accessibility bus.
    if (QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(this))
        platform::tellAtSpiStateChange(tree->child(row), QStringLiteral("expanded"),
                                       isExpanded(dir));
}

void DirectoryTreeView::doItemsLayout()
{
    ++m_layouts;
    m_rows.rebuild();
    m_rowHeight = 0;
    // Measured again: the font or the style may have changed.
    m_widths.clear();
    m_textRoom = -1;
    QAbstractItemView::doItemsLayout(); // scroll range and repaint
    rowsUpdated(true);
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
    const bool more =
        m_model && m_widths.update(
                       m_rows, [this](NodeId node) { return rowWidth(node); }, MeasureBudgetMs);
    updateScrollRange();
    if (more)
        rowsUpdated(true); // the rest in the next pass
}

void DirectoryTreeView::updateScrollRange()
{
    m_rangeDue = false;
    const int page = pageRows();
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, m_rows.size() - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    QScrollBar *side = horizontalScrollBar();
    const int width = viewport()->width();
    side->setRange(0, std::max(0, m_widths.widest() - width));
    side->setPageStep(width);
    side->setSingleStep(2 * indentation());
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
    if (state() == NoState && itemsExpandable() && index.parent().isValid())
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
    const int from = std::max(0, textLeft(m_rows.depthOf(node)) - indentation());
    const int shown = viewport()->width();
    if (from < side->value())
        side->setValue(from);
    else if (width > side->value() + shown)
        side->setValue(std::min(from, width - shown));
}

void DirectoryTreeView::keyboardSearch(const QString &search)
{
    if (!m_model)
        return;
    executeDelayedItemsLayout();
    const int current = rowOf(m_model->nodeOf(currentIndex()));
    const int found = m_typeAhead.find(search, current, m_rows, *m_model);
    if (found >= 0)
        setCurrentIndex(m_rows.indexAt(found));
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

void DirectoryTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
    if (current.isValid() && hasFocus())
        reportRow(current, QAccessible::Focus);
}

void DirectoryTreeView::selectionChanged(const QItemSelection &selected,
                                         const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    const QModelIndexList now = selected.indexes();
    if (!now.isEmpty())
        reportRow(now.first(), QAccessible::Selection);
}

void DirectoryTreeView::reportRow(const QModelIndex &index, int event)
{
    if (!accessibleReportsWanted())
        return;
    const int row = m_model ? rowOfNode(m_model->nodeOf(index)) : -1;
    if (row < 0)
        return;
    QAccessibleEvent report(this, QAccessible::Event(event));
    report.setChild(row); // the accessible interface's children are the rows
    reportAccessible(&report);
}

void DirectoryTreeView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    // A screen reader names the node the cursor is on, not only the tree.
    platform::reportRowOnceFocused(this, [this] { reportRow(currentIndex(), QAccessible::Focus); });
}

void DirectoryTreeView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // As a double-click on the node: selected, then shown in File Info.
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            break;
        if (current.isValid() && selectionModel() && !selectionModel()->isSelected(current))
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
        event->accept();
        emit treeDoubleClicked();
        return;
    case Qt::Key_Asterisk:
        // Opens the whole branch; QTreeView's own would recurse a level per folder.
        if (current.isValid() && itemsExpandable()) {
            expandBranch(current);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

QModelIndex DirectoryTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    executeDelayedItemsLayout();
    syncScrollRange();
    const QModelIndex current = currentIndex();
    const NodeId node = m_model ? m_model->nodeOf(current) : NoNode;
    const int row = rowOf(node);
    if (row < 0)
        return m_rows.indexAt(0);
    const int last = m_rows.size() - 1;
    QScrollBar *side = horizontalScrollBar();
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
        // Closes an open directory, else goes up to the one that holds the
        // node; at the top it scrolls left.
        if (itemsExpandable() && isExpanded(current)) {
            collapse(current);
            return current;
        }
        if (current.parent().isValid())
            return current.parent();
        side->setValue(side->value() - side->singleStep());
        return current;
    case MoveRight:
        // Opens a closed directory, else goes down to its first row; where
        // there is nothing to open it scrolls right, so that the end of a
        // long name can be read.
        if (!m_model->hasChildren(current)) {
            side->setValue(side->value() + side->singleStep());
            return current;
        }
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
    const int right = textLeft(m_rows.depthOf(m_model->nodeOf(index))) - horizontalOffset();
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
    const int shift = horizontalOffset();
    const int top = verticalScrollBar()->value();
    const QRect area = event->rect();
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
            drawBranches(&painter, QRect(-shift, y, text, height), index);
        }
        if (left >= width)
            continue;

        option.rect = QRect(left, y, std::max(width - left, rowWidth(node) - text), height);
        option.showDecorationSelected = true; // a selected row is marked to its end
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void DirectoryTreeView::drawBranches(QPainter *painter, const QRect &rect,
                                     const QModelIndex &index) const
{
    drawTreeBranches(*painter, rect, index, indentation(), viewport()->width(), palette(),
                     isExpanded(index));
}

} // namespace vastrel::views
