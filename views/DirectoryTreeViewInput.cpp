#include "platform/widgets/FocusedRowReport.h"
#include "views/DirectoryTreeView.h"
#include "views/model/DirectoryTreeModel.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <utility>

namespace vastrel::views {

using analysis::NoNode;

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

void DirectoryTreeView::focusInEvent(QFocusEvent *event)
{
    QAbstractItemView::focusInEvent(event);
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
        // Opens the whole branch.
        if (current.isValid()) {
            expandBranch(current);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        if (current.isValid()) {
            setExpanded(current, event->key() == Qt::Key_Plus);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractItemView::keyPressEvent(event);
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
        if (isExpanded(current)) {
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
            expand(current);
            return current;
        }
        return m_rows.indexAt(std::min(last, row + 1));
    }
    return current;
}

QModelIndex DirectoryTreeView::buttonAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !m_model->hasChildren(index))
        return {};
    const int right = textLeft(m_rows.depthOf(m_model->nodeOf(index))) - horizontalOffset();
    return point.x() < right && point.x() >= right - Indentation ? index : QModelIndex();
}

void DirectoryTreeView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex button = buttonAt(event->position().toPoint());
    m_buttonPressed = button.isValid();
    m_pressed = m_buttonPressed ? QModelIndex() : indexAt(event->position().toPoint());
    if (m_buttonPressed) {
        // Opens or closes the directory; selects nothing.
        if (state() == NoState || state() == EditingState)
            setExpanded(button, !isExpanded(button));
        return;
    }
    QAbstractItemView::mousePressEvent(event);
}

void DirectoryTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (std::exchange(m_buttonPressed, false))
        return;
    QAbstractItemView::mouseReleaseEvent(event);
}

void DirectoryTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_buttonPressed)
        QAbstractItemView::mouseMoveEvent(event);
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
            if (index.isValid() && m_model->hasChildren(index))
                setExpanded(index, !isExpanded(index));
        }
    }
    emit treeDoubleClicked();
}

} // namespace vastrel::views
