// The walk under a limit on the process's address space (ulimit -v), run in
// a child process (limited_walk) on a real tree: read ahead by the default
// readers, it is as exact as on the walk's own thread wherever that is exact.

#include "platform/ThreadedDirectoryListing.h"
#include "tests/TempTree.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vastrel::tests {
namespace {

// What a walk counted, as limited_walk prints it.
struct Counted {
    unsigned long long entries = 0;
    std::string bytes;
    unsigned long long unreadable = 0;
    long failures = 0;
    unsigned nodes = 0;
    long peakKiB = 0; // the most address space the walk's process took

    bool operator==(const Counted &other) const
    {
        return entries == other.entries && bytes == other.bytes && unreadable == other.unreadable &&
               failures == other.failures && nodes == other.nodes;
    }
};

void PrintTo(const Counted &c, std::ostream *out)
{
    *out << c.entries << " entries, " << c.bytes << " bytes, " << c.unreadable << " unreadable, "
         << c.failures << " failures, " << c.nodes << " nodes";
}

// Runs limited_walk on `top` with `threads` readers (0: on the walk's
// thread), its address space limited to `limitKiB` when that is not 0.
Counted walkInChild(const std::string &top, int threads, long limitKiB = 0)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const std::string count = std::to_string(threads);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        if (limitKiB > 0) {
            const rlimit limit{rlim_t(limitKiB) * 1024, rlim_t(limitKiB) * 1024};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(99);
        }
        ::execl(VASTREL_LIMITED_WALK, VASTREL_LIMITED_WALK, count.c_str(), top.c_str(), nullptr);
        ::_exit(98);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    Counted counted;
    std::istringstream(text) >> counted.entries >> counted.bytes >> counted.unreadable >>
        counted.failures >> counted.nodes >> counted.peakKiB;
    return counted;
}

// The entries below `top` and the sizes of those that are no folder (a
// folder counts as no bytes), by the C library's own walk; the tree has no
// hard links.
Counted countedByNftw(const std::string &top)
{
    static unsigned long long entries;
    static unsigned long long bytes;
    entries = 0;
    bytes = 0;
    ::nftw(
        top.c_str(),
        [](const char *, const struct stat *status, int, FTW *at) {
            if (at->level > 0) {
                ++entries;
                if (!S_ISDIR(status->st_mode))
                    bytes += std::uint64_t(status->st_size);
            }
            return 0;
        },
        16, FTW_PHYS);
    return {entries, std::to_string(bytes), 0, 0, unsigned(entries + 1), 0};
}

} // namespace

// Four folders of 15,000 files with long names: the tree the walk builds
// takes some 16 MiB. Under an address-space limit a little above what the
// walk on its own thread took, the default readers count every entry and
// build the whole tree: their stacks and heaps take little of the address
// space (with an 8 MiB stack and a 64 MiB heap each they took more than the
// tree, and the tree could not grow).
TEST(DirectoryScanMemoryLimit, ReadersAreExactWhereTheWalksOwnThreadIs)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers set aside more address space than any limit here";
#endif
    TempTree tree;
    const std::string longName(250, 'n');
    for (int folder = 0; folder < 4; ++folder) {
        const std::string name = "f" + std::to_string(folder);
        tree.dir(name);
        const int fd = ::open((tree / name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 15000; ++i) {
            const std::string file = std::to_string(i) + longName;
            const int made = ::openat(fd, file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(made, 0);
            if (i % 1000 == 0) {
                ASSERT_EQ(::ftruncate(made, off_t(i) * 7 + 1), 0);
            }
            ::close(made);
        }
        ::close(fd);
    }
    const Counted expected = countedByNftw(tree.path());
    const int readers = platform::ThreadedDirectoryListing::DefaultThreads;

    const Counted alone = walkInChild(tree.path(), 0);
    ASSERT_EQ(alone, expected);
    const Counted ahead = walkInChild(tree.path(), readers);
    EXPECT_EQ(ahead, expected);
    // What the readers may add: their stacks, and what they read ahead.
    constexpr long Room = 8 * 1024;
    EXPECT_LE(ahead.peakKiB, alone.peakKiB + Room);

    for (const int threads : {0, readers}) {
        SCOPED_TRACE(testing::Message() << threads << " readers");
        EXPECT_EQ(walkInChild(tree.path(), threads, alone.peakKiB + Room), expected);
    }
}

} // namespace vastrel::tests
