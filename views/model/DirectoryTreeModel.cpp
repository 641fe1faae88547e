#include "views/model/DirectoryTreeModel.h"

#include "analysis/ClusterArithmetic.h"
#include "support/DisplayName.h"
#include "support/Failure.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace vastrel::views {

using analysis::NoNode;
using analysis::NotEntered;

namespace {

// Node flags: the reason a directory was not entered (0 = entered, else
// 1 + NotEntered), and the mark of a directory make-visible has recorded.
constexpr std::uint64_t ReasonMask = 0x7;
constexpr std::uint64_t ExpandRecorded = 0x8;

const QString RootPicture = QStringLiteral("Hard Disk");
const QString DirectoryPicture = QStringLiteral("Directory");
const QString OpenPicture = QStringLiteral("DirOpen");
const QString FilePicture = QStringLiteral("File");
const QString DeniedPicture = QStringLiteral("DirDenied");

std::optional<NotEntered> reasonOf(std::uint64_t flags)
{
    const auto reason = flags & ReasonMask;
    if (reason == 0)
        return std::nullopt;
    return static_cast<NotEntered>(reason - 1);
}

// A directory that was counted but could not be listed (not a mount point).
bool unreadable(std::uint64_t flags)
{
    const auto reason = reasonOf(flags);
    return reason && *reason != NotEntered::OtherDevice;
}

QString toolTipFor(NotEntered why)
{
    switch (why) {
    case NotEntered::Denied:
        return QStringLiteral("This folder could not be read: permission denied");
    case NotEntered::Vanished:
        return QStringLiteral("This folder could not be read: it was removed during the analysis");
    case NotEntered::Failed:
        return QStringLiteral("This folder could not be read: listing it failed");
    case NotEntered::OtherDevice:
        return QStringLiteral(
            "Another filesystem, a mount or a btrfs subvolume begins here; it was not entered");
    case NotEntered::Unsearchable:
        return QStringLiteral("This folder could not be read: its entries cannot be examined");
    case NotEntered::ContainsItself:
        return QStringLiteral("This folder could not be read: it contains itself");
    }
    return {};
}

} // namespace

DirectoryTreeModel::DirectoryTreeModel(support::NumberFormat format, QHash<QString, QIcon> icons,
                                       QObject *parent)
    : QAbstractItemModel(parent), m_format(std::move(format)), m_icons(std::move(icons))
{
    m_dirs.emplace_back();
    rebuildIcons();
}

DirectoryTreeModel::~DirectoryTreeModel() = default;

void DirectoryTreeModel::rebuildIcons()
{
    // A tree view has one picture per item; the delegate paints the icon's
    // Selected mode for a selected item, so "DirOpen" becomes that mode.
    const QIcon closed = m_icons.value(DirectoryPicture);
    const QIcon open = m_icons.value(OpenPicture);
    if (open.isNull() || closed.isNull()) {
        m_directoryIcon = closed;
        return;
    }
    QList<QSize> sizes = closed.availableSizes();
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
    m_nodes.clear();
    m_names.clear();
    m_dirs.clear();
    m_dirs.emplace_back();
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_expandDirs.clear();
    m_lastVisible = NoNode;
    endResetModel();
}

DirectoryTreeModel::NodeId DirectoryTreeModel::addRoot(const QString &rootPath)
{
    const QByteArray bytes = rootPath.toUtf8();
    const NodeId root =
        addNode(NoNode, NodeKind::Root, std::string_view(bytes.constData(), bytes.size()), 0);
    publish();
    return root;
}

