#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vastrel::tests {

// A small read-only FUSE filesystem served by a thread of the test process,
// speaking the kernel's protocol on /dev/fuse (no library), that holds back
// its answer to one chosen request until release(): the kernel then blocks
// the caller inside its system call, as a lost network server or a dying
// disk does. It can also serve what no ordinary disk holds: a folder that is
// its own descendant, and an entry whose listed type is not what it is.
// Root only; mounted() is false (with why()) where it cannot be made.
class StallingFuse {
public:
    enum class Stall {
        Listing,    // reading the entries of the folder `stalled` (getdents64)
        Attributes, // looking up or stat'ing the entry `stalled` (statx)
        Nothing,    // every request is answered at once
    };

    // Mounts on the existing folder `folder` a tree given as paths below its
    // top, each folder before what it holds: "a/" is a folder, "a/f:123" a
    // file of 123 bytes, "a/f:123!" one listed as a folder (its listing says
    // folder, its attributes file), "a/f:123~" one listed but not found when
    // it is looked up (removed between the listing and its size), "a/b/c=a" a folder that is the
    // folder "a" (the same inode, the same entries, "c" among them below it, however deep), "e*" a
    // folder whose listing never ends (files "n0", "n1"... of one byte each), "e*5000" one that
    // ends after 5,000 of them. `type` is the filesystem type the mount table shows ("fuse." and
    // the name a FUSE server gives itself).
    StallingFuse(const std::string &folder, const std::vector<std::string> &paths, Stall stall,
                 const std::string &stalled, const std::string &type = "fuse.vastrel-stall");
    // Answers what is held back, unmounts and ends the connection.
    ~StallingFuse();
    StallingFuse(const StallingFuse &) = delete;
    StallingFuse &operator=(const StallingFuse &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &why() const { return m_why; }
    // Whether the stalled request has come (and is held back until release()).
    bool holding() const;
    // Answers the held request, and from now on every request at once.
    void release();

private:
    struct Node {
        std::string name;
        std::uint64_t parent = 0; // node ID; 0 for the top
        bool folder = false;
        bool listedAsFolder = false; // its parent's listing says folder
        bool gone = false;           // listed, but not found when it is looked up
        std::uint64_t size = 0;
        std::uint64_t inode = 0;
        std::uint64_t sameAs = 0;  // the folder it is, by node ID; 0 for an ordinary one
        std::uint64_t cloneOf = 0; // the node whose lookup made it, for a folder that is another
        std::uint64_t endless = 0; // for a folder whose listing goes on: the names it lists
        std::vector<std::uint64_t> children;
    };
    struct Held {
        std::vector<char> request;
    };

    void serve();
    void answer(const char *request, bool mayHold);
    void reply(std::uint64_t unique, int error, const void *payload, std::size_t size);
    std::string pathOf(std::uint64_t node) const;
    // The node that answers a lookup of `child` in `parent`: the child, or,
    // for a folder that is another one, a node of its own with that one's
    // inode and entries (the kernel takes a folder met twice by the same
    // node ID for a loop it refuses).
    std::uint64_t lookedUp(std::uint64_t parent, std::uint64_t child);

    std::string m_folder;
    std::vector<Node> m_nodes; // node ID n is m_nodes[n - 1]; 1 is the top
    Stall m_stall;
    std::uint64_t m_stalled = 0;
    int m_fd = -1;
    bool m_mounted = false;
    std::string m_why;
    std::mutex m_nodesMutex; // the server and release() both answer, and lookups add nodes
    mutable std::mutex m_mutex;
    bool m_released = false;
    bool m_stopping = false;
    std::vector<Held> m_held;
    std::thread m_server;
};

} // namespace vastrel::tests
