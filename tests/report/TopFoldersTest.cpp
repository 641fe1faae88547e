// The folders that leave the most unused space (--top): the lists kept as
// the walk leaves each folder, against an independent lstat walk of a real
// tree where one folder of many small files dominates, and the same figures
// in the text, CSV and JSON reports.

#include "report/TopFolders.h"

#include "analysis/ClusterArithmetic.h"
#include "report/CommandLine.h"
#include "report/PlainText.h"
#include "report/ReportWalk.h"
#include "report/ReportWriter.h"
#include "tests/TempTree.h"
#include "tests/report/FixedDiskWalk.h"

#include <QLocale>
#include <algorithm>
#include <ftw.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace vastrel::report {
namespace top_folders_test {

using support::UInt128;
using tests::TempTree;

struct Offered {
    std::string path;
    std::vector<std::uint64_t> sizes; // its files
};

// What a walk would tell: each folder entered, its files, its end.
std::vector<FolderFigures> offer(const std::vector<Offered> &folders, std::size_t count,
                                 std::uint64_t clusterBytes)
{
    TopFolders top(count, {clusterBytes});
    for (const Offered &folder : folders) {
        top.enter();
        for (const std::uint64_t size : folder.sizes)
            top.file(size, true);
        top.leave(folder.path);
    }
    top.leave("/top");
    return top.largest(0);
}

std::vector<std::string> pathsOf(const std::vector<FolderFigures> &folders)
{
    std::vector<std::string> paths;
    for (const FolderFigures &folder : folders)
        paths.push_back(folder.path);
    return paths;
}

// Most unused first, ties by path, the same whatever order the walk meets
// them in; a folder that leaves nothing unused is never listed.
TEST(TopFolders, KeepTheLargestWhateverTheOrderAndBreakTiesByPath)
{
    std::vector<Offered> folders{{"/top/c", {1}},           // 4095 unused
                                 {"/top/exact", {4096, 0}}, // nothing unused
                                 {"/top/b", {1}},           // 4095, ties with c
                                 {"/top/most", {1, 1, 1}},  // 12285
                                 {"/top/a", {4095}},        // 1
                                 {"/top/d", {2}}};          // 4094
    const std::vector<std::string> want{"/top/most", "/top/b", "/top/c"};
    EXPECT_EQ(pathsOf(offer(folders, 3, 4096)), want);
    std::reverse(folders.begin(), folders.end());
    EXPECT_EQ(pathsOf(offer(folders, 3, 4096)), want);
    std::rotate(folders.begin(), folders.begin() + 2, folders.end());
    EXPECT_EQ(pathsOf(offer(folders, 3, 4096)), want);

    const std::vector<FolderFigures> all = offer(folders, 100, 4096);
    EXPECT_EQ(pathsOf(all),
              (std::vector<std::string>{"/top/most", "/top/b", "/top/c", "/top/d", "/top/a"}));
    EXPECT_EQ(all[0].files, 3u);
    EXPECT_EQ(all[0].usedBytes, 3u);
    EXPECT_EQ(all[0].unusedBytes, 12285u);
}

// A folder's own files only: what its subfolders hold is theirs, and a
// further name of a hard-linked file counts as a file but not its bytes.
TEST(TopFolders, CountOnlyAFoldersOwnFiles)
{
    TopFolders top(10, {512, 4096});
    top.file(100, true); // the top's own
    top.enter();         // /top/a
    top.file(1000, true);
    top.enter(); // /top/a/b
    top.file(1, true);
    top.file(1, false);
    top.leave("/top/a/b");
    top.file(24, true); // /top/a again, after its subfolder
    top.leave("/top/a");
    top.leave("/top");
    const std::vector<FolderFigures> at512 = top.largest(0);
    ASSERT_EQ(at512.size(), 3u);
    EXPECT_EQ(pathsOf(at512), (std::vector<std::string>{"/top/a", "/top/a/b", "/top"}));
    EXPECT_EQ(at512[0].files, 2u);
    EXPECT_EQ(at512[0].usedBytes, 1024u);
    EXPECT_EQ(at512[0].unusedBytes, 512u);
    EXPECT_EQ(at512[1].files, 2u);
    EXPECT_EQ(at512[1].usedBytes, 1u);
    EXPECT_EQ(at512[1].unusedBytes, 511u);
    EXPECT_EQ(at512[2].unusedBytes, 412u);
    const std::vector<FolderFigures> at4096 = top.largest(1);
    EXPECT_EQ(pathsOf(at4096), (std::vector<std::string>{"/top/a", "/top/a/b", "/top"}));
    EXPECT_EQ(at4096[0].unusedBytes, 7168u);
    EXPECT_EQ(at4096[2].unusedBytes, 3996u);
}

// A tree where one folder of many small files leaves most of the unused
// space at every size, beside folders of large files, nested folders, a hard
// link, an empty folder and a name with a line break and a direction mark.
const std::string OddName = "odd\nname\xe2\x80\xae";

void makeTree(TempTree &tree)
{
    tree.file("readme", 10);
    tree.dir("thumbs");
    for (int i = 0; i < 400; ++i)
        tree.file("thumbs/t" + std::to_string(i), 100);
    tree.dir("photos");
    for (int i = 0; i < 3; ++i)
        tree.file("photos/p" + std::to_string(i), 5'000'001);
    tree.dir("photos/2026");
    tree.file("photos/2026/a", 3'000'000);
    tree.file("photos/2026/b", 3'000'000);
    tree.dir(OddName);
    tree.file(OddName + "/seven", 7);
    tree.hardlink(OddName + "/seven", OddName + "/seven-again");
    tree.dir("empty");
}

const std::vector<std::uint64_t> Sizes{512, 4096, 65536};

// What lstat says of each folder's own files: how many, and the sizes of
// their data, a hard-linked file's once.
struct Seen {
    std::uint64_t files = 0;
    std::vector<std::uint64_t> sizes;
};
std::map<std::string, Seen> *seenFolders = nullptr;
std::set<std::pair<dev_t, ino_t>> *seenData = nullptr;

int visit(const char *path, const struct stat *info, int, FTW *level)
{
    if (level->level == 0 || S_ISDIR(info->st_mode))
        return 0;
    Seen &folder = (*seenFolders)[std::string(path, std::size_t(level->base - 1))];
    ++folder.files;
    if (seenData->insert({info->st_dev, info->st_ino}).second)
        folder.sizes.push_back(std::uint64_t(info->st_size));
    return 0;
}

// The `count` folders lstat finds leaving the most unused at `clusterBytes`.
std::vector<FolderFigures> expectedTop(const std::string &top, std::uint64_t clusterBytes,
                                       std::size_t count)
{
    std::map<std::string, Seen> found;
    std::set<std::pair<dev_t, ino_t>> data;
    seenFolders = &found;
    seenData = &data;
    EXPECT_EQ(::nftw(top.c_str(), visit, 16, FTW_PHYS), 0);
    std::vector<FolderFigures> listed;
    for (const auto &[path, seen] : found) {
        FolderFigures folder{path, seen.files, 0, 0};
        for (const std::uint64_t size : seen.sizes) {
            folder.usedBytes += size;
            folder.unusedBytes += analysis::unusedBytes(size, clusterBytes);
        }
        if (folder.unusedBytes > 0)
            listed.push_back(folder);
    }
    std::sort(listed.begin(), listed.end(), [](const FolderFigures &a, const FolderFigures &b) {
        return a.unusedBytes != b.unusedBytes ? a.unusedBytes > b.unusedBytes : a.path < b.path;
    });
    if (listed.size() > count)
        listed.resize(count);
    return listed;
}

ReportFigures walkWithTop(const std::string &path, std::size_t count)
{
    ReportFigures figures;
    EXPECT_EQ(tests::walkOnFixedDisk(path, Sizes, count, figures), WalkEnd::Done);
    return figures;
}

void expectSame(const std::vector<FolderFigures> &got, const std::vector<FolderFigures> &want)
{
    ASSERT_EQ(pathsOf(got), pathsOf(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].files, want[i].files) << got[i].path;
        EXPECT_EQ(got[i].usedBytes, want[i].usedBytes) << got[i].path;
        EXPECT_EQ(got[i].unusedBytes, want[i].unusedBytes) << got[i].path;
    }
}

