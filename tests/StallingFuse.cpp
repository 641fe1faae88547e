/*
 * Serves a small read-only tree over /dev/fuse by hand. The constructor turns the path specs into
 * m_nodes (node ID n is m_nodes[n - 1], the top is 1), opens /dev/fuse, mounts, and only then
 * starts a thread running serve(), which polls the descriptor and passes each request to answer().
 * answer() replies from m_nodes under m_nodesMutex, except that the one stalled request is copied
 * into m_held unanswered, so the caller's system call blocks. release() answers those copies and
 * stops any further holding. The destructor releases, detaches the mount, stops and joins the
 * thread, and only then closes the descriptor.
 */
#include "tests/StallingFuse.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vastrel::tests {

namespace {

// Requests are at most a page or two (writes are never allowed); the kernel
// asks for a read buffer of at least this.
constexpr std::size_t RequestRoom = 128 * 1024;
// The node IDs and inodes of the files of an endless folder (there is one at
// most): this, plus the number in their name.
constexpr std::uint64_t EndlessBase = std::uint64_t(1) << 40;

// A folder reports size 0; blocks counts 512-byte units rounded up, so a size of 1 gives 1 block
// and a size of 513 gives 2.
fuse_attr attributesOf(std::uint64_t inode, bool folder, std::uint64_t size)
{
    fuse_attr attr{};
    attr.ino = inode;
    attr.size = folder ? 0 : size;
    attr.blocks = (attr.size + 511) / 512;
    attr.mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    attr.nlink = folder ? 2 : 1;
    attr.blksize = 4096;
    return attr;
}

} // namespace

StallingFuse::StallingFuse(const std::string &folder, const std::vector<std::string> &paths,
                           Stall stall, const std::string &stalled, const std::string &type)
    : m_folder(folder), m_stall(stall)
{
    // The top is node 1 with inode 1001; each later node gets its ID plus 1000, so node 2 has
    // inode 1002.
    Node top;
    top.folder = top.listedAsFolder = true;
    top.inode = 1001;
    m_nodes.push_back(top);
    // An empty `stalled` with a real stall aims at the top.
    if (stalled.empty() && stall != Stall::Nothing)
        m_stalled = 1; // the top
    // A linear search by path over the folders so far; a path with no match falls back to the top,
    // so an entry whose folder was not given earlier lands under the top.
    const auto folderAt = [this](const std::string &path) {
        for (std::uint64_t id = 1; id <= m_nodes.size(); ++id)
            if (m_nodes[id - 1].folder && pathOf(id) == path)
                return id;
        return std::uint64_t(1);
    };
    for (const std::string &given : paths) {
        Node node;
        std::string path = given;
        // With no count after "*", the count is chosen so that EndlessBase plus any listed number
        // stays below the all-ones value used as "none".
        if (const auto star = path.find('*'); star != std::string::npos) {
            node.folder = true;
            node.endless = star + 1 < path.size() ? std::stoull(path.substr(star + 1))
                                                  : ~std::uint64_t(0) - EndlessBase;
            path.resize(star);
        } else if (const auto equals = path.find('='); equals != std::string::npos) {
            node.folder = true;
            node.sameAs = folderAt(path.substr(equals + 1));
            path.resize(equals);
        } else if (!path.empty() && path.back() == '/') {
            node.folder = true;
            path.pop_back();
        } else {
            // Suffixes are taken off from the end: "!" must come last, "~" before it, and ":size"
            // before that.
            if (!path.empty() && path.back() == '!') {
                node.listedAsFolder = true;
                path.pop_back();
            }
            if (!path.empty() && path.back() == '~') {
                node.gone = true;
                path.pop_back();
            }
            if (const auto colon = path.rfind(':'); colon != std::string::npos) {
                node.size = std::stoull(path.substr(colon + 1));
                path.resize(colon);
            }
        }
        node.listedAsFolder = node.listedAsFolder || node.folder;
        const auto slash = path.rfind('/');
        node.name = slash == std::string::npos ? path : path.substr(slash + 1);
        // A name without a slash belongs to the top.
        node.parent = slash == std::string::npos ? 1 : folderAt(path.substr(0, slash));
        // A "=" folder shares the inode of the folder it names.
        node.inode = node.sameAs ? m_nodes[node.sameAs - 1].inode : m_nodes.size() + 1001;
        m_nodes.push_back(node);
        const std::uint64_t id = m_nodes.size();
        // Children are appended in the order given, which is the order the listing returns them.
        m_nodes[node.parent - 1].children.push_back(id);
        // The stalled path is compared after the suffixes are removed; for "a/b/c=a" that is
        // "a/b/c".
        if (path == stalled)
            m_stalled = id;
    }

    m_fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        m_why = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
        return;
    }
    // rootmode is the octal mode of a directory; allow_other lets processes of other users reach
    // the mount.
    const std::string options =
        "fd=" + std::to_string(m_fd) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (::mount("vastrel-stall", folder.c_str(), type.c_str(), MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
        m_why = std::string("cannot mount a FUSE filesystem here: ") + std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_mounted = true;
    m_server = std::thread([this] { serve(); });
}

StallingFuse::~StallingFuse()
{
    // Held callers are answered first; the descriptor is closed only after the join, so serve()
    // never polls a closed descriptor.
    release();
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // serve() checks m_stopping at least every 20 ms, so this join waits at most that long plus
    // the request in progress.
    if (m_server.joinable())
        m_server.join();
    if (m_fd >= 0)
        ::close(m_fd); // ends the connection: anything still asked fails
}

bool StallingFuse::holding() const
{
    std::lock_guard lock(m_mutex);
    return !m_held.empty();
}

void StallingFuse::release()
{
    std::vector<Held> held;
    {
        std::lock_guard lock(m_mutex);
        // Set under the same lock that hold() checks, so no request is held once this is done.
        m_released = true;
        held.swap(m_held);
    }
    // Answered outside m_mutex, because reply() takes it.
    for (const Held &request : held)
        answer(request.request.data(), false);
}

std::string StallingFuse::pathOf(std::uint64_t node) const
{
    std::string path;
    // Climbs parent links up to the top and joins the names; the top itself gives "".
    for (; node > 1; node = m_nodes[node - 1].parent)
        path = m_nodes[node - 1].name + (path.empty() ? "" : "/" + path);
    return path;
}

std::uint64_t StallingFuse::lookedUp(std::uint64_t parent, std::uint64_t child)
{
    // One clone per pair of parent and child, reused on later lookups. With "a/", "a/b/",
    // "a/b/c=a": a is 2, b is 3, c is 4 with inode 1002; looking up c in 3 makes node 5, named c,
    // with parent 3 and a's children {3}.
    const std::uint64_t same = m_nodes[child - 1].sameAs;
    if (!same)
        return child;
    for (std::uint64_t id = 1; id <= m_nodes.size(); ++id)
        if (m_nodes[id - 1].cloneOf == child && m_nodes[id - 1].parent == parent)
            return id;
    // Copied before push_back, which may move the nodes; callers must take references only after
    // this returns.
    Node clone = m_nodes[same - 1];
    clone.name = m_nodes[child - 1].name;
    clone.parent = parent;
    clone.cloneOf = child;
    m_nodes.push_back(clone);
    return m_nodes.size();
}

void StallingFuse::serve()
{
    std::vector<char> request(RequestRoom);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        pollfd wait{m_fd, POLLIN, 0};
        // A short timeout so the loop rechecks m_stopping.
        if (::poll(&wait, 1, 20) <= 0)
            continue;
        const ssize_t got = ::read(m_fd, request.data(), request.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT)
                continue; // ENOENT: a request that was interrupted meanwhile
            return;       // ENODEV: unmounted
        }
        // Reads too short to hold a header are dropped unanswered.
        if (std::size_t(got) >= sizeof(fuse_in_header))
            answer(request.data(), true);
    }
}

