/*
 * Assembles the whole HTML report as one string. htmlReport writes the head with its inline styles
 * and policy. It then adds the summary as a definition list, the comparison table with the
 * unused-space chart, and the size histogram with its table. After those come the per-candidate
 * folder lists when topCount is above zero, and the folders that could not be read. Every table
 * goes through one helper that takes a caption, header captions, rows of QString and a kind per
 * column. Its rows and captions come from the same functions as the text report, turned into
 * vectors by cells.
 */
#include "report/HtmlReport.h"

#include "report/HtmlCharts.h"
#include "report/PlainText.h"
#include "report/ReportTable.h"

#include <vector>

namespace vastrel::report {

namespace {

// The page's styles: the browser's light or dark theme, figures aligned.
constexpr const char *Style = R"(:root {
  color-scheme: light dark;
  --page: #ffffff; --text: #1b1b1f; --muted: #5b5b66; --rule: #d4d4dc; --band: #f3f3f7;
  --curve: #1f5fa8; --bar: #3a7d44; --mark: #b0452e;
}
@media (prefers-color-scheme: dark) {
  :root {
    --page: #16161a; --text: #e9e9ee; --muted: #a7a7b3; --rule: #3b3b45; --band: #202027;
    --curve: #7fb2f0; --bar: #7cc488; --mark: #f08a70;
  }
}
body { background: var(--page); color: var(--text); margin: 2rem auto; max-width: 56rem;
  padding: 0 1rem; font: 15px/1.45 system-ui, "DejaVu Sans", sans-serif; }
h1 { font-size: 1.5rem; margin: 0 0 1rem; }
h2 { font-size: 1.2rem; margin: 2rem 0 .6rem; border-bottom: 1px solid var(--rule); }
h3 { font-size: 1rem; margin: 1.2rem 0 .4rem; }
dl { display: grid; grid-template-columns: max-content auto; gap: .2rem 1rem; margin: 0; }
dt { color: var(--muted); }
dd { margin: 0; overflow-wrap: anywhere; }
table { border-collapse: collapse; margin: .4rem 0 1rem; }
caption { text-align: left; color: var(--muted); padding-bottom: .3rem; }
th, td { padding: .2rem .8rem; border-bottom: 1px solid var(--rule); text-align: left; }
th { font-weight: 600; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
td.path { overflow-wrap: anywhere; }
tbody tr:nth-child(even) { background: var(--band); }
figure { margin: 0; }
svg.chart { width: 100%; height: auto; display: block; }
svg.chart text { fill: var(--text); font-size: 11px; }
svg.chart .axis-title { fill: var(--muted); font-size: 13px; }
svg.chart .axis { stroke: var(--text); stroke-width: 1; }
svg.chart .grid { stroke: var(--rule); stroke-width: 1; }
svg.chart .curve { fill: none; stroke: var(--curve); stroke-width: 2.5; }
svg.chart .point { fill: var(--curve); }
svg.chart .bar { fill: var(--bar); }
svg.chart .mark { stroke: var(--mark); stroke-width: 1.5; stroke-dasharray: 5 3; }
svg.chart .mark-label { fill: var(--mark); font-size: 11px; paint-order: stroke;
  stroke: var(--page); stroke-width: 3px; }
)";

// How a column's cells are set: text, figures aligned to the right, or a
// path that may break anywhere.
enum class Column { Text, Number, Path };

// A table with its caption (none when empty), its header row and its rows;
// the first cell of a row names it for screen readers.
std::string table(const QString &caption, const std::vector<QString> &captions,
                  const std::vector<std::vector<QString>> &rows, const std::vector<Column> &columns)
{
    // Columns past the end of `columns` count as text. A Text column gets no class, so the default
    // left alignment of th and td applies.
    auto cellClass = [&](std::size_t column) -> std::string {
        switch (column < columns.size() ? columns[column] : Column::Text) {
        case Column::Number:
            return " class=\"number\"";
        case Column::Path:
            return " class=\"path\"";
        case Column::Text:
            break;
        }
        return {};
    };
    std::string out = "<table>\n";
    // An empty caption writes no <caption> element; the top lists pass none because their heading
    // already stands above them.
    if (!caption.isEmpty())
        out += "<caption>" + htmlEscaped(caption) + "</caption>\n";
    out += "<thead><tr>";
    for (std::size_t column = 0; column < captions.size(); ++column)
        out +=
            "<th scope=\"col\"" + cellClass(column) + ">" + htmlEscaped(captions[column]) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    // Each cell of a row is written as it comes, however many there are. The first cell is a th
    // with scope row, so a screen reader names the row by it.
    for (const std::vector<QString> &row : rows) {
        out += "<tr>";
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::string cell = column == 0 ? "th" : "td";
            out += "<" + cell + (column == 0 ? " scope=\"row\"" : "") + cellClass(column) + ">" +
                   htmlEscaped(row[column]) + "</" + cell + ">";
        }
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

std::vector<QString> cells(const TableRow &row)
{
    // Copies the cells of a TableRow, taken as a range of QString, into the vector the table
    // helper expects.
    return {row.begin(), row.end()};
}

std::vector<std::vector<QString>> cells(const std::vector<TableRow> &rows)
{
    std::vector<std::vector<QString>> out;
    for (const TableRow &row : rows)
        out.push_back(cells(row));
    return out;
}

// The histogram's figures as a table: the steps that hold files.
std::string sizeTable(const ReportFigures &f, const support::NumberFormat &format)
{
    std::vector<std::vector<QString>> rows;
    // Step 0 holds the empty files, shown as from 0 B below 1 B. Step k runs from 2^(k-1) to below
    // 2^k, so step 13 reads from 4 KB below 8 KB. Empty steps are left out here, while the
    // histogram keeps their slots.
    for (std::size_t k = 0; k < f.fileSizes.size(); ++k) {
        if (f.fileSizes[k] == 0)
            continue;
        if (k == 0)
            rows.push_back({QStringLiteral("0 B"), QStringLiteral("1 B"),
                            format.format(f.fileSizes[k], u"#,##0")});
        else
            rows.push_back({powerCaption(int(k) - 1, format), powerCaption(int(k), format),
                            format.format(f.fileSizes[k], u"#,##0")});
    }
    // When no step holds a file, a sentence takes the place of an empty table.
    if (rows.empty())
        return "<p>No files.</p>\n";
    return table(QStringLiteral("Files by size"),
                 {QStringLiteral("From"), QStringLiteral("Below"), QStringLiteral("Files")}, rows,
                 {Column::Number, Column::Number, Column::Number});
}

} // namespace

std::string htmlReport(const ReportFigures &f, const support::NumberFormat &format)
{
    // terminalText first turns the raw bytes into UTF-8 with control and direction characters
    // written as escapes; htmlEscaped then makes markup characters inert. The result is used in
    // both the title and the heading.
    const std::string folder = htmlEscaped(QString::fromStdString(terminalText(f.path)));
    // default-src 'none' stops the page from loading anything at all. style-src 'unsafe-inline' is
    // what lets the inline <style> below apply, and there is no script to allow.
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                       "'none'; style-src 'unsafe-inline'\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, "
                       "initial-scale=1\">\n"
                       "<meta name=\"color-scheme\" content=\"light dark\">\n<title>Vastrel: " +
                       folder + "</title>\n<style>\n" + Style + "</style>\n</head>\n<body>\n";
    page += "<main>\n<h1>Unused space of " + folder + "</h1>\n<dl>\n";
    // Each summary line is a caption and its value, written as a term and its description; the
    // grid style of dl sets them in two columns.
    for (const auto &[caption, value] : summaryLines(f, format))
        page += "<dt>" + htmlEscaped(caption) + "</dt><dd>" + htmlEscaped(value) + "</dd>\n";
    page += "</dl>\n";

    page += "<h2>Unused space by cluster size</h2>\n";
    // The table carries the same figures as the chart after it, so every value of the chart can
    // also be read as text.
    page += table(QStringLiteral("The space the files leave unused in their last cluster"),
                  cells(comparisonCaptions()), cells(comparisonRows(f, format)),
                  {Column::Text, Column::Number, Column::Number, Column::Number});
    page += "<figure>\n" + unusedChart(f, format) + "</figure>\n";

    page += "<h2>File sizes</h2>\n<p>Files by size, each step twice the one before; the dashed "
            "lines mark the cluster sizes. A file leaves the most unused when it just passes a "
            "whole number of clusters.</p>\n";
    page += "<figure>\n" + sizeHistogram(f, format) + "</figure>\n";
    page += sizeTable(f, format);

    if (f.topCount > 0) {
        page += "<h2>Folders that leave the most unused space</h2>\n<p>Each folder's own "
                "files, not those of its subfolders.</p>\n";
        // One list per candidate, in the order of f.candidates; topOf gives the folders for
        // candidate index i.
        for (std::size_t i = 0; i < f.candidates.size(); ++i) {
            const QString heading = topHeading(f.candidates[i].clusterBytes, format);
            const std::vector<FolderFigures> &top = topOf(f, i);
            // An empty list still gets its heading, followed by a sentence, so every candidate
            // keeps its place in the page.
            if (top.empty()) {
                page += "<h3>" + htmlEscaped(heading) +
                        "</h3>\n<p>None: no folder leaves space unused.</p>\n";
                continue;
            }
            page += "<h3>" + htmlEscaped(heading) + "</h3>\n";
            page += table(QString(), cells(topCaptions()), cells(topRows(top, format)),
                          {Column::Number, Column::Number, Column::Number, Column::Path});
        }
    }

    if (f.unreadableCount > 0) {
        page += "<h2>Folders that could not be read: " +
                htmlEscaped(format.format(f.unreadableCount, u"#,##0")) + "</h2>\n<ul>\n";
        for (const UnreadableFolder &unreadable : f.unreadable)
            page += "<li>" + htmlEscaped(QString::fromStdString(terminalText(unreadable.path))) +
                    " (" + htmlEscaped(QString::fromStdString(terminalText(unreadable.reason))) +
                    ")</li>\n";
        // f.unreadable can hold fewer folders than were counted, and the rest are given as a
        // number: 120 counted with 100 listed gives "and 20 more".
        if (f.unreadable.size() < f.unreadableCount)
            page += "<li>and " +
                    htmlEscaped(format.format(f.unreadableCount - f.unreadable.size(), u"#,##0")) +
                    " more</li>\n";
        page += "</ul>\n";
    }
    // Read errors other than the unreadable folders are given only as a count.
    if (f.readErrors > 0)
        page += "<p>Other read errors: " + htmlEscaped(format.format(f.readErrors, u"#,##0")) +
                "</p>\n";
    return page + "</main>\n</body>\n</html>\n";
}

} // namespace vastrel::report
