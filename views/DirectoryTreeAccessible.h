#pragma once

#include "analysis/ScanSink.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <cstdint>

namespace vastrel::views {

class DirectoryTreeView;

// Installs, once per process, the accessible-interface factory that gives
// every DirectoryTreeView the interface below. QAccessible asks the newest
// factory first, so this one wins over Qt's own. The program
// calls it before it makes its window; a view made earlier gets it as well,
// as long as no screen reader has asked about the view before. It also puts
// the limit on what scroll bars tell screen readers (ScrollReportLimit), as
// the tree scrolls at every pass of a walk that it follows.
void installTreeAccessibility();

// What a screen reader sees of the directory tree: a tree (role Tree) whose
// children are the rows the view shows, top to bottom, as a one-column table.
// Qt's own accessible interfaces know only Qt's own item views: without this
// one the tree would be a bare scroll area with no rows.
//
// A row's interface stands for its node, not its position: rows arriving
// above it during a walk do not make it name another node. The interfaces are
// made when first asked for and kept until the tree's nodes are replaced (a
// new run) or the view goes.
class DirectoryTreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit DirectoryTreeAccessible(DirectoryTreeView *view);
    ~DirectoryTreeAccessible() override;

    DirectoryTreeView *view() const;
    // The interface of the node shown at `row`, or nullptr outside the rows.
    QAccessibleInterface *rowInterface(int row) const;

    // QAccessibleInterface: the rows are the children; no scroll bars.
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface: one column, one row per shown node.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    // Selects the row and makes it current, as a click would.
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    // One node is always selected once one was: nothing to unselect.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Row numbers in these events are the model's, per directory: only a
    // reset matters here, and the node-keyed interfaces follow their rows.
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

private:
    // The interface of `node`, made when first asked for.
    QAccessibleInterface *nodeInterface(analysis::NodeId node) const;
    // Forgets the interfaces made for another generation of nodes.
    void dropStale() const;
    // Lets go of every row's interface.
    void forgetRows() const;

    mutable QHash<analysis::NodeId, QAccessible::Id> m_rows;
    mutable std::uint64_t m_generation = 0;
};

} // namespace vastrel::views
