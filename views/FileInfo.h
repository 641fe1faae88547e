#pragma once

#include "platform/Dialogs.h"

#include <QModelIndex>
#include <cstdint>

namespace vastrel::views {

class DirectoryTreeModel;
class frmInfo;

// treeFiles_DblClick: fills the File Info window from the tree's selected
// node and shows it on top. Does nothing while the tree is empty. The name is
// the node's whole name and the path the directory that holds it ("C:\DOCS\",
// "C:" for the root); clusters and waste use `clusterBytes`, the exact cluster
// size of the drive selected now. A step that cannot be carried out (no node
// selected, a cluster size of 0) shows one box titled "treeFiles_DblClick" and
// the next step runs; the window is shown all the same.
void treeFiles_DblClick(const DirectoryTreeModel &model, const QModelIndex &selected,
                        std::int64_t clusterBytes, frmInfo &window, platform::Dialogs &dialogs);

} // namespace vastrel::views
