/*
 * Presents a DirectoryTree to Qt views as a one-column item model while the walk is still filling
 * it. The tree calls nodeAdded() and nodeMarked() as its observer. nodeAdded() only queues the
 * child list that gained rows and records directories to open. publish() later announces the new
 * rows with one insert per list and asks the view to expand. Row counts come from each list's
 * published count, not the tree's, so views see a row only after publish() has announced it. Every
 * index carries its node id as internal id, and texts, icons, tooltips and paths are derived from
 * the tree when asked.
 */
#include "views/model/DirectoryTreeModel.h"

#include "analysis/ClusterArithmetic.h"
#include "support/DisplayName.h"

#include <algorithm>
#include <utility>

namespace vastrel::views {

using analysis::NoNode;
using analysis::NotEntered;

namespace {

// Keys into the icon hash given to the constructor; pictureKey() and selectedPictureKey() hand
// these same strings out.
const QString RootPicture = QStringLiteral("Hard Disk");
const QString DirectoryPicture = QStringLiteral("Directory");
const QString OpenPicture = QStringLiteral("DirOpen");
const QString FilePicture = QStringLiteral("File");
const QString DeniedPicture = QStringLiteral("DirDenied");

} // namespace

DirectoryTreeModel::DirectoryTreeModel(support::NumberFormat format, QHash<QString, QIcon> icons,
                                       QObject *parent)
    : QAbstractItemModel(parent), m_format(std::move(format)), m_icons(std::move(icons))
{
    // Makes the tree report additions and marks to this model; the destructor undoes it so the
    // tree keeps no pointer to a model being torn down.
    m_tree.setObserver(this);
    rebuildIcons();
}

DirectoryTreeModel::~DirectoryTreeModel()
{
    m_tree.setObserver(nullptr);
}

void DirectoryTreeModel::rebuildIcons()
{
    // A tree view has one picture per item; the delegate paints the icon's
    // Selected mode for a selected item, so "DirOpen" becomes that mode.
    const QIcon closed = m_icons.value(DirectoryPicture);
    const QIcon open = m_icons.value(OpenPicture);
    // Without both pictures, the closed directory picture is used alone; it is a null icon when
    // that picture is missing too.
    if (open.isNull() || closed.isNull()) {
        m_directoryIcon = closed;
        return;
    }
    QList<QSize> sizes = closed.availableSizes();
    // A scalable icon may list no fixed sizes, so 16 and 32 pixel renderings are made from both
    // pictures instead.
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(32, 32)};
    QIcon combined;
    for (const QSize &size : sizes) {
        combined.addPixmap(closed.pixmap(size), QIcon::Normal);
        combined.addPixmap(open.pixmap(size), QIcon::Selected);
    }
    m_directoryIcon = combined;
}

void DirectoryTreeModel::clear()
{
    beginResetModel();
    m_tree.clear();
    m_shown.clear();
    // shrink_to_fit gives back the room a large earlier run left behind; the tree's clear() does
    // the same for nodes and names.
    m_shown.shrink_to_fit();
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_expandDirs.clear();
    m_lastVisible = NoNode;
    endResetModel();
}

DirectoryTreeModel::NodeId DirectoryTreeModel::addRoot(const QString &rootPath)
{
    const QByteArray bytes = rootPath.toUtf8();
    const NodeId root = m_tree.addRoot(std::string_view(bytes.constData(), bytes.size()));
    // Published at once, so the root row appears without waiting for the next publish.
    publish();
    return root;
}