void StallingFuse::reply(std::uint64_t unique, int error, const void *payload, std::size_t size)
{
    // An error carries no payload, and the kernel expects a negated errno in the header.
    std::vector<char> out(sizeof(fuse_out_header) + (error ? 0 : size));
    fuse_out_header header{};
    header.len = std::uint32_t(out.size());
    header.error = -error;
    header.unique = unique;
    std::memcpy(out.data(), &header, sizeof header);
    if (!error && size)
        std::memcpy(out.data() + sizeof header, payload, size);
    // One write per reply, serialised, so answers from the two threads never interleave.
    std::lock_guard lock(m_mutex); // the server and release() both answer
    [[maybe_unused]] const ssize_t written = ::write(m_fd, out.data(), out.size());
}

void StallingFuse::answer(const char *request, bool mayHold)
{
    // Held for the whole answer, since lookups append nodes and release() answers from another
    // thread.
    std::lock_guard nodes(m_nodesMutex);
    fuse_in_header in;
    std::memcpy(&in, request, sizeof in);
    const char *body = request + sizeof in;
    // Copies the in.len bytes, so serve() can reuse its buffer for the next request.
    const auto hold = [&] {
        std::lock_guard lock(m_mutex);
        if (!mayHold || m_released)
            return false;
        m_held.push_back(Held{std::vector<char>(request, request + in.len)});
        return true;
    };
    const auto known = [&](std::uint64_t id) { return id >= 1 && id <= m_nodes.size(); };
    // The number of a name "n<number>" an endless folder lists, or none.
    const auto endlessFile = [&](std::uint64_t folder, const std::string &name) {
        const std::uint64_t names = known(folder) ? m_nodes[folder - 1].endless : 0;
        if (names == 0 || name.size() < 2 || name[0] != 'n' ||
            name.find_first_not_of("0123456789", 1) != std::string::npos || name.size() > 15)
            return ~std::uint64_t(0);
        const std::uint64_t number = std::stoull(name.substr(1));
        return number < names ? number : ~std::uint64_t(0);
    };

    switch (in.opcode) {
    case FUSE_INIT: {
        fuse_init_in init;
        std::memcpy(&init, body, sizeof init);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        // The lower of the kernel's minor version and the header's.
        out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = init.max_readahead;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.max_write = 4096;
        out.time_gran = 1;
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_LOOKUP: {
        const std::string name(body);
        // Endless files have no nodes; their IDs of EndlessBase plus the number let GETATTR tell
        // them apart.
        if (const std::uint64_t number = endlessFile(in.nodeid, name);
            number != ~std::uint64_t(0)) {
            fuse_entry_out out{};
            out.nodeid = EndlessBase + number;
            out.generation = 1;
            out.attr = attributesOf(EndlessBase + number, false, 1);
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        if (known(in.nodeid)) {
            for (const std::uint64_t listed : m_nodes[in.nodeid - 1].children) {
                // A "~" entry is skipped and ends in ENOENT.
                if (m_nodes[listed - 1].name != name || m_nodes[listed - 1].gone)
                    continue;
                if (m_stall == Stall::Attributes && listed == m_stalled && hold())
                    return;
                // The node is read only after lookedUp, which may have appended to m_nodes.
                const std::uint64_t child = lookedUp(in.nodeid, listed);
                const Node &node = m_nodes[child - 1];
                fuse_entry_out out{};
                out.nodeid = child;
                out.generation = 1;
                // Attributes follow `folder`, not listedAsFolder, so a "!" entry is a file here.
                out.attr = attributesOf(node.inode, node.folder, node.size);
                reply(in.unique, 0, &out, sizeof out);
                return;
            }
        }
        reply(in.unique, ENOENT, nullptr, 0);
        return;
    }
    case FUSE_GETATTR: {
        if (in.nodeid >= EndlessBase) {
            fuse_attr_out out{};
            out.attr = attributesOf(in.nodeid, false, 1);
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        if (!known(in.nodeid))
            return reply(in.unique, ENOENT, nullptr, 0);
        if (m_stall == Stall::Attributes && in.nodeid == m_stalled && hold())
            return;
        const Node &node = m_nodes[in.nodeid - 1];
        fuse_attr_out out{};
        out.attr = attributesOf(node.inode, node.folder, node.size);
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_OPENDIR: {
        fuse_open_out out{};
        // The handle is the node ID, but READDIR works from in.nodeid.
        out.fh = in.nodeid;
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_READDIR: {
        if (!known(in.nodeid))
            return reply(in.unique, ENOENT, nullptr, 0);
        fuse_read_in read;
        std::memcpy(&read, body, sizeof read);
        // Only the first batch is held, so later reads of the same listing go through.
        if (m_stall == Stall::Listing && in.nodeid == m_stalled && read.offset == 0 && hold())
            return;
        const Node &folder = m_nodes[in.nodeid - 1];
        std::vector<char> out;
        // Positions 0 and 1 are "." and ".."; the children follow from 2. For 3 children count is
        // 5; a read that fits two records returns "." and ".." with off 1 and 2, and the next read
        // starts at children[0].
        const std::uint64_t count = (folder.endless ? folder.endless : folder.children.size()) + 2;
        for (std::uint64_t i = read.offset; i < count; ++i) {
            const bool endless = folder.endless && i >= 2;
            const std::uint64_t id = endless  ? 0
                                     : i == 0 ? in.nodeid
                                     : i == 1 ? (folder.parent ? folder.parent : in.nodeid)
                                              : folder.children[i - 2];
            const std::string name = endless  ? "n" + std::to_string(i - 2)
                                     : i == 0 ? "."
                                     : i == 1 ? ".."
                                              : m_nodes[id - 1].name;
            // A record is the fixed header plus the name, padded to 8 bytes.
            const std::size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
            // Stops when the kernel's buffer is full; the kernel resumes from the last off given.
            if (out.size() + size > read.size)
                break;
            fuse_dirent entry{};
            entry.ino = endless ? EndlessBase + i - 2 : m_nodes[id - 1].inode;
            entry.off = i + 1;
            entry.namelen = std::uint32_t(name.size());
            // The type follows listedAsFolder, which may disagree with the attributes.
            entry.type = !endless && m_nodes[id - 1].listedAsFolder ? DT_DIR : DT_REG;
            const std::size_t at = out.size();
            out.resize(at + size, 0);
            std::memcpy(out.data() + at, &entry, FUSE_NAME_OFFSET);
            std::memcpy(out.data() + at + FUSE_NAME_OFFSET, name.data(), name.size());
        }
        reply(in.unique, 0, out.data(), out.size());
        return;
    }
    case FUSE_STATFS: {
        fuse_statfs_out out{};
        out.st.bsize = 4096;
        out.st.frsize = 4096;
        out.st.namelen = 255;
        reply(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_RELEASEDIR:
    case FUSE_ACCESS:
    case FUSE_DESTROY:
        reply(in.unique, 0, nullptr, 0);
        return;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
        // Writing a reply to these would not match any request the kernel waits on.
        return; // no answer is expected
    default:
        // Every other operation is refused.
        reply(in.unique, ENOSYS, nullptr, 0);
        return;
    }
}

} // namespace vastrel::tests
