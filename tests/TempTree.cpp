#include "tests/TempTree.h"

#include "tests/doubles/WorkerThreads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vastrel::tests {

namespace {
void check(int result, const std::string &what)
{
    if (result != 0)
        throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Removes the tree at `path` at any depth and path length, with two
// descriptors at a time: goes down into the first folder left, empties it of
// everything else, and goes back up through ".." when it is empty.
void removeDeep(const std::string &path)
{
    int here = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<std::string> names; // of the folders below `path` down to `here`
    while (here >= 0) {
        DIR *listing = ::fdopendir(::dup(here));
        std::string sub;
        while (const dirent *entry = listing ? ::readdir(listing) : nullptr) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            if (::unlinkat(here, name.c_str(), 0) != 0 && sub.empty())
                sub = name; // a folder (or what cannot be removed)
        }
        if (listing)
            ::closedir(listing);
        int next = -1;
        if (!sub.empty()) {
            // A test may have taken the folder's permissions away; whether
            // giving them back worked, the open below tells.
            [[maybe_unused]] const int restored = ::fchmodat(here, sub.c_str(), 0700, 0);
            next = ::openat(here, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            names.push_back(sub);
        } else if (!names.empty()) {
            next = ::openat(here, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next >= 0 && ::unlinkat(next, names.back().c_str(), AT_REMOVEDIR) != 0) {
                ::close(next);
                next = -1; // something in it cannot be removed: leave the rest
            }
            names.pop_back();
        } else {
            ::close(here);
            ::rmdir(path.c_str());
            return;
        }
        ::close(here);
        here = next;
    }
}
} // namespace

TempTree::TempTree()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vastrel-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    m_path = pattern;
}

TempTree::~TempTree()
{
    // Works relative to descriptors: paths of deep trees grow past what a
    // path-based removal can take, and cost a lookup per level each.
    ::chmod(m_path.c_str(), 0755);
    removeDeep(m_path);
}

void TempTree::dir(const std::string &relative, unsigned mode)
{
    check(::mkdir((*this / relative).c_str(), mode), "mkdir " + relative);
    check(::chmod((*this / relative).c_str(), mode), "chmod " + relative);
}

void TempTree::file(const std::string &relative, std::uint64_t size)
{
    makeFile(*this / relative, size);
}

void TempTree::symlink(const std::string &target, const std::string &relative)
{
    check(::symlink(target.c_str(), (*this / relative).c_str()), "symlink " + relative);
}

void TempTree::hardlink(const std::string &existing, const std::string &relative)
{
    check(::link((*this / existing).c_str(), (*this / relative).c_str()), "link " + relative);
}

void TempTree::remove(const std::string &relative)
{
    check(::remove((*this / relative).c_str()), "remove " + relative);
}

int TempTree::chain(const std::string &relative, const std::string &name, int levels)
{
    int fd = ::open((relative.empty() ? m_path : *this / relative).c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        check(-1, "open " + relative);
    for (int i = 0; i < levels; ++i) {
        const int made = ::mkdirat(fd, name.c_str(), 0755);
        const int next =
            made == 0 ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        const int error = errno;
        ::close(fd);
        errno = error;
        if (next < 0)
            check(-1, "chain " + relative + " at level " + std::to_string(i));
        fd = next;
    }
    return fd;
}

void makeFile(const std::string &path, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        check(-1, "create " + path);
    const int result = ::ftruncate(fd, off_t(size));
    ::close(fd);
    check(result, "truncate " + path);
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

int asNobody(const TempTree &tree, const std::function<int()> &check)
{
    ::chmod(tree.path().c_str(), 0755);
    // The readers of a listing the test let go end by themselves, a moment
    // later. One ending as the child is made may hold a lock of the
    // sanitizer's heap or thread list, which the child, where that thread no
    // longer runs, would wait for for ever: the child is made once the
    // threads are at rest.
    threadsAtRest();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::access(tree.path().c_str(), X_OK))
            ::_exit(77);
        ::_exit(check());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string wideName(int i)
{
    std::string name = std::to_string(i) + "-";
    name.resize(100, 'n');
    return name;
}

void wideTop(const std::string &top, const std::function<void(const std::string &, int)> &folder)
{
    for (int i = 0; i < 1200; ++i) {
        const std::string path = top + "/" + wideName(i);
        if (i % 100 == 50)
            folder(path, i);
        else
            makeFile(path, std::uint64_t(i) * 37);
    }
}

} // namespace vastrel::tests