void DirectoryTreeModel::setClusterBytes(std::int64_t bytes)
{
    if (bytes == m_clusterBytes)
        return;
    // The comparison uses the value passed, but a negative size is kept as 0, which fileText()
    // treats as no cluster size and so shows no waste.
    m_clusterBytes = std::max<std::int64_t>(bytes, 0);
    if (m_tree.nodeCount() > 0) {
        // Every file text changes; views lay out and repaint what they show.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

void DirectoryTreeModel::nodeAdded(NodeId node, std::uint32_t dir)
{
    // The tree may have made new lists since the last call, and each needs its Shown record before
    // it is read below or by makeVisible().
    if (m_shown.size() < m_tree.directoryCount())
        m_shown.resize(m_tree.directoryCount());
    // Queued when it gains its first row since it was last published.
    if (m_tree.childCount(dir) == m_shown[dir].published + 1)
        m_pending.push_back(dir);
    if (m_autoExpand)
        makeVisible(node);
}

void DirectoryTreeModel::nodeMarked(NodeId node)
{
    if (const QModelIndex shown = indexOf(node); shown.isValid())
        emit dataChanged(shown, shown, {Qt::DecorationRole, Qt::ToolTipRole});
}

void DirectoryTreeModel::makeVisible(NodeId node)
{
    if (node == NoNode)
        return;
    const NodeId parent = m_tree.parentNode(node);
    if (parent != NoNode) {
        Shown &shown = m_shown[m_tree.directoryNumber(parent)];
        // The flag keeps each directory in the expand list only once between publishes, however
        // many of its children are added.
        if (!shown.expandRecorded) {
            shown.expandRecorded = true;
            m_expandDirs.push_back(parent);
        }
    }
    m_lastVisible = node;
}

void DirectoryTreeModel::publish()
{
    // A list is queued when it first gains a row after a publish, and the
    // row that holds it was queued in its parent before that, so the queue
    // order already puts parents before children.
    // Indexed and cleared in place, so the queue keeps its room between passes.
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        const std::uint32_t dir = m_pending[i];
        Shown &shown = m_shown[dir];
        const std::uint32_t count = m_tree.childCount(dir);
        if (count <= shown.published)
            continue;
        const NodeId holder = m_tree.directoryNode(dir);
        // rowsAboutToBeInserted covers published..count-1, so published 2 and count 5 announce
        // rows 2 to 4. The holder's own row must already be published for indexOf() to find it,
        // which the queue order ensures. Roots hang under the invalid index.
        beginInsertRows(holder == NoNode ? QModelIndex() : indexOf(holder),
                        static_cast<int>(shown.published), static_cast<int>(count - 1));
        // Raised between begin and end, so views asking during endInsertRows() see the new count.
        shown.published = count;
        endInsertRows();
    }
    m_pending.clear();

    // Nothing is sent when no node was made visible and no directory was recorded.
    if (m_lastVisible == NoNode && m_expandDirs.empty())
        return;
    // Only the directories recorded: the view opens whatever is closed above
    // them, which costs nothing where everything above is open already, so a
    // walk 20,000 folders deep does not send 20,000 folders at every publish.
    QModelIndexList dirs;
    dirs.reserve(static_cast<qsizetype>(m_expandDirs.size()));
    for (const NodeId recorded : m_expandDirs) {
        // Cleared so the directory can be recorded again after this publish.
        m_shown[m_tree.directoryNumber(recorded)].expandRecorded = false;
        dirs.append(indexOf(recorded));
    }
    m_expandDirs.clear();
    const QModelIndex last = indexOf(m_lastVisible);
    // Reset so the next publish sends a request only for nodes made visible after this one.
    m_lastVisible = NoNode;
    emit expandRequested(dirs, last);
}

std::size_t DirectoryTreeModel::memoryBytes() const
{
    // The model's own per-list records and queue are added to the tree's storage.
    return m_tree.memoryBytes() + m_shown.capacity() * sizeof(Shown) +
           m_pending.capacity() * sizeof(std::uint32_t);
}

QString DirectoryTreeModel::fileText(NodeId node) const
{
    const std::uint64_t size = m_tree.fileSize(node);
    double wasteKB = 0.0;
    if (m_clusterBytes > 0) {
        // Waste is worked out only when a cluster size is known; with 0, the figure stays 0.0.
        const auto bytes = analysis::unusedBytes(size, std::uint64_t(m_clusterBytes));
        // The float cast rounds the kilobytes to single precision before they are formatted.
        wasteKB = static_cast<float>(static_cast<double>(bytes) / 1024.0);
    }
    QString text = support::shownName(m_tree.nameBytes(node));
    text += QLatin1String("     (");
    // Sizes go out as kilobytes, so 1536 bytes is passed as 1.5. The text is the name, five
    // spaces, then size and waste inside parentheses.
    text += m_format.format(static_cast<double>(size) / 1024.0, u"0.0K / ");
    text += m_format.format(wasteKB, u"0.0K)");
    return text;
}

QString DirectoryTreeModel::text(NodeId node) const
{
    if (m_tree.kind(node) == NodeKind::File)
        return fileText(node);
    return support::shownName(m_tree.nameBytes(node)); // the root's "C:\" comes back as it is
}

QString DirectoryTreeModel::name(NodeId node) const
{
    // Uses displayName(), not shownName(), and gives a file its bare name without the size
    // figures.
    return support::displayName(m_tree.nameBytes(node));
}

QString DirectoryTreeModel::key(NodeId node) const
{
    // Ids are gathered from the node up to its root, then read back from the root down.
    std::vector<NodeId> chain;
    for (NodeId at = node; at != NoNode; at = m_tree.parentNode(at))
        chain.push_back(at);
    QString key;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        key += support::displayName(m_tree.nameBytes(*it));
        if (m_tree.kind(*it) == NodeKind::Directory)
            key += QLatin1Char('\\');
    }
    return key;
}

