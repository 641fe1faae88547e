#pragma once

#include "platform/DirectoryListing.h"

#include <memory>
#include <sys/types.h>
#include <vector>

namespace vastrel::platform {

// The directory listing of Linux: getdents64 on directory file descriptors and
// statx relative to them, so depth and path length have no limit. Opens nothing but directories,
// with O_NOFOLLOW below the root; reads no file and writes nothing. A walk stays on the root's
// device: open() answers OtherDevice for a directory on another filesystem.
//
// Directory entries ("." and ".." included) come without a stat call; their
// size is 0 and their link count 1. Every other entry is stat'ed without
// following links, so a symbolic link reports its own size. Per open directory
// it keeps one read buffer, reused for later directories; nothing is allocated
// per entry. Not thread-safe; one walk at a time per instance.
class LinuxDirectoryListing final : public DirectoryListing {
public:
    // Raises the process's soft limit of open files to its hard limit, since a
    // walk keeps one descriptor per level of depth.
    LinuxDirectoryListing();
    // Closes every directory still open.
    ~LinuxDirectoryListing() override;
    LinuxDirectoryListing(const LinuxDirectoryListing &) = delete;
    LinuxDirectoryListing &operator=(const LinuxDirectoryListing &) = delete;

    // Opens `path` (following links in it: it is the walk's top) and takes its
    // device as the volume's. Denied, Vanished or Failed (with the system's text).
    OpenResult openRoot(const std::string &path) override;
    // Opens the subdirectory `name` of `parent` without following a link.
    // Denied (EACCES, EPERM), Vanished (ENOENT, ENOTDIR, ELOOP: gone, replaced
    // or a link), OtherDevice (a mount point: already closed again), else Failed.
    OpenResult open(DirHandle parent, std::string_view name) override;
    // The next entry of `dir` in the order the filesystem lists them. Skipped
    // when the entry vanished before its size was read; Failed when its size
    // could not be read (that entry is passed) or the directory could not be
    // read further (the listing then ends).
    ReadStatus read(DirHandle dir, DirEntry &entry, std::string &error) override;
    // Closes `dir`; false with the system's text when close(2) failed (the
    // descriptor is released all the same).
    bool close(DirHandle dir, std::string &error) override;

private:
    // One open directory, indexed by its descriptor.
    struct Slot {
        dev_t device = 0;               // the walk's volume
        std::unique_ptr<char[]> buffer; // getdents64 records, kept for reuse
        int position = 0;               // next record in buffer
        int length = 0;                 // bytes of records in buffer
        bool open = false;
        bool ended = false; // no further getdents64 call
    };

    OpenResult adopt(int fd, dev_t device);
    Slot *slot(DirHandle dir);

    std::vector<Slot> m_slots;
};

} // namespace vastrel::platform
