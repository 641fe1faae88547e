#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vastrel::platform {

// An open directory of a listing; meaningful only to the listing that made it.
struct DirHandle {
    int value = -1;
    bool valid() const { return value >= 0; }
};

// Why a directory could not be opened for listing.
enum class OpenStatus {
    Opened,       // the handle lists it
    Denied,       // no permission to list it
    Vanished,     // it was removed since it was listed
    OtherDevice,  // a mount point (another filesystem, or a bind mount): counted, not entered
    Unsearchable, // its names can be listed, but its entries cannot be examined (no
                  // search permission); the handle is not valid
    NotDirectory, // listed as a directory, it is none (a file, a link): `entry` says
                  // what it is; the handle is not valid
    Failed,       // any other failure; `error` says what happened
};

// One entry of a directory as the listing reports it. `name` holds the raw
// bytes of the name and stays valid until the next call of the listing (which
// may take it as its argument).
struct DirEntry {
    std::string_view name;
    bool isDirectory = false;
    std::uint64_t size = 0;   // bytes; 0 for directories; a symbolic link's own size; 0 for
                              // a file that is the top of another mount (its data is not
                              // the volume's)
    std::uint64_t device = 0; // with `inode`, identifies the data of a hard-linked file
    std::uint64_t inode = 0;
    std::uint32_t links = 1;     // hard links to the same data; 1 for directories
    std::uint64_t allocated = 0; // bytes of the blocks the filesystem gave it; 0 for directories
};

struct OpenResult {
    OpenStatus status = OpenStatus::Failed;
    DirHandle handle;  // valid only when status is Opened
    std::string error; // a readable description when status is not Opened
    // The directory opened, when status is Opened: a walk enters no directory
    // that is one of those it is in already. 0 where the listing cannot tell.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // What the entry is, when status is NotDirectory, as read() would have
    // told it had it been listed as what it is (its name left empty).
    DirEntry entry{};
};

// Whether `name` is "." or "..", which every listing reports among its
// entries and no walk enters.
inline bool isDotOrDotDot(std::string_view name)
{
    return name == "." || name == "..";
}

enum class ReadStatus {
    Entry,    // `entry` holds the next entry ("." and ".." included where listed)
    End,      // no further entries
    Skipped,  // an entry vanished between listing and size; nothing to count, read on
    Failed,   // the entry (or the rest of the directory) could not be read; `error`
              // says why; read on (a directory that cannot be read further then ends)
    Vanished, // the directory itself was removed, or replaced by another, while it was
              // being listed; no further entries
    Pending,  // the next entries are not read yet: nothing was read; the walk waits
              // with readable() and reads again
};

// Read-only directory listings relative to open directories, so that depth and
// path length have no limit. Never follows symbolic links, never opens a file.
// A walk opens a directory, reads it and opens its subdirectories as it meets
// them (depth first), and closes each one when it is done; a listing may read
// ahead, or give up and take back what it holds for directories higher up,
// as long as the entries it reports are the same. Texts in `error` name the
// directory concerned.
//
// A listing that reads ahead on threads of its own never makes the walk's
// thread wait for the disk, if the walk asks ready() before each open: a walk
// calls beginWalk(), then openRoot(), open(), read() and close() on its own
// thread, and endWalk() when it is over.
class DirectoryListing {
public:
    virtual ~DirectoryListing() = default;
    // A walk of the directory at `rootPath` begins; it opens that directory
    // next. A listing that reads ahead starts reading here.
    virtual void beginWalk(const std::string &rootPath) { (void)rootPath; }
    // Whether open(parent, name) (openRoot() when `parent` is not valid) can
    // answer now, without waiting for the disk. When it cannot yet, waits for
    // that at most `waitNs` nanoseconds; the caller keeps its window alive
    // between two calls. `name` is the entry of `parent` read last. A listing
    // that reads on the caller's thread is always ready.
    virtual bool ready(DirHandle parent, std::string_view name, std::int64_t waitNs)
    {
        (void)parent;
        (void)name;
        (void)waitNs;
        return true;
    }
    // Whether read(dir) can answer now, without waiting for the disk (it
    // answered Pending). When it cannot yet, waits for that at most `waitNs`
    // nanoseconds; the caller keeps its window alive between two calls. A
    // listing that reads on the caller's thread never answers Pending and is
    // always readable. Every listing says so itself: one that passes read()
    // on to another and answered true here without asking it would have the
    // walk read, hear Pending and ask again without ever waiting.
    virtual bool readable(DirHandle dir, std::int64_t waitNs) = 0;
    // The walk is over, whole or stopped, with its directories closed or not
    // yet opened: reading ahead ends at once and what was read ahead is let go.
    virtual void endWalk() {}
    // Opens the directory at `path` (the top of a walk); its device is the volume's.
    virtual OpenResult openRoot(const std::string &path) = 0;
    // Opens the subdirectory `name` of `parent` without following links.
    virtual OpenResult open(DirHandle parent, std::string_view name) = 0;
    // Reads the next entry of `dir`.
    virtual ReadStatus read(DirHandle dir, DirEntry &entry, std::string &error) = 0;
    // Ends the listing of `dir`; false (with `error`) when closing failed.
    virtual bool close(DirHandle dir, std::string &error) = 0;
};

} // namespace vastrel::platform