QString DirectoryTreeModel::fullPath(NodeId node) const
{
    std::vector<NodeId> chain;
    for (NodeId at = node; at != NoNode; at = m_tree.parentNode(at))
        chain.push_back(at);
    QString path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            path += QLatin1Char('\\');
        // Each level's shown text is used, so a file brings its size figures along; levels are
        // joined by backslashes.
        path += text(*it);
    }
    return path;
}

QString DirectoryTreeModel::directoryPath(NodeId node) const
{
    const NodeId parent = m_tree.parentNode(node);
    // Below a root, the path is the texts of the ancestors, root first, with each directory
    // followed by a backslash: a file in DOCS under "C:\" gives "C:\DOCS\".
    if (parent != NoNode) {
        std::vector<NodeId> chain;
        for (NodeId at = parent; at != NoNode; at = m_tree.parentNode(at))
            chain.push_back(at);
        QString path;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            path += text(*it);
            if (m_tree.kind(*it) == NodeKind::Directory)
                path += QLatin1Char('\\');
        }
        return path;
    }
    // A root has no holder, so its path is its own name with the trailing backslash cut: "C:\"
    // gives "C:".
    QString path = name(node);
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

QVariant DirectoryTreeModel::tag(NodeId node) const
{
    if (m_tree.kind(node) != NodeKind::File)
        return {};
    // Only files carry a tag, their byte size as quint64; roots and directories give an empty
    // variant.
    return QVariant::fromValue(static_cast<quint64>(m_tree.fileSize(node)));
}

QString DirectoryTreeModel::pictureKey(NodeId node) const
{
    return pictureKeyOf(node);
}

QString DirectoryTreeModel::pictureKeyOf(NodeId node) const
{
    switch (m_tree.kind(node)) {
    case NodeKind::Root:
        return RootPicture;
    case NodeKind::Directory: {
        // A directory that was counted but could not be listed (not a mount point).
        const auto reason = m_tree.notEnteredReason(node);
        // OtherDevice keeps the plain directory picture; every other reason for not entering gets
        // the denied one.
        return reason && *reason != NotEntered::OtherDevice ? DeniedPicture : DirectoryPicture;
    }
    case NodeKind::File:
        return FilePicture;
    }
    return {};
}

QString DirectoryTreeModel::selectedPictureKey(NodeId node) const
{
    // Only a plain directory has an open picture; a denied directory, a root or a file gets an
    // empty key.
    return m_tree.kind(node) == NodeKind::Directory && pictureKey(node) == DirectoryPicture
               ? OpenPicture
               : QString();
}

