#pragma once

#include "analysis/ScanSink.h"
#include "views/RowWidths.h"
#include "views/TypeAhead.h"
#include "views/model/ShownRows.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <vector>

namespace vastrel::views {

class DirectoryTreeModel;

// The window's directory tree (treeFiles): a one-column tree view without a
// header that draws connecting lines and plus/minus buttons down to the root,
// keeps the selection visible without focus, allows no editing, never sorts
// and uses the narrowest indentation that still holds a button. It follows
// the model's expand requests (make-visible) and reports double-clicks, and
// Return or Enter on a node, as one request to show the node's File Info.
//
// Built to follow a walk of millions of nodes with every directory open, so
// it keeps its own list of shown rows (ShownRows) and changes it only where
// rows arrive, open or close, and it keeps the expanded state as one bit per
// node. Every call of the item view answers from that list: indexAt(),
// visualRect(), indexAbove()/indexBelow(), the cursor moves, the type-ahead
// and the accessible interface (DirectoryTreeAccessible, which the program
// installs once with installTreeAccessibility()). Rows have one height and
// are drawn left to right at any depth; the view scrolls by rows, and sideways
// by pixels as far as its widest shown row.
//
// Its work is split by concern: the model, the expanded state and the shown
// rows here; the rows' geometry and scrolling, the keys and the mouse, and the
// painting each in a source file of their own.
class DirectoryTreeView : public QAbstractItemView {
    Q_OBJECT

public:
    using NodeId = analysis::NodeId;

    // Indentation per level in pixels: room for a button and its lines.
    static constexpr int Indentation = 12;
    // Shortest time between two repaints for changed or scrolled rows
    // (25 a second); other repaints come as Qt asks for them.
    static constexpr int RepaintEveryMs = 40;
    // Longest time one pass of the event loop spends measuring new rows for
    // the sideways scroll range; rows left over are measured in later passes.
    static constexpr int MeasureBudgetMs = 4;

    explicit DirectoryTreeView(QWidget *parent = nullptr);

    // Shows `model` (not owned; nullptr detaches) and follows its expand requests.
    void setTreeModel(DirectoryTreeModel *model);
    DirectoryTreeModel *treeModel() const { return m_model; }
    // Same as setTreeModel() for a DirectoryTreeModel; any other model is
    // refused and leaves the view without a model.
    void setModel(QAbstractItemModel *model) override;

    // Whether the directory at `index` shows its rows. Only roots and
    // directories of the model open; an index of another model, or an
    // invalid one, is never expanded. expand() and collapse() (and
    // setExpanded()) emit expanded() / collapsed() when the state changes.
    bool isExpanded(const QModelIndex &index) const;
    void setExpanded(const QModelIndex &index, bool expanded);
    // Indentation, as item views name it.
    int indentation() const { return Indentation; }

    // The selected node, or NoNode when nothing is selected or there is no model.
    NodeId selectedNode() const;

    // Number of rows shown: the top-level nodes and every node whose
    // ancestors are all expanded.
    int shownRowCount() const;
    // The node shown in `row` (0-based), or NoNode outside the rows.
    NodeId nodeAtRow(int row) const;
    // The row that shows `node`, or -1 when it is not shown.
    int rowOfNode(NodeId node) const;
    // Number of ancestors of a shown node (0 for the root).
    int depthOfNode(NodeId node) const;
    // Grows by one whenever the model's nodes are all replaced (a reset, or
    // another model), so that what names a node by its id can tell it is stale.
    std::uint64_t modelGeneration() const { return m_generation; }
    // Width in pixels of the widest shown row measured so far, from the
    // view's left edge to the end of its text.
    int widestRow() const { return m_widths.widest(); }
    // True while rows listed are still to be measured (a pass of the event
    // loop measures for a few milliseconds, then hands the rest to the next).
    bool measuringRows() const { return m_rangeDue; }

    // The index shown just above / below `index`; invalid at either end or
    // for an index that is not shown.
    QModelIndex indexAbove(const QModelIndex &index) const;
    QModelIndex indexBelow(const QModelIndex &index) const;

