// The HTML report: the text report's figures in its tables and in the
// charts' text alternatives, on a real tree where a folder of many small
// files dominates; the file sizes counted in steps that double; names from
// the disk as plain text.

#include "report/HtmlReport.h"

#include "analysis/WalkTally.h"
#include "report/HtmlCharts.h"
#include "report/ReportOptions.h"
#include "report/ReportTable.h"
#include "report/ReportWalk.h"
#include "report/ReportWriter.h"
#include "tests/TempTree.h"
#include "tests/report/FixedDiskWalk.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace vastrel::report {
namespace html_report_test {

using tests::TempTree;

// A folder of 500 small files beside two large ones, a file of exactly one
// 4 KB cluster and an empty file.
void makeTree(TempTree &tree)
{
    // The cache folder's 500 files of 300 bytes each leave most of every cluster unused, so it
    // should lead each top list; at 4,096-byte clusters each file leaves 3,796 bytes, 1,898,000 in
    // all.
    tree.dir("cache");
    for (int i = 0; i < 500; ++i)
        tree.file("cache/c" + std::to_string(i), 300);
    tree.dir("video");
    // Two files of 50,000,123 bytes fall in the size step from 2^25 (33,554,432) to under 2^26
    // (67,108,864), which the test reads at index 26.
    tree.file("video/a", 50'000'123);
    tree.file("video/b", 50'000'123);
    // Exactly one 4,096-byte cluster lands in step 13 (4,096 to under 8,192), and the zero-byte
    // file alone in step 0.
    tree.file("notes", 4096);
    tree.file("empty", 0);
}

ReportFigures walkTree(const std::string &path, std::size_t top)
{
    ReportFigures figures;
    // EXPECT rather than ASSERT, as gtest's ASSERT macros need a function that returns void; a
    // failed walk still hands back whatever figures were filled.
    EXPECT_EQ(tests::walkOnFixedDisk(path, htmlCandidates(), top, figures), WalkEnd::Done);
    return figures;
}

// The text between `start` and the next `end` after it in `text`.
std::string between(const std::string &text, const std::string &start, const std::string &end)
{
    // An absent start gives an empty string, which the callers catch with ASSERT_FALSE or by a
    // later find failing.
    const std::size_t from = text.find(start);
    if (from == std::string::npos)
        return {};
    // If end is missing, to is npos and the unsigned length wraps to a huge count, so substr keeps
    // the rest of text.
    const std::size_t to = text.find(end, from + start.size());
    return text.substr(from + start.size(), to - from - start.size());
}

// Escapes a label as the page does, so expected cells and sentences can be built from the table
// rows.
std::string plain(const QString &text)
{
    return htmlEscaped(text);
}

TEST(HtmlReport, HoldsTheTextReportsFiguresInTablesAndChartText)
{
    TempTree tree;
    makeTree(tree);
    const ReportFigures figures = walkTree(tree.path(), 2);
    const support::NumberFormat format(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string html = htmlReport(figures, format);
    const std::string text = textReport(figures, format);
    // The unused chart's text alternative, searched below for each row's sentence.
    const std::string unusedText = between(html, "<desc id=\"unused-chart-desc\">", "</desc>");
    ASSERT_FALSE(unusedText.empty()) << html;

    // The count comes from htmlCandidates, not from top; twelve cluster sizes are expected, each
    // giving one comparison row and one top list.
    ASSERT_EQ(figures.candidates.size(), 12u);
    const std::vector<TableRow> rows = comparisonRows(figures, format);
    for (const TableRow &row : rows) {
        SCOPED_TRACE(row[0].toStdString());
        // The text report's line of this size...
        bool inText = false;
        std::size_t at = 0;
        // A label can open more than one line of the text report, so every line starting with it
        // and a space is tried; moving at on by one passes the current match.
        while ((at = text.find("\n" + row[0].toStdString() + " ", at)) != std::string::npos) {
            const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
            inText = inText || (line.find(row[2].toStdString()) != std::string::npos &&
                                line.find(row[3].toStdString()) != std::string::npos);
            ++at;
        }
        EXPECT_TRUE(inText) << text;
        // ...is the page's table row, and the chart says the same.
        EXPECT_NE(html.find("<tr><th scope=\"row\">" + plain(row[0]) +
                            "</th><td class=\"number\">" + plain(row[1]) +
                            "</td><td class=\"number\">" + plain(row[2]) +
                            "</td><td class=\"number\">" + plain(row[3]) + "</td></tr>"),
                  std::string::npos);
        EXPECT_NE(unusedText.find(plain(row[0] + QStringLiteral(": ") + row[2] +
                                        QStringLiteral(" unused, ") + row[3] +
                                        QStringLiteral(" of used"))),
                  std::string::npos)
            << unusedText;
    }
    for (const auto &[caption, value] : summaryLines(figures, format))
        EXPECT_NE(html.find("<dt>" + plain(caption) + "</dt><dd>" + plain(value) + "</dd>"),
                  std::string::npos)
            << caption.toStdString();

    // The folder of small files leads every list, in the page as in the text.
    for (std::size_t i = 0; i < figures.candidates.size(); ++i) {
        // topFolders is indexed like candidates, one list per cluster size.
        const std::vector<TableRow> top = topRows(figures.topFolders[i], format);
        ASSERT_FALSE(top.empty());
        EXPECT_EQ(figures.topFolders[i][0].path, tree / "cache");
        for (const TableRow &row : top)
            EXPECT_NE(html.find("<tr><th scope=\"row\" class=\"number\">" + plain(row[0]) +
                                "</th><td class=\"number\">" + plain(row[1]) +
                                "</td><td class=\"number\">" + plain(row[2]) +
                                "</td><td class=\"path\">" + plain(row[3]) + "</td></tr>"),
                      std::string::npos)
                << row[3].toStdString();
    }

    // Files by size: 300 bytes lie from 256 to under 512, 50,000,123 from
    // 2^25 to under 2^26; the empty file on its own; no folder among them.
    EXPECT_EQ(figures.fileSizes[0], 1u);
    // Step i holds sizes from 2^(i-1) to under 2^i, with step 0 for empty files: 300 has nine
    // binary digits, so index 9; 4,096 is 2^12, so index 13; 50,000,123 needs 26 digits.
    EXPECT_EQ(figures.fileSizes[9], 500u);
    EXPECT_EQ(figures.fileSizes[13], 1u);
    EXPECT_EQ(figures.fileSizes[26], 2u);
    std::uint64_t files = 0;
    for (const std::uint64_t count : figures.fileSizes)
        files += count;
    // 500 + 2 + 1 + 1 = 504 files; the two folders add nothing.
    EXPECT_EQ(files, 504u);
    EXPECT_NE(
        html.find("<tr><th scope=\"row\" class=\"number\">256 B</th><td class=\"number\">512 B</td>"
                  "<td class=\"number\">500</td></tr>"),
        std::string::npos);
    // 2^25 bytes is 32,768 KB and 2^26 is 65,536 KB, the bounds of step 26 written in kilobytes.
    EXPECT_NE(html.find("<tr><th scope=\"row\" class=\"number\">32,768 KB</th><td "
                        "class=\"number\">65,536 KB</td>"
                        "<td class=\"number\">2</td></tr>"),
              std::string::npos);
    const std::string sizeText = between(html, "<desc id=\"size-chart-desc\">", "</desc>");
    EXPECT_NE(sizeText.find("from 256 B to under 512 B: 500 files"), std::string::npos) << sizeText;
    EXPECT_NE(sizeText.find("0 B: 1 file;"), std::string::npos) << sizeText;
    EXPECT_NE(sizeText.find("Cluster sizes marked: 512 B, 01 KB, 02 KB"), std::string::npos)
        << sizeText;
}

TEST(HtmlReport, CountsFileSizesInStepsThatDoubleWithDataOnce)
{
    // A single cluster size of 4,096; the tally is fed entries directly, with no walk.
    analysis::WalkTally tally({4096});
    platform::DirEntry entry;
    entry.name = "f";
    // Sizes go 0 to step 0, 1 to step 1, 2 and 3 to step 2, 4,096 and 4,097 to step 13, and the
    // largest 64-bit value to step 64, so steps has at least 65 entries.
    for (const std::uint64_t size :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3},
          std::uint64_t{4096}, std::uint64_t{4097}, ~std::uint64_t{0}}) {
        entry.size = size;
        tally.counted(entry, true);
    }
    // Passing false must leave steps[64] at 1, as this data was counted already.
    tally.counted(entry, false); // a further name of the same data
    // A folder of size 0 must leave steps[0] at 1: folders are not counted as files.
    entry.isDirectory = true;
    entry.size = 0;
    tally.counted(entry, true);
    const auto &steps = tally.figures().fileSizes;
    EXPECT_EQ(steps[0], 1u);
    EXPECT_EQ(steps[1], 1u);
    EXPECT_EQ(steps[2], 2u);
    EXPECT_EQ(steps[13], 2u);
    EXPECT_EQ(steps[64], 1u);
}

