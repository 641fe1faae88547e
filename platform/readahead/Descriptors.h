#pragma once

// The few descriptors the readers of a walk hold together to open the next
// directories, for the readers' own files. All under the run's lock (a
// `Lock &` is let go and taken back), but openReserved(), called without it.

#include "platform/readahead/Context.h"

namespace vastrel::platform::readahead {

// Gives up a descriptor that `run` counts as held: it is closed once the
// lock is let go, so that no system call is made under the lock, or at once
// when there is no memory to put it off.
void closeHeld(Run &run, int fd, const Lock &);

// Counts one more descriptor as held, giving up an unused one first when the
// workers hold as many as they may (there is always one: each worker uses at
// most two at a time and may be closing a third, and the limit is above
// three per worker). Those given up are closed as soon as the caller lets the
// lock go, before it opens one.
void reserve(Run &run, const Lock &lock);

// Opens a directory as openDirectory() does, for a descriptor reserved
// already, inside the worker's system calls: `lock` is not held on entry or
// return, and is taken only to give up an unused descriptor when the process
// has none left, before it tries again, holding no more than it could from
// then on. -1 with `error` set (ECANCELED when the walk ended first).
int openReserved(Context &c, Lock &lock, int at, const char *name, bool below, int &error);

// Lets go of a pinned descriptor; once the walk is over, the last user closes it.
void unpin(Run &run, const JobRef &job, const Lock &lock);

// Keeps `fd`, the descriptor of `job`, for opening its subdirectories, pinned
// for the caller; when another worker got there first, its one is used.
// False, the descriptor given up, when there is no memory to keep it: a
// safeguard, as room for all the readers may hold is made when the walk begins.
bool hold(Run &run, const JobRef &job, int fd, const Lock &lock);

// The descriptor of `dir`, a directory already read, pinned for the caller:
// the one held, or one opened again from the nearest directory holding one,
// through ".." from below or by name from above, each directory on the way
// checked to be the one read. -error on failure.
int acquire(Context &c, Lock &lock, const JobRef &dir);

// Counts `job` as opened (or found not to open) in its parent: once every
// subdirectory of the parent's listing is, the parent's descriptor is of no
// more use, and is given up at once rather than kept until the least
// recently used goes. The descriptors held are then those of directories
// with subdirectories still to open, so that few are opened again.
void openedInParent(Run &run, const Job &job, const Lock &lock);

// Whether `job`, which found no descriptor left (`error`), can be read again
// later: other workers are using descriptors, which they will let go, or
// descriptors kept for later can all be given up first (once). The folder is
// not lost for want of one that another worker holds for a moment. Under the
// lock; this worker uses none.
bool mayWaitForDescriptor(const Run &run, const Job &job, int error, const Lock &lock);

// Queues `job` (or its next chunk) again where it was, then waits until another worker lets a
// descriptor go (or the walk ends), or, with no other worker using one, gives
// up every descriptor kept: fewer workers read at once, rather than a folder
// being lost. Under the lock.
void waitForDescriptor(Run &run, Lock &lock, const JobRef &job);

} // namespace vastrel::platform::readahead