TEST(TopFolders, ListWhatLstatFindsInEachFolderOfARealTree)
{
    TempTree tree;
    makeTree(tree);
    for (const std::size_t count : {std::size_t(1), std::size_t(2), MaxTop}) {
        const ReportFigures figures = walkWithTop(tree.path(), count);
        ASSERT_EQ(figures.topFolders.size(), Sizes.size());
        EXPECT_EQ(figures.topCount, count);
        for (std::size_t i = 0; i < Sizes.size(); ++i) {
            SCOPED_TRACE(std::to_string(count) + " folders at " + std::to_string(Sizes[i]));
            const std::vector<FolderFigures> &top = figures.topFolders[i];
            expectSame(top, expectedTop(tree.path(), Sizes[i], count));
            // The folder of many small files leads at every size.
            ASSERT_FALSE(top.empty());
            EXPECT_EQ(top[0].path, tree / "thumbs");
            EXPECT_EQ(top[0].files, 400u);
            if (count == MaxTop) {
                // Every folder that leaves anything is listed: together they
                // leave what the table says.
                UInt128 unused = 0;
                for (const FolderFigures &folder : top)
                    unused += folder.unusedBytes;
                EXPECT_EQ(unused, figures.candidates[i].unusedBytes);
            }
        }
    }
}