void DirectoryTreeModel::setClusterBytes(std::int64_t bytes)
{
    if (bytes == m_clusterBytes)
        return;
    m_clusterBytes = std::max<std::int64_t>(bytes, 0);
    if (m_nodes.size() > 0) {
        // Every file text changes; views lay out and repaint what they show.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

const DirectoryTreeModel::Node &DirectoryTreeModel::node(NodeId id) const
{
    if (id >= m_nodes.size())
        throw support::Failure("The directory tree has no node " + std::to_string(id));
    return m_nodes[id];
}

std::uint32_t DirectoryTreeModel::dirOf(NodeId id) const
{
    const Node &n = node(id);
    if (static_cast<NodeKind>(n.kind) == NodeKind::File)
        throw support::Failure("The tree node " + std::to_string(id) + " is not a directory");
    return static_cast<std::uint32_t>(n.payload);
}

DirectoryTreeModel::NodeId DirectoryTreeModel::addNode(NodeId parent, NodeKind kind,
                                                       std::string_view name, std::uint64_t payload)
{
    const std::uint32_t dirIndex = parent == NoNode ? 0 : dirOf(parent);
    if (m_nodes.size() >= NoNode - 1 ||
        (kind != NodeKind::File && m_dirs.size() >= std::size_t{UINT32_MAX}))
        throw support::Failure("The directory tree cannot hold more nodes");
    Dir &dir = m_dirs[dirIndex];
    if (dir.children.size() >= std::size_t{INT_MAX})
        throw support::Failure("The directory has too many entries to show");

    const NodeId id = m_nodes.size();
    if (kind != NodeKind::File) {
        payload = m_dirs.size();
        m_dirs.emplace_back().node = id; // deque: `dir` stays valid
    }
    Node n;
    n.parent = parent;
    n.row = static_cast<std::uint32_t>(dir.children.size());
    n.payload = payload;
    n.name = m_names.add(name);
    n.kind = static_cast<std::uint64_t>(kind);
    n.flags = 0;
    m_nodes.push(n);
    if (dir.children.size() == dir.published)
        m_pending.push_back(dirIndex);
    dir.children.push_back(id);
    return id;
}

DirectoryTreeModel::NodeId DirectoryTreeModel::addDirectory(NodeId parent, std::string_view name)
{
    const NodeId added = addNode(parent, NodeKind::Directory, name, 0);
    if (m_autoExpand)
        makeVisible(added);
    return added;
}

DirectoryTreeModel::NodeId DirectoryTreeModel::addFile(NodeId parent, std::string_view name,
                                                       std::uint64_t size)
{
    const NodeId added = addNode(parent, NodeKind::File, name, size);
    if (m_autoExpand)
        makeVisible(added);
    return added;
}

void DirectoryTreeModel::makeVisible(NodeId id)
{
    if (id == NoNode)
        return;
    const NodeId parent = node(id).parent;
    if (parent != NoNode && !(m_nodes[parent].flags & ExpandRecorded)) {
        m_nodes[parent].flags |= ExpandRecorded;
        m_expandDirs.push_back(parent);
    }
    m_lastVisible = id;
}

void DirectoryTreeModel::notEntered(NodeId id, NotEntered why)
{
    if (id == NoNode)
        return;
    dirOf(id);
    Node &n = m_nodes[id];
    n.flags = (n.flags & ~ReasonMask) | (static_cast<std::uint64_t>(why) + 1);
    if (const QModelIndex shown = indexOf(id); shown.isValid())
        emit dataChanged(shown, shown, {Qt::DecorationRole, Qt::ToolTipRole});
}

void DirectoryTreeModel::failed(const analysis::WalkFailure &failure)
{
    // A folder whose entries could not all be read is marked as one that
    // could not be listed; one not entered is marked by notEntered().
    if (failure.lost == analysis::Lost::Entries && failure.why == NotEntered::Failed &&
        failure.firstOfFolder)
        notEntered(failure.node, NotEntered::Failed);
}

void DirectoryTreeModel::directoryDone(NodeId id)
{
    if (id == NoNode)
        return;
    auto &children = m_dirs[dirOf(id)].children;
    if (children.capacity() > children.size())
        children.shrink_to_fit();
}

void DirectoryTreeModel::publish()
{
    // A directory is queued when it first gains a row after a publish, and
    // the row that holds it was queued in its parent before that, so the
    // queue order already puts parents before children.
    // Indexed and cleared in place, so the queue keeps its room between passes.
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        Dir &dir = m_dirs[m_pending[i]];
        const auto count = static_cast<std::uint32_t>(dir.children.size());
        if (count <= dir.published)
            continue;
        beginInsertRows(dir.node == NoNode ? QModelIndex() : indexOf(dir.node),
                        static_cast<int>(dir.published), static_cast<int>(count - 1));
        dir.published = count;
        endInsertRows();
    }
    m_pending.clear();

    if (m_lastVisible == NoNode && m_expandDirs.empty())
        return;
    // Only the directories recorded: the view opens whatever is closed above
    // them, which costs nothing where everything above is open already, so a
    // walk 20,000 folders deep does not send 20,000 folders at every publish.
    QModelIndexList dirs;
    dirs.reserve(static_cast<qsizetype>(m_expandDirs.size()));
    for (const NodeId recorded : m_expandDirs) {
        m_nodes[recorded].flags &= ~ExpandRecorded;
        dirs.append(indexOf(recorded));
    }
    m_expandDirs.clear();
    const QModelIndex last = indexOf(m_lastVisible);
    m_lastVisible = NoNode;
    emit expandRequested(dirs, last);
}

std::size_t DirectoryTreeModel::memoryBytes() const
{
    std::size_t bytes = m_nodes.memoryBytes() + m_names.memoryBytes() +
                        m_pending.capacity() * sizeof(std::uint32_t);
    for (const Dir &dir : m_dirs)
        bytes += sizeof(Dir) + dir.children.capacity() * sizeof(NodeId);
    return bytes;
}

QString DirectoryTreeModel::fileText(const Node &n) const
{
    double wasteKB = 0.0;
    if (m_clusterBytes > 0) {
        const auto bytes = analysis::unusedBytes(n.payload, std::uint64_t(m_clusterBytes));
        wasteKB = static_cast<float>(static_cast<double>(bytes) / 1024.0);
    }
    QString text = support::shownName(m_names.at(n.name));
    text += QLatin1String("     (");
    text += m_format.format(static_cast<double>(n.payload) / 1024.0, u"0.0K / ");
    text += m_format.format(wasteKB, u"0.0K)");
    return text;
}

QString DirectoryTreeModel::text(NodeId id) const
{
    const Node &n = node(id);
    if (static_cast<NodeKind>(n.kind) == NodeKind::File)
        return fileText(n);
    return support::shownName(m_names.at(n.name)); // the root's "C:\" comes back as it is
}

QString DirectoryTreeModel::name(NodeId id) const
{
    return support::displayName(m_names.at(node(id).name));
}

std::string_view DirectoryTreeModel::nameBytes(NodeId id) const
{
    return m_names.at(node(id).name);
}

QString DirectoryTreeModel::key(NodeId id) const
{
    std::vector<NodeId> chain;
    for (NodeId a = id; a != NoNode; a = node(a).parent)
        chain.push_back(a);
    QString key;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Node &n = m_nodes[*it];
        key += support::displayName(m_names.at(n.name));
        if (static_cast<NodeKind>(n.kind) == NodeKind::Directory)
            key += QLatin1Char('\\');
    }
    return key;
}