TEST(HtmlReport, ShowsNamesFromTheDiskAsPlainText)
{
    // A path with markup, an ampersand, both quote marks, a newline and raw non-ASCII bytes, the
    // last of them not valid UTF-8.
    const std::string odd = "/m/<b>bold</b> & \"q\" 'a'\n\xe2\x80\xae\xff";
    ReportFigures f;
    f.path = odd;
    f.usedBytes = 1;
    f.candidates = {{4096, 1, 4095}};
    f.fileSizes[1] = 1;
    f.topCount = 1;
    f.topFolders = {{{odd + "/<script>x</script>", 1, 1, 4095}}};
    f.unreadableCount = 1;
    f.unreadable = {{odd + "/<i>", "Permission denied"}};
    // The C locale keeps number formatting independent of the machine.
    const std::string html = htmlReport(f, support::NumberFormat(QLocale::c()));
    // None of the raw text may reach the page, not even the newline after 'a' or the raw bytes.
    for (const char *markup : {"<b>", "<script>", "<i>", "'a'\n", "\xe2\x80\xae", "\xff"})
        EXPECT_EQ(html.find(markup), std::string::npos) << markup;
    // Markup characters become entities and the newline and raw bytes become backslash escapes;
    // this same form is expected in the title, the table cell and the list of unreadable folders.
    const std::string shown =
        "/m/&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot; &#39;a&#39;\\n\\u202e\\xff";
    EXPECT_NE(html.find("<title>Vastrel: " + shown + "</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td class=\"path\">" + shown + "/&lt;script&gt;x&lt;/script&gt;</td>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<li>" + shown + "/&lt;i&gt; (Permission denied)</li>"), std::string::npos)
        << html;
}

} // namespace html_report_test
} // namespace vastrel::report
