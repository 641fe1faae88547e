/*
 * Fills the File Info window from one node of the directory tree and shows it. Each field is
 * computed in its own guarded step. A failing step shows a box titled with the handler's name and
 * leaves its field empty or zero, while the later fields are still filled.
 */
#include "views/FileInfo.h"

#include "analysis/ClusterModel.h"
#include "platform/ErrorHandler.h"
#include "support/DisplayName.h"
#include "support/Failure.h"
#include "views/frmInfo.h"
#include "views/model/DirectoryTreeModel.h"

#include <algorithm>

namespace vastrel::views {

namespace {
QString bytes(support::UInt128 value)
{
    return QString::fromStdString(support::decimalDigits(value)) + QStringLiteral(" bytes");
}
} // namespace

void treeFiles_DblClick(const DirectoryTreeModel &model, const QModelIndex &selected,
                        std::int64_t clusterBytes, frmInfo &window, platform::Dialogs &dialogs)
{
    platform::ErrorHandler handler(dialogs, QStringLiteral("treeFiles_DblClick"));
    // An empty tree shows nothing, not even the window.
    if (model.nodeCount() == 0)
        return;

    const analysis::NodeId node = model.nodeOf(selected);
    const auto requireNode = [node] {
        if (node == analysis::NoNode)
            throw support::Failure("No node of the tree is selected.");
    };

    QString name;
    handler.step([&] {
        requireNode();
        // The root's name is shown as stored; every other name goes through shownName.
        name = model.kind(node) == NodeKind::Root ? model.name(node)
                                                  : support::shownName(model.name(node));
    });
    window.txtName()->setText(name);

    handler.step([&] {
        requireNode();
        window.txtPath()->setText(model.directoryPath(node));
    });

    std::uint64_t size = 0;
    handler.step([&] {
        requireNode();
        const QVariant tag = model.tag(node);
        // A node without a tag counts as 0 bytes.
        size = tag.isValid() ? tag.toULongLong() : 0;
    });
    window.txtSize()->setText(bytes(size));

    // Sizes reach 2^64 − 1 bytes, so the bytes of their clusters can pass
    // 2^64: they are reckoned in 128 bits.
    std::uint64_t clusters = 0;
    // A negative cluster size is taken as 0.
    const auto cluster = std::uint64_t(std::max<std::int64_t>(clusterBytes, 0));
    const bool counted = handler.step([&] { clusters = analysis::clustersUsed(size, cluster); });
    // When the count fails, both boxes are cleared so that no figures from an earlier node stay in
    // them.
    if (counted) {
        const support::UInt128 used = support::UInt128{clusters} * cluster;
        window.txtUsed()->setText(QString::number(clusters) + QStringLiteral(" @ ") + bytes(used));
        window.txtWasted()->setText(bytes(used - size));
    } else {
        // Without a cluster size there is no count to show.
        window.txtUsed()->clear();
        window.txtWasted()->clear();
    }

    window.showOnTop();
}

} // namespace vastrel::views
