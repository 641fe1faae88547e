// The program itself from a shell without a display: --help, --version, a
// report of a real tree, the exit statuses and the bad arguments, an
// unreadable folder as an ordinary user, the exact bytes of CSV and JSON on
// disks that the test made, and a disk whose folder lists a file as a folder
// (root only).

#include "platform/LinuxVolumeSource.h"
#include "report/ReportWalk.h"
#include "tests/LoopMount.h"
#include "tests/LyingExt4Image.h"
#include "tests/TempTree.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vastrel::tests {
namespace {

struct Result {
    int status = -1; // the exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the program with `arguments`, without DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM but with `extra` ("NAME=value"), as user `uid` when it is
// not -1, and collects its output.
Result runProgram(const std::vector<std::string> &arguments, int uid = -1,
                  const std::vector<std::string> &extra = {})
{
    std::vector<std::string> environment = extra;
    for (char **variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            text.rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.push_back(text);
    }
    std::vector<char *> envp;
    for (std::string &text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{VASTREL_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &text : args)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        if (uid != -1 && (::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0))
            ::_exit(99);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(98);
    }
    ::close(out[1]);
    ::close(err[1]);
    Result result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, 60000) > 0) {
        for (pollfd &fd : fds) {
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fd.fd, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(fd.fd);
                fd.fd = -1;
                --open;
            } else {
                (fd.fd == out[0] ? result.out : result.err).append(buffer, std::size_t(got));
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay)
{
    const Result help = runProgram({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: vastrel\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--cluster-sizes LIST"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const Result version = runProgram({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "vastrel " VASTREL_VERSION "\n");
}

TEST(CommandLine, ReportsARealTreeWithoutADisplay)
{
    TempTree tree;
    tree.dir("docs");
    tree.file("docs/a", 5000);
    tree.file("b", 1);
    const Result result = runProgram({"--report", tree.path(), "--format", "csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, ""); // no progress line off a terminal, nothing else
    // A header and the window's six sizes, each with 3 entries and 5001 bytes.
    std::size_t lines = 0;
    for (const char c : result.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 7u) << result.out;
    EXPECT_NE(result.out.find("\n2048,"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(",3,5001,"), std::string::npos) << result.out;

    const Result text = runProgram({"--report", tree.path()});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Cluster Size  Equivalent Drives  Unused Space  % of Used\n"),
              std::string::npos)
        << text.out;
}

struct BadCase {
    const char *name;
    std::vector<std::string> arguments; // TREE and FILE stand for a folder and a file
    const char *error;
};

void PrintTo(const BadCase &c, std::ostream *out)
{
    *out << c.name;
}

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, EndWithStatusTwoAndSayWhy)
{
    TempTree tree;
    tree.file("file", 10);
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string &argument : arguments) {
        if (argument == "TREE")
            argument = tree.path();
        else if (argument == "FILE")
            argument = tree / "file";
        else if (argument == "MISSING")
            argument = tree / "missing";
    }
    const Result result = runProgram(arguments);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().error), std::string::npos) << result.err;
    // Arguments are echoed as names from the disk are: no control byte
    // reaches the terminal.
    EXPECT_EQ(result.err.find_first_of("\x1b\x07\r"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    ::testing::Values(
        BadCase{"NoPath", {"--report"}, "vastrel: --report needs a value\n"},
        BadCase{"MissingPath", {"--report", "MISSING"}, "/missing: No such file or directory\n"},
        BadCase{"FileAsPath", {"--report", "FILE"}, "/file is not a folder\n"},
        BadCase{"UnknownSize",
                {"--report", "TREE", "--cluster-sizes", "4K,12Q"},
                "\"12Q\" is not a size"},
        BadCase{"NotAPowerOfTwo",
                {"--report", "TREE", "--cluster-sizes", "3K"},
                "\"3K\" is not a power of two"},
        BadCase{"TooLarge", {"--report", "TREE", "--cluster-sizes", "64M"}, "is above 32M"},
        BadCase{"UnknownFormat", {"--report", "TREE", "--format", "xml"}, "--format takes"},
        BadCase{"TopOfNone", {"--report", "TREE", "--top", "0"}, "--top takes a whole number"},
        BadCase{"FormatWithoutReport", {"--format", "csv"}, "--format needs --report PATH"},
        BadCase{"UnknownOption", {"--report", "TREE", "--fast"}, "unknown option '--fast'"},
        BadCase{"UnknownOptionAlone",
                {"--bogus"},
                "vastrel: unknown option '--bogus'\nTry 'vastrel --help'"},
        BadCase{"UnknownShortOption", {"-V"}, "vastrel: unknown option '-V'\n"},
        BadCase{"StrayArgument", {"extra-arg"}, "vastrel: unexpected argument 'extra-arg'\n"},
        BadCase{
            "RepeatedReport", {"--report", "TREE", "--report", "TREE"}, "--report is given twice"},
        BadCase{"RepeatedFormat",
                {"--report", "TREE", "--format=csv", "--format", "json"},
                "--format is given twice"},
        BadCase{"ControlBytesInAnArgument",
                {"--report", "TREE", "\x1b]0;owned\a\x1b[2J"},
                "unexpected argument '\\x1b]0;owned\\x07\\x1b[2J'"},
        BadCase{"ControlBytesInAFormat",
                {"--report", "TREE", "--format", "\x1b[2J"},
                "not \"\\x1b[2J\""},
        BadCase{"ControlBytesInASize",
                {"--report", "TREE", "--cluster-sizes", "4K,\x1b[2J"},
                "\"\\x1b[2J\" is not a size"},
        BadCase{"WindowWithoutADisplay",
                {},
                "vastrel: no display: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The window on a display Qt cannot open ends with status 2 and says so,
// instead of Qt's abort; unknown options are refused where there is a
// display too, before any window.
TEST(CommandLine, WindowThatCannotOpenItsDisplayEndsWithStatusTwo)
{
    const Result gone = runProgram({}, -1, {"DISPLAY=:7321", "XAUTHORITY=/nonexistent"});
    EXPECT_EQ(gone.status, 2) << gone.err;
    EXPECT_EQ(gone.err.rfind("vastrel: no display: ", 0), 0u) << gone.err;
    EXPECT_NE(gone.err.find("'vastrel --report PATH'"), std::string::npos) << gone.err;

    const Result bogus = runProgram({"--bogus"}, -1, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(bogus.status, 2) << bogus.err;
    EXPECT_EQ(bogus.err, "vastrel: unknown option '--bogus'\n"
                         "Try 'vastrel --help' for more information.\n");
}

// Whether user `uid` may run the program (its folders may be closed to others).
bool mayRun(int uid)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0)
            ::_exit(2);
        ::_exit(::access(VASTREL_PROGRAM, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(CommandLine, UnreadableFolderGivesStatusOneAndIsNamed)
{
    // Root reads every folder: the program then runs as nobody.
    const int user = tests::runningAsRoot() ? 65534 : -1;
    if (user != -1 && !mayRun(user))
        GTEST_SKIP() << "user nobody may not run " VASTREL_PROGRAM;
    TempTree tree;
    ::chmod(tree.path().c_str(), 0755);
    tree.dir("open");
    tree.file("open/a", 10);
    tree.dir("locked", 0755);
    tree.file("locked/hidden", 10);
    ::chmod((tree / "locked").c_str(), 0);
    const Result result = runProgram({"--report", tree.path()}, user);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.out.find("Folders that could not be read: 1\n  " + tree.path() +
                              "/locked (Permission denied)\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err,
              "vastrel: cannot read folder " + tree.path() + "/locked: Permission denied\n");
}

// Disks whose cluster size the test chose, holding files of sizes it chose,
// all written out (no sparse files), so that every figure is known: the blocks
// on disk are whole clusters, as the model says.
struct DiskCase {
    const char *name;
    const char *makeCommand; // IMAGE stands for the image file
    std::int64_t clusterBytes;
    const char *entries;   // the files and folders below, and the filesystem's own
    const char *allocated; // whole clusters of the five files with data
    std::uint64_t imageBytes = 16 << 20;
};

void PrintTo(const DiskCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReportedDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(ReportedDisk, CsvAndJsonAreExact)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    const DiskCase &disk = GetParam();
    TempTree tree;
    tree.file("disk.img", disk.imageBytes);
    tree.dir("mnt");
    std::string command = disk.makeCommand;
    command.replace(command.find("IMAGE"), 5, "'" + (tree / "disk.img") + "'");
    if (!runCommand(command + " >/dev/null 2>&1"))
        GTEST_SKIP() << "cannot make the image: " << command;
    const std::string mnt = std::filesystem::canonical(tree / "mnt").string();
    LoopMount mount(tree / "disk.img", mnt);
    if (!mount.mounted())
        GTEST_SKIP() << "this kernel cannot loop-mount the " << disk.name << " image";
    auto file = [&](const std::string &path, std::size_t size) {
        std::FILE *f = std::fopen((mnt + "/" + path).c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        const std::string data(size, 'x');
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    };
    file("one.txt", 1);
    file("exact.bin", 2048);
    ASSERT_EQ(::mkdir((mnt + "/sub").c_str(), 0755), 0);
    file("sub/over.bin", 2049);
    file("sub/mid.txt", 1500);
    ASSERT_EQ(::mkdir((mnt + "/sub/deeper").c_str(), 0755), 0);
    file("sub/deeper/three.dat", 3000);
    file("sub/deeper/empty", 0);
    ::sync();

    const platform::Geometry geometry = [&] {
        platform::LinuxVolumeSource volumes;
        return report::volumeGeometry(volumes, mnt);
    }();
    ASSERT_EQ(geometry.clusterBytes(), disk.clusterBytes);
    const std::int64_t bytes = disk.clusterBytes * geometry.totalClusters;
    const std::int64_t mb = bytes / 1024000 + (2 * (bytes % 1024000) > 1024000 ? 1 : 0);
    auto drives = [&](std::int64_t cluster) {
        const std::int64_t divisor = cluster / 16;
        return std::to_string(mb / divisor + (mb % divisor > 0 ? 1 : 0));
    };
    // Used: 1 + 2048 + 2049 + 1500 + 3000 = 8598 bytes. Unused at 512 bytes:
    // 511 + 0 + 511 + 36 + 72 = 1130; at 2 KB 5738; at 4 KB 11882.
    const std::string cluster = std::to_string(disk.clusterBytes);
    const std::string whole = std::string(disk.entries) + ",8598," + disk.allocated + "," +
                              cluster + "," + std::to_string(mb) + "," + disk.allocated + ",0,0\n";
    const Result csv =
        runProgram({"--report", mnt, "--format", "csv", "--cluster-sizes", "512,2K,4K"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "cluster_bytes,equivalent_drives,unused_bytes,percent_of_used,entries,"
                       "used_bytes,allocated_bytes,volume_cluster_bytes,volume_capacity_mb,"
                       "model_bytes,unreadable_folders,read_errors\n"
                       "512," +
                           drives(512) + ",1130,13.14," + whole + "2048," + drives(2048) +
                           ",5738,66.74," + whole + "4096," + drives(4096) + ",11882,138.19," +
                           whole);

    const Result json = runProgram({"--report", mnt, "--format", "json", "--cluster-sizes", "2K"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "{\n"
                        "  \"path\": \"" +
                            mnt +
                            "\",\n"
                            "  \"volume_cluster_bytes\": " +
                            cluster + ",\n  \"volume_capacity_mb\": " + std::to_string(mb) +
                            ",\n  \"entries\": " + disk.entries +
                            ",\n"
                            "  \"used_bytes\": 8598,\n"
                            "  \"allocated_bytes\": " +
                            disk.allocated + ",\n  \"model_bytes\": " + disk.allocated +
                            ",\n"
                            "  \"cluster_sizes\": [\n"
                            "    {\"cluster_bytes\": 2048, \"equivalent_drives\": " +
                            drives(2048) +
                            ", \"unused_bytes\": 5738, \"percent_of_used\": 66.74}\n"
                            "  ],\n"
                            "  \"unreadable_folders\": 0,\n"
                            "  \"unreadable_folder_list\": [],\n"
                            "  \"read_errors\": 0\n"
                            "}\n");
}

// FAT: 1 + 1 + 2 + 1 + 2 clusters of 2 KB. ext4 with 1 KB blocks: 1 + 2 + 3 +
// 2 + 3 blocks, and its own lost+found folder; XFS with 1 KB blocks the same
// blocks without the folder. btrfs: one 4 KB block each, the three files of
// 2 KB or less kept inside its metadata included (it counts them so).
INSTANTIATE_TEST_SUITE_P(
    Disks, ReportedDisk,
    ::testing::Values(
        DiskCase{"FatTwoKilobyteClusters", "mkfs.vfat -s 4 -S 512 IMAGE", 2048, "8", "14336"},
        DiskCase{"Ext4OneKilobyteBlocks", "mkfs.ext4 -q -F -b 1024 IMAGE", 1024, "9", "11264"},
        DiskCase{"XfsOneKilobyteBlocks", "mkfs.xfs -q -f -b size=1024 IMAGE", 1024, "8", "11264",
                 320 << 20},
        DiskCase{"BtrfsFourKilobyteBlocks", "mkfs.btrfs -q -f IMAGE", 4096, "8", "20480",
                 128 << 20}),
    [](const auto &info) { return std::string(info.param.name); });

// An ext4 disk whose folder entry for a file of 50,000,000 bytes says
// "directory" (root only): the report counts the file with its size, names
// no folder unreadable and ends with 0, in every row of the six sizes.
TEST(CommandLine, ReportsAFileAnExt4FolderListsAsAFolder)
{
    TempTree tree;
    LyingExt4Image image(tree);
    if (!image.usable())
        GTEST_SKIP() << image.why();
    const Result result = runProgram({"--report", image.top(), "--format", "csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // "lost+found", "dir" and its three files; no unreadable folder, no read
    // error.
    auto rowsWith = [&](const std::string &text) {
        std::size_t rows = 0;
        for (std::size_t at = result.out.find(text); at != std::string::npos;
             at = result.out.find(text, at + 1))
            ++rows;
        return rows;
    };
    EXPECT_EQ(rowsWith(",5,50000003,"), 6u) << result.out;
    EXPECT_EQ(rowsWith(",0,0\n"), 6u) << result.out;
}

} // namespace
} // namespace vastrel::tests
