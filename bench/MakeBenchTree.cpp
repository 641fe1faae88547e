// Makes the benchmark's synthetic tree: about a million entries, the same on
// every run. Files are sparse (sizes without data), sizes are heavy-tailed,
// and the tree holds hard links, symbolic links and one deep chain.
// --wide makes four sibling folders of 900,000 empty files each instead, the
// memory test of folders read side by side, each folder filled by a thread of
// its own.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A xorshift generator with a fixed starting state, so every run that uses the default state draws
// the same sequence and makes the same tree.
struct Random {
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Takes the top 53 bits over 2^53, a value in [0, 1) that a double holds exactly.
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    // Takes the value modulo n, so n must not be zero.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

[[noreturn]] void fail(const std::string &what)
{
    // Reads errno, so it must be called straight after the call that failed.
    std::fprintf(stderr, "makebenchtree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string name(Random &random, const char *extension)
{
    static const char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    // Gives 4 to 17 characters before the extension.
    const std::size_t length = 4 + random.below(14);
    std::string result;
    for (std::size_t i = 0; i < length; ++i)
        result += letters[random.below(sizeof letters - 1)];
    return result + extension;
}

// Most files are small, a few are huge: a Pareto tail over a body of small sizes.
std::uint64_t fileSize(Random &random)
{
    // Five in a hundred files are empty and thirty in a hundred fall below 4096 bytes; the rest
    // follow a Pareto tail with a floor of 2048 and shape 1.1. For example, a second draw of 0.75
    // gives 2048 / 0.25^(1/1.1), about 7,200 bytes.
    const double u = random.unit();
    if (u < 0.05)
        return 0;
    if (u < 0.35)
        return random.below(4096);
    const double pareto = 2048.0 / std::pow(1.0 - random.unit(), 1.0 / 1.1);
    // Clamping to 64 GiB before the cast keeps the value within range of an unsigned 64-bit
    // integer.
    return std::uint64_t(std::min(pareto, 64.0 * 1024 * 1024 * 1024));
}

// Fills `folder` with `count` empty files of names of up to 18 bytes, unique
// by their number; mknod makes each with one call.
void fillWide(const std::string &folder, int count, std::uint64_t seed)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    Random random{seed};
    std::string path = folder + "/";
    const std::size_t stem = path.size();
    for (int i = 0; i < count; ++i) {
        path.resize(stem);
        // Writes i in base 36, lowest digit first; the loop runs at least once, so 0 gives "0",
        // and 37 gives "11". No digit is a '-', so the part before the first '-' tells the number
        // back, and every name is unique.
        for (int n = i; n > 0 || path.size() == stem; n /= 36)
            path += letters[n % 36];
        path += '-';
        // Adds 2 to 13 more characters; 900,000 needs 4 digits, so a name is at most 4 + 1 + 13 =
        // 18 bytes.
        for (std::size_t tail = 2 + random.below(12); tail > 0; --tail)
            path += letters[random.below(sizeof letters - 1)];
        // Makes an empty regular file with no descriptor to open or close.
        if (::mknod(path.c_str(), S_IFREG | 0644, 0) != 0)
            fail("mknod " + path);
    }
}

int makeWide(const std::string &top)
{
    constexpr int folders = 4;
    constexpr int files = 900'000;
    if (::mkdir(top.c_str(), 0755) != 0)
        fail("mkdir " + top);
    std::vector<std::thread> fillers;
    for (int i = 0; i < folders; ++i) {
        const std::string folder = top + "/wide" + std::to_string(i);
        if (::mkdir(folder.c_str(), 0755) != 0)
            fail("mkdir " + folder);
        // Gives each thread a seed of its own, so the fillers share no generator.
        fillers.emplace_back(fillWide, folder, files, 0x9e3779b97f4a7c15ull + std::uint64_t(i));
    }
    for (auto &filler : fillers)
        filler.join();
    std::printf("made %d files in %d folders under %s\n", folders * files, folders, top.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--wide") == 0)
        return makeWide(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makebenchtree [--wide] DIR\n");
        return 2;
    }
    const std::string top = argv[1];
    if (::mkdir(top.c_str(), 0755) != 0)
        fail("mkdir " + top);

    Random random;
    const int directories = 62'000;
    const int files = 925'000;
    const int hardLinks = 6'000;
    const int symlinks = 6'000;
    constexpr int chain = 200;
    static const char *extensions[] = {".txt", ".c",   ".h",   ".jpg", ".png",
                                       ".so",  ".dat", ".log", ""};

    std::vector<std::string> dirs{top};
    for (int i = 1; i < directories; ++i) {
        // Parents are drawn only from directories made already, with the top at index 0, so each
        // parent exists before its child.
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
        // With O_EXCL, a drawn name already in use skips that file, so fewer files than asked may
        // be made; `made` lists only the files that were created.
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            fail("create " + path);
        }
        // Setting the size with ftruncate writes no data, so each file is sparse.
        if (::ftruncate(fd, off_t(fileSize(random))) != 0)
            fail("truncate " + path);
        ::close(fd);
        made.push_back(std::move(path));
    }
    for (int i = 0; i < hardLinks; ++i) {
        const std::string link = dirs[random.below(dirs.size())] + "/hl-" + name(random, "");
        // Links only to files in `made`; a link name already taken is passed over.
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
