#pragma once

#include "platform/DirectoryListing.h"
#include "platform/LinuxDirectoryCalls.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vastrel::platform {

// The directory listing of Linux: getdents64 on directory file descriptors and
// statx relative to them, so depth and path length have no limit. Opens nothing
// but directories, without following links below the top and with O_NOATIME
// where the kernel allows it (the owner, or root), so listing a folder does not
// change its access time; reads no file and writes nothing. A walk stays on the
// top's mount: open() answers OtherDevice for a mount point inside it, whether
// another filesystem or a bind mount of the same one is mounted there (told by
// the mount ID, or by the device on kernels without one).
//
// Directory entries ("." and ".." included) come without a stat call; their
// size is 0 and their link count 1. Every other entry is stat'ed without
// following links, so a symbolic link reports its own size.
//
// Cost does not grow with depth beyond a few dozen bytes per open directory:
// at most `descriptors` directory descriptors are held at once (fewer when the
// process runs out of them), and only directories that hold one keep a read
// buffer, which goes back to a pool when their records are used up (so there
// are never more buffers than descriptors held) and is freed when the walk ends.
// When a walk goes deeper, the directories it left highest up give up their
// descriptors; one that is read again is opened again through ".." from the
// subdirectory just finished (or down from the nearest ancestor still open,
// one component at a time, with no link followed and no mount crossed) and
// must be the same directory (device, inode and mount), or it counts as
// vanished. Its reading resumes at the entry it was at: at the directory
// position of that entry when the filesystem keeps positions across opens (the
// entry read there is checked), else by reading again from the start to that
// entry by name and inode, else by count.
//
// Not thread-safe; one walk at a time per instance.
class LinuxDirectoryListing final : public DirectoryListing {
public:
    // The most directory descriptors a listing holds at once by default.
    static constexpr int DefaultDescriptors = 64;

    // Holds at most `descriptors` (at least 2) directory descriptors at once.
    // Opens below the top with openat2 where the kernel offers it, unless
    // `openat2` is false: then with openat and O_NOFOLLOW, as on kernels before
    // 5.6 or behind filters that refuse openat2, and mount points are told
    // after opening, by the mount ID (or device) of what was opened.
    explicit LinuxDirectoryListing(int descriptors = DefaultDescriptors, bool openat2 = true);
    // Closes every directory still open.
    ~LinuxDirectoryListing() override;
    LinuxDirectoryListing(const LinuxDirectoryListing &) = delete;
    LinuxDirectoryListing &operator=(const LinuxDirectoryListing &) = delete;

    // Opens `path` (following links in it: it is the walk's top) and takes its
    // mount as the walk's. Denied, Vanished, Unsearchable or Failed (with the
    // system's text and the path).
    OpenResult openRoot(const std::string &path) override;
    // Opens the subdirectory `name` of `parent` without following a link.
    // Denied (EACCES, EPERM), NotDirectory (ENOTDIR, ELOOP: a file or a link,
    // listed as a directory or put in its place, examined as read() would),
    // Vanished (gone), OtherDevice (a mount point), Unsearchable (listable, but
    // its entries cannot be examined), else Failed. Names of any length are
    // passed to the kernel, which decides.
    OpenResult open(DirHandle parent, std::string_view name) override;
    // The next entry of `dir` in the order the filesystem lists them. Skipped
    // when the entry vanished before its size was read; Failed when its size
    // could not be read (that entry is passed) or the directory could not be
    // read further (the listing then ends); Vanished when the directory was
    // removed or could not be found again.
    ReadStatus read(DirHandle dir, DirEntry &entry, std::string &error) override;
    // Always: read() answers on the caller's thread.
    bool readable(DirHandle, std::int64_t) override { return true; }
    // Closes `dir`; false with the system's text when close(2) failed (the
    // descriptor is released all the same).
    bool close(DirHandle dir, std::string &error) override;

    // The most directory descriptors this listing has held at once.
    int mostDescriptorsHeld() const { return m_mostHeld; }

private:
    using Identity = dircalls::Identity;

    // One open directory, indexed by its handle.
    struct Level {
        int fd = -1;     // -1 while given up
        int parent = -1; // the directory it was opened in; -1 for a top
        bool open = false;
        bool ended = false;             // no further getdents64 call
        bool gone = false;              // could not be found again: Vanished, then End
        bool goneTold = false;          // Vanished was answered
        bool mustResume = false;        // its records were given up before it ended
        int position = 0;               // next record in buffer
        int length = 0;                 // bytes of records in buffer
        int lastRecord = -1;            // the record last passed, in buffer; -1 if none there
        std::unique_ptr<char[]> buffer; // from the pool while it holds records
        Identity id;
        std::string name;         // within the parent; the path for a top
        std::int64_t cursor = 0;  // directory position after the record last passed
        std::int64_t lastAt = 0;  // directory position of the record last passed
        std::uint64_t passed = 0; // records passed, "." and ".." included
        std::uint64_t lastInode = 0;
        std::string lastName;      // kept while the records are given up
        std::uint64_t lastUse = 0; // for giving up the least recently used
    };

    // The levels, by handle, in blocks that stay where they are: a deep walk
    // neither copies them as it grows nor needs twice their memory meanwhile.
    class LevelTable {
    public:
        Level &operator[](std::size_t i) { return m_blocks[i / BlockSize][i % BlockSize]; }
        const Level &operator[](std::size_t i) const
        {
            return m_blocks[i / BlockSize][i % BlockSize];
        }
        std::size_t size() const { return m_size; }
        // Adds a level at the end.
        void grow()
        {
            if (m_size % BlockSize == 0)
                m_blocks.push_back(std::make_unique<Level[]>(BlockSize));
            ++m_size;
        }
        // Removes every level and gives their memory back.
        void clear()
        {
            std::vector<std::unique_ptr<Level[]>>().swap(m_blocks);
            m_size = 0;
        }

    private:
        static constexpr std::size_t BlockSize = 1024;
        std::vector<std::unique_ptr<Level[]>> m_blocks;
        std::size_t m_size = 0;
    };

    int openRetrying(int at, const char *name, bool below, int keep1, int keep2);
    int newLevel(int fd, int parent, std::string name, const Identity &id);
    Level *level(DirHandle dir);

    void hold(int index);
    void giveUp(int index);
    bool giveUpOne(int keep1, int keep2);
    void makeRoom(int needed, int keep1, int keep2);

    int reacquire(int index);
    int reopenDownward(int index);
    void ascend(int parentIndex, int childIndex);
    int resume(int index);
    int fill(int index);
    const char *nextRecord(int index, int &error);
    static const char *pass(Level &l);
    bool seek(int index, std::int64_t position);

    char *takeBuffer();
    void releaseBuffer(Level &level);

    std::string pathOf(int index, std::string_view leaf = {}) const;
    // `opened`: the directory opened, then failed (see statusOf()).
    OpenResult failure(int error, int parent, std::string_view leaf, bool opened = false) const;

    LevelTable m_levels;
    std::vector<int> m_freeLevels;
    std::vector<int> m_held; // levels holding a descriptor
    std::vector<std::unique_ptr<char[]>> m_spare;
    std::string m_name; // the name being opened, terminated
    int m_limit;        // descriptors held at most, as constructed
    int m_room;         // descriptors held at most now (lower after EMFILE)
    int m_mostHeld = 0;
    int m_openLevels = 0;
    std::uint64_t m_clock = 0;
    bool m_openat2 = true;
};

} // namespace vastrel::platform
