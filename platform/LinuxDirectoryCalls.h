#pragma once

// The system calls the Linux listing makes, and the rules it keeps: how a
// directory is opened (no link followed below the top, no mount crossed,
// access times left alone), what makes a directory the same one when it is
// opened again, how an entry is stat'ed, and how failures are told.

#include "platform/DirectoryListing.h"

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vastrel::platform::dircalls {

// Error texts show about this many bytes of a path at most: its end.
inline constexpr std::size_t MaxPathText = 1024;

// statx of an entry: no link followed, no automount, no round trip to a
// network server for fresh attributes.
inline constexpr int StatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

// What makes a directory the same one when it is opened again.
struct Identity {
    dev_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t mount = 0; // 0 where the kernel gives no mount ID
    bool operator==(const Identity &) const = default;
    // Whether a directory of identity `inside` lies on the same mount as this one.
    bool sameMount(const Identity &inside) const
    {
        return inside.device == device && inside.mount == mount;
    }
};

// Whether this kernel (and any filter in front of it) offers openat2.
bool haveOpenat2();

// Opens the directory `name` in `at`: with `below`, a name inside the walk,
// reached without following a link or crossing a mount (openat2 when
// `openat2`, else openat with O_NOFOLLOW); else the walk's top, links in its
// path followed. O_NOATIME is asked for first and dropped where it is not
// allowed (EPERM: the directory is another user's). -1 with errno on failure.
int openDirectory(int at, const char *name, bool below, bool openat2);

// The identity of the open directory `fd`; 0, or the error: EACCES when its
// entries cannot be examined (looking up "." in it needs search permission).
int identify(int fd, Identity &id);

// Fills the size, type, device, inode, link count and allocated bytes of the entry `name` of
// the open directory `dirFd` (of identity `dir`), without following a link; 0 or the error
// (ENOENT: it vanished since it was listed). A file that is the top of another
// mount (a file bind-mounted onto it) keeps its type but gets no size, no
// allocated bytes and one link: its data is not the walk's volume's.
int statEntry(int dirFd, const char *name, const Identity &dir, DirEntry &entry);

// Whether the entry `name` of `dirFd` (of identity `dir`), listed as a
// directory, failed to open with `error` because it is none (ENOTDIR; ELOOP
// for a symbolic link): then `entry` holds what it is, as statEntry() tells.
bool notADirectory(int error, int dirFd, const char *name, const Identity &dir, DirEntry &entry);

// The system's text for `error`.
std::string systemText(int error);
// The system's text for `error`, then ": " and `what` when it is not empty.
std::string describe(int error, std::string_view what);
// What a failure to open a directory means for the walk; `opened` when the
// directory did open but could not be examined after (one that may be listed
// but not searched is then Unsearchable).
OpenStatus statusOf(int error, bool opened = false);
// A directory that cannot be found again where it was, or that is no longer
// the one that was there.
bool notFoundAgain(int error);

// A path for a failure's text: `upward` holds its names from the deepest up
// (the walk's top path last, unless `cut`: then the names above were left
// out, and an ellipsis stands for them).
std::string joinPath(const std::vector<std::string_view> &upward, bool cut);

// Whether `name` can be opened in a directory as one entry of it: a name with
// a slash would walk past the directory, one with a NUL would be cut short.
// Its length is for the kernel to judge.
inline bool isSingleName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace vastrel::platform::dircalls