// What runReport() wrote in a format, with --top.
std::string reportText(const std::string &path, Format format, std::size_t count)
{
    platform::ThreadedDirectoryListing listing(tests::singleThreaded());
    tests::FakeVolumes volume;
    volume.add("/dev/fixed", "/", "ext4").geometry = {8, 512, 0, 262144};
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *out = ::open_memstream(&text, &size);
    std::FILE *err = std::fopen("/dev/null", "w");
    ReportOptions options;
    options.path = path;
    options.format = format;
    options.clusterSizes = Sizes;
    options.top = count;
    EXPECT_EQ(runReport(options, out, err, listing, volume, false), ExitDone);
    std::fclose(out);
    std::fclose(err);
    std::string result(text, size);
    std::free(text);
    return result;
}

// The lines of `text` that contain `part`.
std::vector<std::string> linesWith(const std::string &text, const std::string &part)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(TopFolders, GiveTheSameFiguresInTextCsvAndJson)
{
    TempTree tree;
    makeTree(tree);
    const ReportFigures figures = walkWithTop(tree.path(), 3);
    const std::string text = reportText(tree.path(), Format::Text, 3);
    const std::string csv = reportText(tree.path(), Format::Csv, 3);
    const std::string json = reportText(tree.path(), Format::Json, 3);
    const support::NumberFormat format;
    // Names from the disk stay plain text: no line break or direction mark
    // of a name reaches any of them.
    for (const std::string *report : {&text, &csv, &json})
        EXPECT_EQ(report->find("\xe2\x80\xae"), std::string::npos);

    EXPECT_EQ(
        linesWith(csv, ",rank,folder,folder_files,folder_used_bytes,folder_unused_bytes").size(),
        1u);
    for (std::size_t i = 0; i < Sizes.size(); ++i) {
        SCOPED_TRACE(Sizes[i]);
        const char *captions[] = {"512 B", "04 KB", "64 KB"};
        EXPECT_NE(text.find("leave the most unused space at " + std::string(captions[i]) + ":\n"),
                  std::string::npos)
            << text;
        const std::vector<FolderFigures> &top = figures.topFolders[i];
        ASSERT_FALSE(top.empty());
        for (std::size_t rank = 0; rank < top.size(); ++rank) {
            const FolderFigures &folder = top[rank];
            const std::string shown = terminalText(folder.path);
            // Text: one line of this folder per size it is listed at, with
            // its figures as the table writes them.
            bool found = false;
            for (const std::string &line : linesWith(text, "  " + shown)) {
                found =
                    found ||
                    (line.find(
                         format.format(analysis::megabytes(folder.unusedBytes), u"#,##0.00 MB")
                             .toStdString()) != std::string::npos &&
                     line.find(format.format(folder.files, u"#,##0").toStdString()) !=
                         std::string::npos &&
                     line.find(format.format(analysis::megabytes(folder.usedBytes), u"#,##0.0 MB")
                                   .toStdString()) != std::string::npos);
            }
            EXPECT_TRUE(found) << shown << "\n" << text;
            // CSV: the size's row, then the folder's rank and exact figures.
            const std::string csvTail = "," + std::to_string(rank + 1) + ",\"" + shown + "\"," +
                                        std::to_string(folder.files) + "," +
                                        support::decimalDigits(folder.usedBytes) + "," +
                                        support::decimalDigits(folder.unusedBytes);
            const auto rows = linesWith(csv, csvTail);
            ASSERT_EQ(rows.size(), 1u) << csvTail << "\n" << csv;
            EXPECT_EQ(
                rows[0].rfind(std::to_string(Sizes[i]) + "," +
                                  std::to_string(figures.candidates[i].equivalentDrives) + "," +
                                  support::decimalDigits(figures.candidates[i].unusedBytes) + ",",
                              0),
                0u)
                << rows[0];
            EXPECT_EQ(rows[0].size() - csvTail.size(), rows[0].rfind(csvTail));
            // JSON: the folder in the size's list.
            const std::string member =
                "{" + jsonName("path", folder.path) +
                ", \"files\": " + std::to_string(folder.files) +
                ", \"used_bytes\": " + support::decimalDigits(folder.usedBytes) +
                ", \"unused_bytes\": " + support::decimalDigits(folder.unusedBytes) + "}";
            EXPECT_NE(json.find(member), std::string::npos) << member << "\n" << json;
        }
    }
}

} // namespace top_folders_test
} // namespace vastrel::report