QString DirectoryTreeModel::fullPath(NodeId id) const
{
    std::vector<NodeId> chain;
    for (NodeId a = id; a != NoNode; a = node(a).parent)
        chain.push_back(a);
    QString path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            path += QLatin1Char('\\');
        path += text(*it);
    }
    return path;
}

QString DirectoryTreeModel::directoryPath(NodeId id) const
{
    const Node &n = node(id);
    if (n.parent != NoNode) {
        std::vector<NodeId> chain;
        for (NodeId a = n.parent; a != NoNode; a = node(a).parent)
            chain.push_back(a);
        QString path;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            path += text(*it);
            if (static_cast<NodeKind>(m_nodes[*it].kind) == NodeKind::Directory)
                path += QLatin1Char('\\');
        }
        return path;
    }
    QString path = name(id);
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

QVariant DirectoryTreeModel::tag(NodeId id) const
{
    const Node &n = node(id);
    if (static_cast<NodeKind>(n.kind) != NodeKind::File)
        return {};
    return QVariant::fromValue(static_cast<quint64>(n.payload));
}

NodeKind DirectoryTreeModel::kind(NodeId id) const
{
    return static_cast<NodeKind>(node(id).kind);
}

DirectoryTreeModel::NodeId DirectoryTreeModel::parentNode(NodeId id) const
{
    return node(id).parent;
}

