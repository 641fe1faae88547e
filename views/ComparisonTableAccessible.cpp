/*
 * Gives the comparison table a screen-reader view as a flat grid. tableFactory hands QAccessible a
 * ComparisonTableAccessible for each ComparisonTable. That interface numbers its children with the
 * column headers first, at indices 0 to columns-1, then the cells row by row. Each child is a
 * PlaceAccessible, made in place() when first asked for, registered with QAccessible and cached by
 * index in m_places. A place holds only a row and a column and reads the live item, header or
 * selection model whenever it is asked. Actions run the other way: a header's press emits the
 * table's headerClicked, and a cell's focus action moves the table's current item.
 */
#include "views/ComparisonTableAccessible.h"

#include "views/ComparisonTable.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWindow>

namespace vastrel::views {

namespace {

// One place of the table: a column header (row -1) or a cell. A cell reads
// as the item there says (its accessible text and description); a header as
// its caption.
class PlaceAccessible final : public QAccessibleInterface,
                              public QAccessibleTableCellInterface,
                              public QAccessibleActionInterface {
public:
    // Row -1 marks a header. Nothing is checked here: isValid checks on each use, because rows can
    // come and go after the place is made.
    PlaceAccessible(ComparisonTable *table, int row, int column)
        : m_table(table), m_row(row), m_column(column)
    {
    }

    bool isHeader() const { return m_row < 0; }

    bool isValid() const override
    {
        // Valid only while the table lives and the place still lies inside it, and a header needs
        // only its column in range. With 4 columns and 6 rows, (5,3) is valid and (6,0) is not.
        return m_table && m_column < m_table->columnCount() &&
               (isHeader() || m_row < m_table->topLevelItemCount());
    }
    // There is no QObject behind a place; QAccessible knows it only by the id that place()
    // registers.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_table ? m_table->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        // Looked up each time, so it yields whatever interface QAccessible holds for the table,
        // normally the one tableFactory made.
        return m_table ? QAccessible::queryAccessibleInterface(m_table) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        // itemHere() only points at a real item after the isValid check above.
        const QTreeWidgetItem *item = isHeader() ? m_table->headerItem() : itemHere();
        switch (kind) {
        case QAccessible::Name: {
            const QString name = item->data(m_column, Qt::AccessibleTextRole).toString();
            // The accessible-text role wins over the shown text. An item showing "12 GB" with no
            // accessible text set reads as "12 GB".
            return name.isEmpty() ? item->text(m_column) : name;
        }
        case QAccessible::Description:
            return item->data(m_column, Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        if (isHeader()) {
            const QHeaderView *header = m_table->header();
            if (header->isHidden())
                return {};
            // Section positions are in the header viewport's coordinates, and QAccessible wants
            // screen coordinates, so the top-left corner is mapped to global.
            const QRect shown(header->sectionViewportPosition(m_column), 0,
                              header->sectionSize(m_column), header->height());
            return QRect(header->viewport()->mapToGlobal(shown.topLeft()), shown.size());
        }
        const QRect shown = m_table->visualRect(index());
        // visualRect gives an invalid rect for an index the view cannot place, and an empty rect
        // goes out then.
        if (!shown.isValid())
            return {};
        return QRect(m_table->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override
    {
        return isHeader() ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // Headers report no selectable, focusable or selected state, only validity.
        if (isHeader())
            return state;
        const QModelIndex at = index();
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        const QModelIndex current = m_table->currentIndex();
        // Focused only while the table itself has keyboard focus and its current index is this
        // very place.
        state.focused =
            m_table->hasFocus() && current.row() == at.row() && current.column() == at.column();
        const QRect shown = m_table->visualRect(at);
        // Offscreen covers both a cell with no rect and a cell scrolled outside the viewport.
        state.offscreen = !shown.isValid() || !m_table->viewport()->rect().intersects(shown);
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        return isValid() && !isHeader() && m_table->selectionModel() &&
               m_table->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        // parent() returns the generic interface. The cast succeeds only when the table's
        // interface came from tableFactory, and otherwise the cell has no header.
        const auto *face = dynamic_cast<ComparisonTableAccessible *>(parent());
        QAccessibleInterface *header =
            face && !isHeader() && isValid() ? face->headerAt(m_column) : nullptr;
        return header ? QList<QAccessibleInterface *>{header} : QList<QAccessibleInterface *>{};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // QAccessibleActionInterface: a header sorts by its column; a cell puts
    // the cursor on its row.
    QStringList actionNames() const override
    {
        // Exactly one action per kind of place, matching what doAction handles.
        return {isHeader() ? pressAction() : setFocusAction()};
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (isHeader() && name == pressAction()) {
            // Emitted on the table's behalf, as a click on the header would be. The value sent is
            // the column plus one, so column 0 goes out as 1.
            emit m_table->headerClicked(m_column + 1);
        } else if (!isHeader() && name == setFocusAction()) {
            // Focus comes first so that, once the item is current, state() reports this cell as
            // focused.
            m_table->setFocus();
            m_table->setCurrentItem(itemHere(), m_column);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QTreeWidgetItem *itemHere() const { return m_table->topLevelItem(m_row); }
    // Gives an invalid index when the row is out of range, so callers check isValid first.
    QModelIndex index() const { return m_table->indexFromItem(itemHere(), m_column); }

    // QPointer becomes null when the table is destroyed, which isValid, window and parent all
    // test.
    QPointer<ComparisonTable> m_table;
    int m_row;
    int m_column;
};

QAccessibleInterface *tableFactory(const QString &key, QObject *object)
{
    // Answers only for the key naming ComparisonTable, and only when the object really is one.
    // nullptr lets QAccessible try its other factories.
    if (key == QLatin1String(ComparisonTable::staticMetaObject.className())) {
        if (auto *table = qobject_cast<ComparisonTable *>(object))
            return new ComparisonTableAccessible(table);
    }
    return nullptr;
}

} // namespace

void installComparisonTableAccessibility()
{
    // A function-local static is initialised once, even across threads, so repeated calls install
    // the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(tableFactory);
        return true;
    }();
    (void)installed;
}

ComparisonTableAccessible::ComparisonTableAccessible(ComparisonTable *table)
    : QAccessibleWidget(table, QAccessible::Table)
{
}

ComparisonTableAccessible::~ComparisonTableAccessible()
{
    // Each cached place was registered with QAccessible, so it is deleted through QAccessible,
    // which also drops its id.
    for (const QAccessible::Id id : std::as_const(m_places))
        QAccessible::deleteAccessibleInterface(id);
}

ComparisonTable *ComparisonTableAccessible::table() const
{
    return qobject_cast<ComparisonTable *>(object());
}

QAccessibleInterface *ComparisonTableAccessible::place(int index) const
{
    ComparisonTable *shown = table();
    // The bound is childCount(), so valid indices cover the header row and every cell.
    if (!shown || index < 0 || index >= childCount())
        return nullptr;
    if (const auto known = m_places.constFind(index); known != m_places.cend()) {
        // A cached id is reused only while QAccessible still holds its interface. Otherwise a
        // fresh place replaces the entry.
        if (QAccessibleInterface *face = QAccessible::accessibleInterface(*known))
            return face;
    }
    const int columns = columnCount();
    // With 4 columns, index 9 gives row 9/4-1 = 1 and column 1, while index 2 gives row -1, the
    // header, and column 2.
    auto *face = new PlaceAccessible(shown, index / columns - 1, index % columns);
    m_places.insert(index, QAccessible::registerAccessibleInterface(face));
    return face;
}

QAccessibleInterface *ComparisonTableAccessible::child(int index) const
{
    return place(index);
}

int ComparisonTableAccessible::childCount() const
{
    // The extra row is the header row: 6 rows of 4 columns give 28 children.
    return (rowCount() + 1) * columnCount();
}

int ComparisonTableAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *face = dynamic_cast<const PlaceAccessible *>(child);
    // Rejects interfaces of another kind, places that have fallen outside the table, and places
    // whose parent is some other table's interface.
    if (!face || !face->isValid() || face->parent() != this)
        return -1;
    // The inverse of place(). Row 1, column 1 with 4 columns gives 9, and a header, with row -1,
    // gives just its column.
    return (face->rowIndex() + 1) * columnCount() + face->columnIndex();
}

QAccessibleInterface *ComparisonTableAccessible::childAt(int x, int y) const
{
    const ComparisonTable *shown = table();
    if (!shown)
        return nullptr;
    const QHeaderView *header = shown->header();
    const QPoint onHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
    // The header is tried first because it lies outside the item viewport. logicalIndexAt returns
    // -1 past the last section, and headerAt turns that into nullptr.
    if (header->isVisible() && header->viewport()->rect().contains(onHeader))
        return headerAt(header->logicalIndexAt(onHeader));
    // indexAt expects viewport coordinates, so the screen point is mapped into the viewport first.
    const QModelIndex at = shown->indexAt(shown->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? cellAt(at.row(), at.column()) : nullptr;
}

QAccessibleInterface *ComparisonTableAccessible::focusChild() const
{
    const ComparisonTable *shown = table();
    const QModelIndex current = shown ? shown->currentIndex() : QModelIndex();
    // The current cell is reported whether or not the table has keyboard focus.
    return current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
}

void *ComparisonTableAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface *ComparisonTableAccessible::headerAt(int column) const
{
    // Header places occupy indices 0 to columns-1, so the column is itself the child index.
    return column >= 0 && column < columnCount() ? place(column) : nullptr;
}

QAccessibleInterface *ComparisonTableAccessible::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    // The +1 skips the header row: with 4 columns, row 0 column 0 is child 4.
    return place((row + 1) * columnCount() + column);
}

int ComparisonTableAccessible::selectedCellCount() const
{
    // Rows are selected whole, so 2 selected rows of 4 columns count as 8 cells.
    return int(selectedRows().size()) * columnCount();
}

QList<QAccessibleInterface *> ComparisonTableAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (const int row : selectedRows()) {
        for (int column = 0; column < columnCount(); ++column)
            cells << cellAt(row, column);
    }
    return cells;
}

QString ComparisonTableAccessible::columnDescription(int column) const
{
    const ComparisonTable *shown = table();
    // The caption comes from the header item's shown text, not from its accessible role.
    return shown && column >= 0 && column < columnCount() ? shown->headerItem()->text(column)
                                                          : QString();
}

int ComparisonTableAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

int ComparisonTableAccessible::columnCount() const
{
    const ComparisonTable *shown = table();
    return shown ? shown->columnCount() : 0;
}

int ComparisonTableAccessible::rowCount() const
{
    const ComparisonTable *shown = table();
    return shown ? shown->topLevelItemCount() : 0;
}

QList<int> ComparisonTableAccessible::selectedRows() const
{
    const ComparisonTable *shown = table();
    QList<int> rows;
    // When the table is gone, rowCount() is 0, so the loop never touches the null pointer.
    for (int row = 0; row < rowCount(); ++row) {
        if (shown->topLevelItem(row)->isSelected())
            rows << row;
    }
    return rows;
}

bool ComparisonTableAccessible::isRowSelected(int row) const
{
    const ComparisonTable *shown = table();
    return shown && row >= 0 && row < rowCount() && shown->topLevelItem(row)->isSelected();
}

bool ComparisonTableAccessible::selectRow(int row)
{
    ComparisonTable *shown = table();
    if (!shown || row < 0 || row >= rowCount())
        return false;
    // Makes the row's item current. This relies on QTreeWidget::setCurrentItem also selecting it,
    // as it does under the usual selection modes.
    shown->setCurrentItem(shown->topLevelItem(row));
    return true;
}

} // namespace vastrel::views
