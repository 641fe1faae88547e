#pragma once

#include "analysis/ScanSink.h"

#include <QTreeView>

namespace vastrel::views {

class DirectoryTreeModel;

// The window's directory tree (treeFiles): a tree view without a header that
// draws connecting lines and plus/minus buttons down to the root, keeps the
// selection visible without focus, allows no editing, never sorts and uses the
// narrowest indentation that still holds a button. It follows the model's
// expand requests (make-visible) and reports double-clicks.
class DirectoryTreeView : public QTreeView {
    Q_OBJECT

public:
    // Indentation per level in pixels: room for a button and its lines.
    static constexpr int Indentation = 12;

    explicit DirectoryTreeView(QWidget *parent = nullptr);

    // Shows `model` (not owned; nullptr detaches) and follows its expand requests.
    void setTreeModel(DirectoryTreeModel *model);
    DirectoryTreeModel *treeModel() const { return m_model; }

    // The selected node, or NoNode when nothing is selected or there is no model.
    analysis::NodeId selectedNode() const;

signals:
    // A double-click anywhere in the tree, on a node or not (the File Info
    // window reads the selected node).
    void treeDoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;

private:
    // Expands `dirs` in order, then scrolls `last` into view.
    void expandAndShow(const QModelIndexList &dirs, const QModelIndex &last);

    DirectoryTreeModel *m_model = nullptr;
    QMetaObject::Connection m_expandConnection;
};

} // namespace vastrel::views
