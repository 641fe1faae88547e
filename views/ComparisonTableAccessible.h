#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>

namespace vastrel::views {

class ComparisonTable;

// Installs, once per process, the accessible-interface factory that gives
// every ComparisonTable the interface below. QAccessible asks the newest
// factory first, so this one wins over Qt's own, which would present the
// table as a tree. The table calls it as it is made.
void installComparisonTableAccessibility();

// What a screen reader sees of the comparison table: a table (role Table) of
// four columns, whose children are the four column headers and then the
// cells, row by row, as Qt's item views number them in the events they send.
// A cell reads as its name and description as the table sets them on the
// item; its column header is the header cell above it. A header's "Press"
// sorts by its column, as a click on it does.
//
// A cell's interface stands for a place (row and column), not for the
// figures that a sort moves there: the place keeps its interface, and reads
// what is shown there when asked. The interfaces are made when first asked
// for and kept until the table goes.
class ComparisonTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ComparisonTableAccessible(ComparisonTable *table);
    ~ComparisonTableAccessible() override;

    ComparisonTable *table() const;

    // QAccessibleInterface: the headers, then the cells row by row.
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    // The cell with the cursor, or nullptr when no row has it.
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // The header of `column`, or nullptr outside the columns.
    QAccessibleInterface *headerAt(int column) const;

    // QAccessibleTableInterface: six rows of four cells; whole rows are selected.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    // The column's caption.
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    // Selects the row and puts the cursor on it, as a click would.
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    // One row stays selected once one was: nothing to unselect.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The places stay; nothing to forget.
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

private:
    // The interface of the place `index` in child order, made when first asked for.
    QAccessibleInterface *place(int index) const;

    mutable QHash<int, QAccessible::Id> m_places;
};

} // namespace vastrel::views
