#include "views/FileInfo.h"

#include "analysis/ClusterModel.h"
#include "platform/ErrorHandler.h"
#include "support/Failure.h"
#include "views/frmInfo.h"
#include "views/model/DirectoryTreeModel.h"

namespace vastrel::views {

namespace {
QString bytes(std::int64_t value)
{
    return QString::number(value) + QStringLiteral(" bytes");
}
} // namespace

void treeFiles_DblClick(const DirectoryTreeModel &model, const QModelIndex &selected,
                        std::int64_t clusterBytes, frmInfo &window, platform::Dialogs &dialogs)
{
    platform::ErrorHandler handler(dialogs, QStringLiteral("treeFiles_DblClick"));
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
        name = model.name(node);
    });
    window.txtName()->setText(name);

    handler.step([&] {
        requireNode();
        window.txtPath()->setText(model.directoryPath(node));
    });

    std::int64_t size = 0;
    handler.step([&] {
        requireNode();
        const QVariant tag = model.tag(node);
        size = tag.isValid() ? tag.toLongLong() : 0;
    });
    window.txtSize()->setText(bytes(size));

    std::int64_t clusters = 0;
    const bool counted =
        handler.step([&] { clusters = analysis::clustersUsed(size, clusterBytes); });
    if (counted) {
        const std::int64_t used = clusters * clusterBytes;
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
