// Makes the benchmark's synthetic tree: about a million entries times SCALE
// (1 when not given), the same on every run. Files are sparse (sizes without
// data), sizes are heavy-tailed, and the tree holds hard links, symbolic
// links and one deep chain.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Random {
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "makebenchtree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string name(Random &random, const char *extension)
{
    static const char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    const std::size_t length = 4 + random.below(14);
    std::string result;
    for (std::size_t i = 0; i < length; ++i)
        result += letters[random.below(sizeof letters - 1)];
    return result + extension;
}

// Most files are small, a few are huge: a Pareto tail over a body of small sizes.
std::uint64_t fileSize(Random &random)
{
    const double u = random.unit();
    if (u < 0.05)
        return 0;
    if (u < 0.35)
        return random.below(4096);
    const double pareto = 2048.0 / std::pow(1.0 - random.unit(), 1.0 / 1.1);
    return std::uint64_t(std::min(pareto, 64.0 * 1024 * 1024 * 1024));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: makebenchtree DIR [SCALE]\n");
        return 2;
    }
    const int scale = argc == 3 ? std::atoi(argv[2]) : 1;
    if (scale < 1) {
        std::fprintf(stderr, "makebenchtree: SCALE is a whole number from 1\n");
        return 2;
    }
    const std::string top = argv[1];
    if (::mkdir(top.c_str(), 0755) != 0)
        fail("mkdir " + top);

    Random random;
    const int directories = 62'000 * scale;
    const int files = 925'000 * scale;
    const int hardLinks = 6'000 * scale;
    const int symlinks = 6'000 * scale;
    constexpr int chain = 200;
    static const char *extensions[] = {".txt", ".c",   ".h",   ".jpg", ".png",
                                       ".so",  ".dat", ".log", ""};

    std::vector<std::string> dirs{top};
    for (int i = 1; i < directories; ++i) {
        const std::string &parent = dirs[random.below(dirs.size())];
        dirs.push_back(parent + "/" + name(random, ""));
        if (::mkdir(dirs.back().c_str(), 0755) != 0)
            fail("mkdir " + dirs.back());
    }
    std::string deep = top + "/deep";
    if (::mkdir(deep.c_str(), 0755) != 0)
        fail("mkdir " + deep);
    for (int i = 0; i < chain; ++i) {
        deep += "/level" + std::to_string(i);
        if (::mkdir(deep.c_str(), 0755) != 0)
            fail("mkdir " + deep);
    }

    std::vector<std::string> made;
    made.reserve(files);
    for (int i = 0; i < files; ++i) {
        std::string path = dirs[random.below(dirs.size())] + "/" +
                           name(random, extensions[random.below(std::size(extensions))]);
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            fail("create " + path);
        }
        if (::ftruncate(fd, off_t(fileSize(random))) != 0)
            fail("truncate " + path);
        ::close(fd);
        made.push_back(std::move(path));
    }
    for (int i = 0; i < hardLinks; ++i) {
        const std::string link = dirs[random.below(dirs.size())] + "/hl-" + name(random, "");
        if (::link(made[random.below(made.size())].c_str(), link.c_str()) != 0 && errno != EEXIST)
            fail("link " + link);
    }
    for (int i = 0; i < symlinks; ++i) {
        const std::string link = dirs[random.below(dirs.size())] + "/sl-" + name(random, "");
        const std::string &target =
            i % 10 == 0 ? dirs[random.below(dirs.size())] : made[random.below(made.size())];
        if (::symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST)
            fail("symlink " + link);
    }
    std::printf("made %zu files in %zu directories under %s\n", made.size(), dirs.size() + chain,
                top.c_str());
    return 0;
}
