// The floor of the walk benchmark: the least work any single-threaded walk of
// a volume must do here, getdents64 for each directory and statx for each
// entry, with no engine behind it and no memory made per directory. Prints
// one JSON line.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

struct Totals {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
};

// One read buffer per depth level, made the first time the walk goes that
// deep and kept: a walk allocates a handful, not one per directory.
class Buffers {
public:
    static constexpr std::size_t Size = 64 * 1024;
    char *at(std::size_t depth)
    {
        while (m_levels.size() <= depth)
            m_levels.push_back(std::make_unique_for_overwrite<char[]>(Size));
        return m_levels[depth].get();
    }

private:
    std::vector<std::unique_ptr<char[]>> m_levels;
};

void walk(int dirFd, dev_t device, std::size_t depth, Buffers &buffers, Totals &totals)
{
    char *buffer = buffers.at(depth);
    for (;;) {
        const long length = ::syscall(SYS_getdents64, dirFd, buffer, Buffers::Size);
        if (length <= 0)
            return;
        for (long offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const LinuxDirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            struct statx st;
            if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                        STATX_TYPE | STATX_SIZE | STATX_INO | STATX_NLINK | STATX_BLOCKS, &st) != 0)
                continue;
            ++totals.entries;
            if (S_ISDIR(st.stx_mode)) {
                if (makedev(st.stx_dev_major, st.stx_dev_minor) != device)
                    continue;
                const int child =
                    ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) {
                    walk(child, device, depth + 1, buffers, totals);
                    ::close(child);
                }
            } else {
                totals.bytes += st.stx_size;
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: floorwalk DIR\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const int top = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (top < 0 || ::fstat(top, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    Totals totals;
    Buffers buffers;
    walk(top, st.st_dev, 0, buffers, totals);
    ::close(top);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"entries\": %llu, \"total_bytes\": %llu, \"seconds\": %.4f}\n",
                (unsigned long long)totals.entries, (unsigned long long)totals.bytes, seconds);
    return 0;
}
