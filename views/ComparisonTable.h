#pragma once

#include "analysis/ClusterArithmetic.h"
#include "support/NumberFormat.h"
#include "views/ErrorHandler.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <array>
#include <cstdint>

namespace vastrel::views {

// Item data role of a list row or drive item that is drawn faded (bool, column 0).
inline constexpr int DimmedRole = Qt::UserRole + 1;
// Item data role of a row's or drive item's key (QString, column 0).
inline constexpr int KeyRole = Qt::UserRole + 2;

// How a view shows its selected item while the view does not have the focus.
enum class UnfocusedSelection {
    Kept,   // as plainly as with the focus, also while the window is inactive
    Hidden, // not at all: the item looks unselected until the view has the focus again
};

// Draws every item whose row carries DimmedRole = true faded: its picture in
// grey at half strength, so it sinks towards the background whether that is
// light or dark, and its text in the palette's disabled text colour. The item
// can still be selected. Its selection shows as `unfocused` says while the
// view has no focus. All colours come from the view's palette at the moment
// of painting.
class DimmedItemDelegate : public QStyledItemDelegate {
public:
    explicit DimmedItemDelegate(UnfocusedSelection unfocused, QObject *parent = nullptr)
        : QStyledItemDelegate(parent), m_unfocused(unfocused)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    // The faded form of `picture` at `size` logical pixels and `ratio` device
    // pixels per pixel, made once and kept.
    QIcon faded(const QIcon &picture, QSize size, qreal ratio) const;

    UnfocusedSelection m_unfocused;
    mutable QHash<QString, QIcon> m_faded;
};

// The figures one fill of the table shows for one drive.
struct TableFigures {
    std::int64_t totalMB = 0; // the drive's capacity in MB (Equivalent Drives)
    int clusterKB = 0;        // the drive's own cluster size in whole KB: that row is not dimmed
    std::array<support::UInt128, analysis::ClusterSizes::count> unused{}; // candidates 1 to 6
    // Space used of this same drive, exact, in bytes; 0 leaves "% of Used" empty.
    support::UInt128 usedBytes = 0;
};

// listInfo: the cluster-size comparison table. Four columns ("Cluster Size",
// "Equivalent Drives", "Unused Space", "% of Used") and one row per candidate
// cluster size, keyed "02 KB" to "64 KB". Every operation finds its row by key
// anew, so a missing row fails each statement on it (support::Failure) under
// the caller's error handler, and the others still run. The selected row shows
// only while the table has the focus. A row is dimmed or not as a whole, and
// says to screen readers whether it is the drive's own cluster size; each
// cell's accessible name begins with its column's caption. Screen readers
// see a table with a header above each column (ComparisonTableAccessible). Ctrl+C,
// or "Copy" in its context menu, copies the whole table as shown.
class ComparisonTable : public QTreeWidget {
    Q_OBJECT
public:
    // Column keys, in column order.
    static constexpr std::array<const char *, 4> columnKeys{"ClusterSize", "NumDrives",
                                                            "UnusedSpace", "%ofTotal"};

    explicit ComparisonTable(const support::NumberFormat &format, QWidget *parent = nullptr);

    // The row key of candidate i (1 to 6): its size in KB formatted "00 KB".
    QString rowKey(int candidate) const;
    // Appends the row of candidate i with its key as text, `picture`, empty cells, not dimmed.
    void appendRow(int candidate, const QIcon &picture);
    // The row with `key`. Throws support::Failure when no row has it.
    QTreeWidgetItem *row(const QString &key) const;
    // Whether the row with `key` is drawn faded. Throws when no row has it.
    bool isDimmed(const QString &key) const;

    // The first line of a copy: the drive the figures belong to, by its
    // letter and label as the drive list shows them.
    void setCopyHeading(const QString &heading) { m_copyHeading = heading; }
    // The table as shown, as text: the heading, the captions, then the rows
    // in their order, one line each, cells separated by tabs.
    QString copyText() const;
    // Puts copyText() on the clipboard.
    void copy() const;

    // The fill after a fixed disk is selected: the three value cells of every
    // row and its dimmed state (dimmed unless its size is the drive's own).
    void fillAfterSelection(const TableFigures &figures, ErrorHandler &handler);
    // The marking for a drive that is not a fixed disk: "n/a" in all value
    // cells, every row dimmed.
    void markNotApplicable(ErrorHandler &handler);
    // The clearing at the start of a run: every value cell empty; dimming kept.
    void clearValues(ErrorHandler &handler);
    // The fill at the end of a run: the value cells as after a selection, but
    // an empty "% of Used" stays untouched when usedBytes is 0 and the dimming is kept.
    void fillAtRunEnd(const TableFigures &figures, ErrorHandler &handler);

    // A click on the 1-based column header `column`: the same column reverses
    // the direction, another column becomes the sort column in the current
    // direction; either way the rows are then sorted by the column's texts.
    // Throws support::Failure for a column out of range.
    void columnClick(int column);

    // 0-based column the rows are (or will be) sorted by.
    int sortKey() const { return m_sortKey; }
    // Ascending or descending.
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Whether the rows stand sorted (false until the first header click).
    bool isSorted() const { return m_sorted; }

signals:
    // A column header was clicked, or its sort chosen from the context menu;
    // `column` is its 1-based number.
    void headerClicked(int column);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void fitColumns();
    void setCell(ErrorHandler &handler, const QString &key, int column, const QString &text);
    void fillValues(const TableFigures &figures, bool clearShareWhenNoUse, ErrorHandler &handler);
    // Writes `text` into the three value cells of every row, dimming each row
    // when `dimRows`, then re-sorts.
    void setValueCells(const QString &text, bool dimRows, ErrorHandler &handler);
    void resort();
    // Dims or undims every cell of `row` together.
    void setRowDimmed(QTreeWidgetItem *row, bool dimmed);
    // Gives a cell the name a screen reader reads: its column's caption, its
    // text, and in the first column whether the row is the drive's own size.
    void nameCell(QTreeWidgetItem *row, int column);

    const support::NumberFormat &m_format;
    int m_sortKey = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_sorted = false;
    QString m_copyHeading;
};

} // namespace vastrel::views