std::optional<NotEntered> DirectoryTreeModel::notEnteredReason(NodeId id) const
{
    return reasonOf(node(id).flags);
}

QString DirectoryTreeModel::pictureKey(NodeId id) const
{
    return pictureKeyOf(node(id));
}

QString DirectoryTreeModel::pictureKeyOf(const Node &n)
{
    switch (static_cast<NodeKind>(n.kind)) {
    case NodeKind::Root:
        return RootPicture;
    case NodeKind::Directory:
        return unreadable(n.flags) ? DeniedPicture : DirectoryPicture;
    case NodeKind::File:
        return FilePicture;
    }
    return {};
}

QString DirectoryTreeModel::selectedPictureKey(NodeId id) const
{
    return kind(id) == NodeKind::Directory && pictureKey(id) == DirectoryPicture ? OpenPicture
                                                                                 : QString();
}

QIcon DirectoryTreeModel::icon(const Node &n) const
{
    const QString key = pictureKeyOf(n);
    if (key == DirectoryPicture)
        return m_directoryIcon; // with its open picture for the selected row
    if (key == DeniedPicture)
        return m_icons.value(DeniedPicture, m_icons.value(DirectoryPicture));
    return m_icons.value(key);
}

QModelIndex DirectoryTreeModel::indexOf(NodeId id) const
{
    if (id >= m_nodes.size())
        return {};
    const Node &n = m_nodes[id];
    const Dir &holder = m_dirs[n.parent == NoNode ? 0 : m_nodes[n.parent].payload];
    if (n.row >= holder.published)
        return {};
    return createIndex(static_cast<int>(n.row), 0, quintptr{id});
}

DirectoryTreeModel::NodeId DirectoryTreeModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return NoNode;
    return static_cast<NodeId>(index.internalId());
}

QModelIndex DirectoryTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0 || parent.column() > 0)
        return {};
    std::uint32_t d = 0;
    if (parent.isValid()) {
        const Node &p = m_nodes[nodeOf(parent)];
        if (static_cast<NodeKind>(p.kind) == NodeKind::File)
            return {};
        d = static_cast<std::uint32_t>(p.payload);
    }
    const Dir &dir = m_dirs[d];
    if (static_cast<std::uint32_t>(row) >= dir.published)
        return {};
    return createIndex(row, 0, quintptr{dir.children[row]});
}

QModelIndex DirectoryTreeModel::parent(const QModelIndex &child) const
{
    const NodeId id = nodeOf(child);
    if (id == NoNode)
        return {};
    const NodeId parent = m_nodes[id].parent;
    if (parent == NoNode)
        return {};
    return createIndex(static_cast<int>(m_nodes[parent].row), 0, quintptr{parent});
}

int DirectoryTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return static_cast<int>(m_dirs[0].published);
    const Node &p = m_nodes[nodeOf(parent)];
    if (static_cast<NodeKind>(p.kind) == NodeKind::File)
        return 0;
    return static_cast<int>(m_dirs[p.payload].published);
}

int DirectoryTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant DirectoryTreeModel::data(const QModelIndex &index, int role) const
{
    const NodeId id = nodeOf(index);
    if (id == NoNode)
        return {};
    const Node &n = m_nodes[id];
    switch (role) {
    case Qt::DisplayRole:
        return text(id);
    case Qt::DecorationRole:
        return icon(n);
    case Qt::ToolTipRole:
        if (const auto reason = reasonOf(n.flags))
            return toolTipFor(*reason);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags DirectoryTreeModel::flags(const QModelIndex &index) const
{
    const NodeId id = nodeOf(index);
    if (id == NoNode)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (static_cast<NodeKind>(m_nodes[id].kind) == NodeKind::File)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

} // namespace vastrel::views