    // QAbstractItemView, over the view's own rows.
    QModelIndex indexAt(const QPoint &point) const override;
    // The node's text area (right of its button), at least to the viewport's
    // right edge; invalid when not shown.
    QRect visualRect(const QModelIndex &index) const override;
    // Expands the ancestors of `index`, then scrolls only when its row is
    // not already in full view (for EnsureVisible), and sideways so that the
    // start of its text is in view.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // Type-ahead: makes current the next shown node, from the current one on
    // and round, whose name starts with the letters typed in quick
    // succession (the same letter again moves on to the next such node).
    // Case is ignored.
    void keyboardSearch(const QString &search) override;
    // The clock that tells whether letters come in quick succession: the
    // system's monotonic clock unless a test sets its own.
    void setTypeAheadClock(TypeAhead::Clock clock) { m_typeAhead.setClock(std::move(clock)); }
    void reset() override;
    // Rebuilds the shown rows from the model and the expanded state.
    void doItemsLayout() override;

public slots:
    void expand(const QModelIndex &index);
    void collapse(const QModelIndex &index);
    // Expands every root and directory that holds rows so far; expands
    // those at most `depth` levels below the top (0: the roots only) and
    // collapses the others; collapses every one. The rows are listed again
    // once, with no expanded() or collapsed() for each directory.
    void expandAll();
    void expandToDepth(int depth);
    void collapseAll();

signals:
    // The directory at `index` was opened / closed.
    void expanded(const QModelIndex &index);
    void collapsed(const QModelIndex &index);
    // A double-click anywhere in the tree, on a node or not, or Return or
    // Enter (the File Info window reads the selected node).
    void treeDoubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // No row is hidden: the shown rows are the model's open branches.
    bool isIndexHidden(const QModelIndex &index) const override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    // Repaint the rows and tell a screen reader which row has the cursor and
    // which is selected.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    // Expands `dirs` and whatever is closed above them, then scrolls `last` into view.
    void expandAndShow(const QModelIndexList &dirs, const QModelIndex &last);
    // Expands every closed directory from the top down to `dir` itself.
    void openDownTo(const QModelIndex &dir);
    // Expands `dir` and every directory below it, without recursion.
    void expandBranch(const QModelIndex &dir);
    // Sets the expanded state of a root or directory node without a signal;
    // true when it changed.
    bool setOpen(NodeId node, bool open);
    // Lists the rows again after the expanded state of many nodes changed.
    void expandedStateChanged();
    // Lists the rows of a directory that was just expanded / collapsed.
    void showRowsBelow(const QModelIndex &dir);
    void hideRowsBelow(const QModelIndex &dir);

    // Runs a pending rebuild of the rows; true when one ran (it already
    // shows the model as it is now, so a change in progress needs no more).
    bool layoutIfPending();
    // After the rows changed (`matched`: the list still matches the model,
    // else it is listed again): repaints, and sets the scroll range once the
    // change is over (a walk changes the rows many times per pass of the
    // event loop); syncScrollRange() sets it now if that is still due.
    void rowsUpdated(bool matched);
    void syncScrollRange();
    // Row of a shown node, or -1.
    int rowOf(NodeId node) const;
    // Left edge of a node's text at `depth`, from the left of the rows (not
    // scrolled): one indentation per level, plus the top level's buttons.
    int textLeft(int depth) const;
    // Whole rows that fit in the viewport (at least 1).
    int pageRows() const;
    // Height of every row, measured on the first row (0 while there is none).
    int lineHeight() const;
    // Row at viewport height `y`, or -1 below the last row.
    int rowAtY(int y) const;
    // Sets the scroll ranges to the rows shown and the widest of them.
    void updateScrollRange();
    // Width of the row of shown `node`: its text's left edge plus its picture
    // and text as the delegate draws them. Kept per node once measured.
    int rowWidth(NodeId node) const;
    // Repaints the rows after they changed or scrolled: at once when the
    // last repaint is RepaintEveryMs old, else when it will be. A walk that
    // the view follows changes them at every pass of the event loop, and a
    // repaint costs more than the pass's other work.
    void repaintSoon();
    // The node whose plus/minus button is at `point`, as an index.
    QModelIndex buttonAt(const QPoint &point) const;
    // Tells screen readers that the row of `dir` opened or closed, when it
    // is the row with the cursor of the focused tree.
    void reportExpandedChange(const QModelIndex &dir);
    // Reports `event` for the row of `index` to screen readers.
    void reportRow(const QModelIndex &index, int event);

    DirectoryTreeModel *m_model = nullptr;
    QList<QMetaObject::Connection> m_modelConnections;
    ShownRows m_rows{[this](const QModelIndex &dir) { return isExpanded(dir); }};
    std::vector<bool> m_open;           // per node: expanded
    mutable int m_rowHeight = 0;        // 0 until measured on a row
    std::uint64_t m_layouts = 0;        // rebuilds so far
    std::uint64_t m_generation = 0;     // see modelGeneration()
    bool m_rangeDue = false;            // rows changed since the scroll range was set
    bool m_buttonPressed = false;       // the mouse went down on a plus/minus button
    QPersistentModelIndex m_pressed;    // the row it went down on otherwise
    QPersistentModelIndex m_scrolledTo; // the node scrollTo() last brought into view
    QElapsedTimer m_lastPaint;          // since the last paint of the rows
    QTimer m_repaint;                   // a repaint that repaintSoon() put off
    mutable RowWidths m_widths;         // the rows' widths, for the sideways scroll range
    mutable int m_textRoom = -1;        // a row's width beside its text; -1 until measured
    TypeAhead m_typeAhead;
};

} // namespace vastrel::views
