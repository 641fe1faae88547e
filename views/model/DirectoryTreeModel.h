#pragma once

#include "analysis/ScanSink.h"
#include "support/NumberFormat.h"
#include "views/model/ChunkedStorage.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace vastrel::views {

// What a node of the directory tree stands for.
enum class NodeKind {
    Root,      // the drive's top directory
    Directory, // a directory met by the walk
    File,      // any other entry
};

// The directory tree of one run, as the walk builds it, for a QTreeView.
//
// Built for millions of nodes: nodes are small plain records in chunked
// storage, names stay raw bytes in a shared pool, and every text is formatted
// only when a view asks for it. A node's NodeId is its model index's internal
// id, and a node knows its row, so parent() costs O(1).
//
// Nodes added by the walk are not shown at once: rowCount() reports published
// rows only, and publish() hands the new rows to the views in one insertion
// per directory. The event pump calls publish() before it lets events run, and
// the run calls it once more when the walk ends.
//
// Pictures are QIcons by key, supplied by the window: "Hard Disk" (root),
// "Directory" with "DirOpen" while selected, "File", and "DirDenied" for a
// directory that could not be read ("Directory" when the window has none).
class DirectoryTreeModel : public QAbstractItemModel, public analysis::ScanSink {
    Q_OBJECT

public:
    using NodeId = analysis::NodeId;

    // `format` formats the size and waste figures of file texts; `icons` maps
    // picture keys to icons (missing keys show no picture).
    explicit DirectoryTreeModel(support::NumberFormat format = support::NumberFormat(),
                                QHash<QString, QIcon> icons = {}, QObject *parent = nullptr);
    ~DirectoryTreeModel() override;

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

    // Every node held, published or not (the root included).
    std::uint32_t nodeCount() const { return m_nodes.size(); }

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
    // The name's raw bytes as the walk read them; the root path in UTF-8.
    std::string_view nameBytes(NodeId node) const;
    // The directory that holds the node as shown, ending in "\" ("C:\DOCS\"),
    // each name in it as text() shows it; for the root, the root path
    // without its final "\" ("C:").
    QString directoryPath(NodeId node) const;
    // The file size in bytes (quint64) for a file node; an empty QVariant otherwise.
    QVariant tag(NodeId node) const;
    NodeKind kind(NodeId node) const;
    // The node holding `node`, or NoNode for a root.
    NodeId parentNode(NodeId node) const;
    // Why the walk did not enter this directory, or nothing.
    std::optional<analysis::NotEntered> notEnteredReason(NodeId node) const;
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

    // Bytes held by the tree's storage (nodes, names, child lists), for
    // measuring the cost of a node.
    std::size_t memoryBytes() const;

    // Opens the node's ancestors and scrolls it into view: recorded (once per
    // directory) and carried out at the next publish().
    void makeVisible(NodeId node);
    // "Automatically Expand Disk Tree": while on, every node the walk adds is
    // made visible as it is added; turned on during a walk, it shows the nodes
    // added from then on. Off until set.
    void setAutoExpand(bool on) { m_autoExpand = on; }
    bool autoExpand() const { return m_autoExpand; }

    // ScanSink: the walk's steps. Additions throw support::Failure for a
    // parent that is not a directory of this tree or when the tree is full;
    // a node that was added is made visible when auto-expand is on.
    NodeId addDirectory(NodeId parent, std::string_view name) override;
    NodeId addFile(NodeId parent, std::string_view name, std::uint64_t size) override;
    // Marks the directory node (ignored for NoNode): own picture and tooltip.
    void notEntered(NodeId node, analysis::NotEntered why) override;
    // Marks a directory whose entries could not all be read as notEntered()
    // does for one that could not be listed.
    void failed(const analysis::WalkFailure &failure) override;
    // Trims the directory's child list to its size.
    void directoryDone(NodeId node) override;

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
    // 24 bytes: no pointers, no strings.
    struct Node {
        NodeId parent;         // NoNode for a root
        std::uint32_t row;     // position among the parent's children
        std::uint64_t payload; // file: size in bytes; root, directory: its Dir
        std::uint64_t name : 48;
        std::uint64_t kind : 2;
        std::uint64_t flags : 14;
    };
    // Children of a directory, and how many of them the views know.
    struct Dir {
        std::vector<NodeId> children;
        std::uint32_t published = 0;
        NodeId node = analysis::NoNode; // NoNode for the list of roots
    };

    NodeId addNode(NodeId parent, NodeKind kind, std::string_view name, std::uint64_t payload);
    std::uint32_t dirOf(NodeId node) const;
    const Node &node(NodeId id) const;
    QString fileText(const Node &node) const;
    // The picture key of a node: one place decides it for keys and icons alike.
    static QString pictureKeyOf(const Node &node);
    QIcon icon(const Node &node) const;
    void rebuildIcons();

    support::NumberFormat m_format;
    QHash<QString, QIcon> m_icons;
    QIcon m_directoryIcon; // "Directory" with "DirOpen" as its selected picture
    std::int64_t m_clusterBytes = 0;
    bool m_autoExpand = false;

    ChunkedVector<Node, 16> m_nodes;
    NamePool m_names;
    std::deque<Dir> m_dirs;               // m_dirs[0]: the top level
    std::vector<std::uint32_t> m_pending; // dirs with unpublished rows, first-touched first
    std::vector<NodeId> m_expandDirs;     // directories recorded by makeVisible
    NodeId m_lastVisible = analysis::NoNode;
};

} // namespace vastrel::views