QIcon DirectoryTreeModel::icon(NodeId node) const
{
    const QString key = pictureKeyOf(node);
    if (key == DirectoryPicture)
        return m_directoryIcon; // with its open picture for the selected row
    if (key == DeniedPicture)
        return m_icons.value(DeniedPicture, m_icons.value(DirectoryPicture));
    // A key missing from the hash gives a null icon.
    return m_icons.value(key);
}

QString DirectoryTreeModel::toolTipFor(NotEntered why)
{
    switch (why) {
    case NotEntered::Denied:
        return tr("This folder could not be read: permission denied");
    case NotEntered::Vanished:
        return tr("This folder could not be read: it was removed during the analysis");
    case NotEntered::Failed:
        return tr("This folder could not be read: listing it failed");
    case NotEntered::OtherDevice:
        return tr("Another filesystem, a mount or a btrfs subvolume begins here; it was not "
                  "entered");
    case NotEntered::Unsearchable:
        return tr("This folder could not be read: its entries cannot be examined");
    case NotEntered::ContainsItself:
        return tr("This folder could not be read: it contains itself");
    }
    return {};
}

QModelIndex DirectoryTreeModel::indexOf(NodeId node) const
{
    // Unknown nodes and nodes not yet published give the invalid index, so signals and expand
    // requests name only rows the view has been told of.
    if (node >= m_tree.nodeCount())
        return {};
    const std::uint32_t row = m_tree.row(node);
    // A root's parent is NoNode, whose list number is 0, the list of roots.
    if (row >= published(m_tree.directoryNumber(m_tree.parentNode(node))))
        return {};
    return createIndex(static_cast<int>(row), 0, quintptr{node});
}

DirectoryTreeModel::NodeId DirectoryTreeModel::nodeOf(const QModelIndex &index) const
{
    // An index from another model could carry any id, so it counts as no node.
    if (!index.isValid() || index.model() != this)
        return NoNode;
    return static_cast<NodeId>(index.internalId());
}

QModelIndex DirectoryTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists, and only column-0 parents have children.
    if (row < 0 || column != 0 || parent.column() > 0)
        return {};
    std::uint32_t dir = 0;
    if (parent.isValid()) {
        const NodeId holder = nodeOf(parent);
        if (m_tree.kind(holder) == NodeKind::File)
            return {};
        dir = m_tree.directoryNumber(holder);
    }
    // Rows beyond the published count do not exist for views yet, even though the tree holds them.
    if (static_cast<std::uint32_t>(row) >= published(dir))
        return {};
    // The internal id is the child's node id, which nodeOf() reads back.
    return createIndex(row, 0, quintptr{m_tree.child(dir, static_cast<std::uint32_t>(row))});
}

QModelIndex DirectoryTreeModel::parent(const QModelIndex &child) const
{
    const NodeId node = nodeOf(child);
    if (node == NoNode)
        return {};
    const NodeId parent = m_tree.parentNode(node);
    if (parent == NoNode)
        return {};
    // The parent's row is its stored place in its own list, so no search is needed.
    return createIndex(static_cast<int>(m_tree.row(parent)), 0, quintptr{parent});
}

int DirectoryTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return static_cast<int>(published(0));
    const NodeId holder = nodeOf(parent);
    if (m_tree.kind(holder) == NodeKind::File)
        return 0;
    return static_cast<int>(published(m_tree.directoryNumber(holder)));
}

int DirectoryTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant DirectoryTreeModel::data(const QModelIndex &index, int role) const
{
    const NodeId node = nodeOf(index);
    if (node == NoNode)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(node);
    case Qt::DecorationRole:
        return icon(node);
    case Qt::ToolTipRole:
        if (const auto reason = m_tree.notEnteredReason(node))
            return toolTipFor(*reason);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags DirectoryTreeModel::flags(const QModelIndex &index) const
{
    const NodeId node = nodeOf(index);
    if (node == NoNode)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_tree.kind(node) == NodeKind::File)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

} // namespace vastrel::views
