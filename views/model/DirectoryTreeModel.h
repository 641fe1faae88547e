#pragma once

#include "support/NumberFormat.h"
#include "views/model/DirectoryTree.h"
#include "views/model/DirectoryTreeObserver.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vastrel::views {

// Presents the DirectoryTree of one run to a tree view: one column of texts,
// pictures and tooltips, all formatted only when a view asks for them. A
// node's NodeId is its model index's internal id, so parent() costs O(1).
//
// The model owns its tree, which the walk fills (see tree()). Nodes added by
// the walk are not shown at once: rowCount() reports published rows only,
// and publish() hands the new rows to the views in one insertion per
// directory. The event pump calls publish() before it lets events run, and
// the run calls it once more when the walk ends.
//
// Pictures are QIcons by key, supplied by the window: "Hard Disk" (root),
// "Directory" with "DirOpen" while selected, "File", and "DirDenied" for a
// directory that could not be read ("Directory" when the window has none).
class DirectoryTreeModel : public QAbstractItemModel, private DirectoryTreeObserver {
    Q_OBJECT

public:
    using NodeId = analysis::NodeId;

    // `format` formats the size and waste figures of file texts; `icons` maps
    // picture keys to icons (missing keys show no picture).
    explicit DirectoryTreeModel(support::NumberFormat format = support::NumberFormat(),
                                QHash<QString, QIcon> icons = {}, QObject *parent = nullptr);
    ~DirectoryTreeModel() override;

    // The nodes shown: the walk's sink. Add nodes through it; they are shown
    // at the next publish().
    DirectoryTree &tree() { return m_tree; }
    const DirectoryTree &tree() const { return m_tree; }

    // Removes every node, published or not, and forgets pending make-visible
    // requests. The cluster size stays until set again.
    void clear();
    // Adds a top-level root node whose key and text are `rootPath` (a drive
    // root such as "C:\") and publishes it with everything pending.
    NodeId addRoot(const QString &rootPath);
    // The exact cluster size in bytes that file texts compute their waste
    // with: the cluster size of the drive the run walks, set when the run
    // starts. It belongs to the tree, so selecting another drive later does
    // not change the texts. With 0 (unknown geometry) the waste shows 0.0K.
    void setClusterBytes(std::int64_t bytes);
    std::int64_t clusterBytes() const { return m_clusterBytes; }

    // The node's text: the root path for the root, the name for a directory,
    // and for a file its name, five blanks and "(size K / waste K)". Names are
    // shown as support::shownName() shows them: isolated from the figures
    // where they could reorder them, control characters made visible.
    QString text(NodeId node) const;
    // The node's key: the root path; parent's key & name & "\" for a
    // directory; parent's key & name for a file. Directory keys end in "\",
    // file keys do not. (A name holding "\" can make two keys alike: nothing
    // looks a node up by its key.)
    QString key(NodeId node) const;
    // Texts of the root, of every node on the way down and of the node joined
    // by "\" (so "C:\\DOCS\REPORT.TXT     (4.9K / 1.1K)").
    QString fullPath(NodeId node) const;
    // The whole name as shown (blanks included, no figures); the root path
    // for the root.
    QString name(NodeId node) const;
    // The directory that holds the node as shown, ending in "\" ("C:\DOCS\"),
    // each name in it as text() shows it; for the root, the root path
    // without its final "\" ("C:").
    QString directoryPath(NodeId node) const;
    // The file size in bytes (quint64) for a file node; an empty QVariant otherwise.
    QVariant tag(NodeId node) const;
    // Picture key of the node, and the key of its picture while selected
    // (empty when it has none).
    QString pictureKey(NodeId node) const;
    QString selectedPictureKey(NodeId node) const;

    // The model index of a published node; invalid for NoNode or a node that
    // is not published yet.
    QModelIndex indexOf(NodeId node) const;
    // The node of an index of this model, or NoNode for an invalid index.
    NodeId nodeOf(const QModelIndex &index) const;

    // Sends every pending row to the views: one rowsInserted per directory
    // that gained rows, parents before children; then, when make-visible was
    // asked for since the last call, emits expandRequested once.
    void publish();
    // True while added nodes or make-visible requests wait for publish().
    bool hasPending() const { return !m_pending.empty() || m_lastVisible != analysis::NoNode; }

    // Bytes held by the tree and by what the model keeps of each directory,
    // for measuring the cost of a node.
    std::size_t memoryBytes() const;

    // Opens the node's ancestors and scrolls it into view: recorded (once per
    // directory) and carried out at the next publish().
    void makeVisible(NodeId node);
    // "Automatically Expand Disk Tree": while on, every node the walk adds is
    // made visible as it is added; turned on during a walk, it shows the nodes
    // added from then on. Off until set.
    void setAutoExpand(bool on) { m_autoExpand = on; }
    bool autoExpand() const { return m_autoExpand; }

    // QAbstractItemModel: one column, read-only.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: text(); DecorationRole: the picture; ToolTipRole: why a
    // directory was not entered.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // Asks the views to expand `dirs` (each once, in the order make-visible
    // first named them) with every directory above them, and then to scroll
    // `last` into view.
    void expandRequested(const QModelIndexList &dirs, const QModelIndex &last);

private:
    // DirectoryTreeObserver: queues new rows for publish(), makes them
    // visible under auto-expand, and repaints a shown mark.
    void nodeAdded(NodeId node, std::uint32_t dir) override;
    void nodeMarked(NodeId node) override;

    // Rows of child list `dir` that the views know.
    std::uint32_t published(std::uint32_t dir) const
    {
        return dir < m_shown.size() ? m_shown[dir].published : 0;
    }
    QString fileText(NodeId node) const;
    // The picture key of a node: one place decides it for keys and icons alike.
    QString pictureKeyOf(NodeId node) const;
    QIcon icon(NodeId node) const;
    static QString toolTipFor(analysis::NotEntered why);
    void rebuildIcons();

    // What the views know of a child list.
    struct Shown {
        std::uint32_t published = 0; // rows sent to the views
        bool expandRecorded = false; // recorded by makeVisible() since publish()
    };

    DirectoryTree m_tree;
    support::NumberFormat m_format;
    QHash<QString, QIcon> m_icons;
    QIcon m_directoryIcon; // "Directory" with "DirOpen" as its selected picture
    std::int64_t m_clusterBytes = 0;
    bool m_autoExpand = false;

    std::vector<Shown> m_shown;           // per child list of the tree
    std::vector<std::uint32_t> m_pending; // lists with unpublished rows, first-touched first
    std::vector<NodeId> m_expandDirs;     // directories recorded by makeVisible
    NodeId m_lastVisible = analysis::NoNode;
};

} // namespace vastrel::views
