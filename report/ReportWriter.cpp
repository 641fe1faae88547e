/*
 * Renders ReportFigures three ways: an aligned text table for people, CSV, and JSON. The text form
 * reuses ReportTable's captions and rows with the caller's NumberFormat. CSV and JSON write exact
 * byte counts with decimalDigits and a C-locale percentage, so their output does not depend on the
 * user's locale. Each writer builds the whole report as one string in a fixed order and keeps
 * nothing between calls.
 */
#include "report/ReportWriter.h"

#include "analysis/ClusterArithmetic.h"
#include "report/PlainText.h"
#include "report/ReportTable.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace vastrel::report {

using support::decimalDigits;

namespace {

// The share in percent with two decimals and a "." as C writes it.
std::string percentText(double share)
{
    // Built once with the C locale, whatever the user's is. A share of 0.0768 becomes 7.68 and
    // prints as "7.68" with a dot, as machine-read CSV and JSON need.
    static const support::NumberFormat plain(QLocale::c());
    return plain.format(share * 100.0, u"0.00").toStdString();
}

QString padLeft(const QString &text, qsizetype width)
{
    // The max with zero leaves a cell wider than its column as it is, instead of asking for a
    // negative count of spaces. Text is never cut.
    return QString(std::max<qsizetype>(0, width - text.size()), u' ') + text;
}

QString padRight(const QString &text, qsizetype width)
{
    return text + QString(std::max<qsizetype>(0, width - text.size()), u' ');
}

QString fromDisk(const std::string &bytes)
{
    return QString::fromStdString(terminalText(bytes));
}

// A count (drives, MB) as plain digits; one below zero reads 0.
std::string countDigits(std::int64_t value)
{
    // Negative values are clamped before the unsigned cast, which would otherwise turn -1 into a
    // huge number; -1 prints as "0".
    return decimalDigits(std::uint64_t(std::max<std::int64_t>(value, 0)));
}

// Unused space as a share of the space used (0.1 for 10 %); nothing when
// nothing is used.
std::optional<double> shareOfUsed(support::UInt128 unused, support::UInt128 used)
{
    // When nothing is used there is no share: CSV leaves the field empty and JSON writes null.
    if (used == 0)
        return std::nullopt;
    return analysis::shareOfUsed(unused, used);
}

// The lines of an aligned table: each column padded to its widest cell, on
// the left where `right` says so, else on the right; a last column aligned
// to the left is not padded.
QString alignedTable(const TableRow &captions, const std::vector<TableRow> &rows,
                     const std::array<bool, 4> &right)
{
    // Widths come from the captions and every row together. With the caption "Files" (5 wide) and
    // cells "12" and "1,234", the column is 5 wide.
    qsizetype widths[4];
    for (std::size_t column = 0; column < 4; ++column) {
        widths[column] = captions[column].size();
        for (const TableRow &row : rows)
            widths[column] = std::max(widths[column], row[column].size());
    }
    auto line = [&](const TableRow &cells) {
        QString text;
        for (std::size_t column = 0; column < 4; ++column) {
            if (column > 0)
                text += QStringLiteral("  ");
            if (right[column])
                text += padLeft(cells[column], widths[column]);
            else
                text += column == 3 ? cells[column] : padRight(cells[column], widths[column]);
        }
        return text + u'\n';
    };
    QString out = line(captions);
    for (const TableRow &row : rows)
        out += line(row);
    return out;
}

// The --top lists as text: for each candidate, a table of its folders.
QString topFoldersText(const ReportFigures &f, const support::NumberFormat &format)
{
    QString out;
    for (std::size_t i = 0; i < f.candidates.size(); ++i) {
        out += u'\n' + topHeading(f.candidates[i].clusterBytes, format) + QStringLiteral(":\n");
        const std::vector<FolderFigures> &top = topOf(f, i);
        // topOf yields an empty list for a candidate with no folders kept. That case prints one
        // line saying so, rather than a table of captions only.
        if (top.empty())
            out += QStringLiteral("  none: no folder leaves space unused\n");
        else
            out += alignedTable(topCaptions(), topRows(top, format), {true, true, true, false});
    }
    return out;
}

// A name from the disk as one CSV field: its plain text (see terminalText)
// in quotes, a quote doubled.
std::string csvField(const std::string &bytes)
{
    std::string field = "\"";
    for (const char c : terminalText(bytes)) {
        // A quote inside the name is doubled, so a"b becomes "a""b". Commas inside the quotes stay
        // part of the field.
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

} // namespace

std::string textReport(const ReportFigures &f, const support::NumberFormat &format)
{
    const auto lines = summaryLines(f, format);
    // Labels are padded to the widest label plus two spaces, so every value starts in the same
    // column.
    qsizetype labelWidth = 0;
    for (const auto &line : lines)
        labelWidth = std::max(labelWidth, line.first.size());
    QString out;
    for (const auto &[label, value] : lines)
        out += padRight(label, labelWidth + 2) + value + u'\n';

    // The comparison table: captions and cells as the window shows them.
    out += u'\n';
    out += alignedTable(comparisonCaptions(), comparisonRows(f, format), {false, true, true, true});

    if (f.topCount > 0)
        out += topFoldersText(f, format);

    // unreadableCount covers every unreadable folder, while f.unreadable keeps only the first
    // ones. With 25 counted and 20 kept, the 20 are named and a line adds "and 5 more".
    if (f.unreadableCount > 0) {
        out += u'\n' + QStringLiteral("Folders that could not be read: ") +
               format.format(f.unreadableCount, u"#,##0") + u'\n';
        for (const UnreadableFolder &folder : f.unreadable)
            out += QStringLiteral("  ") + fromDisk(folder.path) + QStringLiteral(" (") +
                   fromDisk(folder.reason) + QStringLiteral(")\n");
        if (f.unreadable.size() < f.unreadableCount)
            out += QStringLiteral("  and ") +
                   format.format(f.unreadableCount - f.unreadable.size(), u"#,##0") +
                   QStringLiteral(" more\n");
    }
    if (f.readErrors > 0)
        out += u'\n' + QStringLiteral("Other read errors: ") +
               format.format(f.readErrors, u"#,##0") + u'\n';
    return out.toStdString();
}

std::string csvReport(const ReportFigures &f)
{
    // Without a known volume cluster size, model_bytes is left empty and volume_cluster_bytes
    // prints as 0.
    const bool known = f.volumeClusterBytes > 0;
    // The whole walk's eight figures are built once and repeated at the end of every row, so each
    // line stands alone. They match the eight header names after percent_of_used.
    std::string whole = decimalDigits(f.entries) + ',' + decimalDigits(f.usedBytes) + ',' +
                        decimalDigits(f.allocatedBytes) + ',' +
                        decimalDigits(f.volumeClusterBytes) + ',' + countDigits(f.volumeTotalMB) +
                        ',' + (known ? decimalDigits(f.modelBytes()) : std::string()) + ',' +
                        decimalDigits(f.unreadableCount) + ',' + decimalDigits(f.readErrors);
    std::string out = "cluster_bytes,equivalent_drives,unused_bytes,percent_of_used,entries,"
                      "used_bytes,allocated_bytes,volume_cluster_bytes,volume_capacity_mb,"
                      "model_bytes,unreadable_folders,read_errors";
    // The five folder columns are added only when --top lists were gathered. Each data line then
    // has 17 fields, and the five trailing commas below keep a candidate with no folders at that
    // count.
    out +=
        f.topCount > 0 ? ",rank,folder,folder_files,folder_used_bytes,folder_unused_bytes\n" : "\n";
    for (std::size_t i = 0; i < f.candidates.size(); ++i) {
        const CandidateFigures &c = f.candidates[i];
        const std::vector<FolderFigures> &top = topOf(f, i);
        const auto share = shareOfUsed(c.unusedBytes, f.usedBytes);
        const std::string row = decimalDigits(c.clusterBytes) + ',' +
                                countDigits(c.equivalentDrives) + ',' +
                                decimalDigits(c.unusedBytes) + ',' +
                                (share ? percentText(*share) : std::string()) + ',' + whole;
        if (f.topCount == 0) {
            out += row + '\n';
            continue;
        }
        // One line per folder listed; a size without folders keeps its line.
        if (top.empty())
            out += row + ",,,,,\n";
        // Ranks count from 1. Each listed folder repeats its candidate's row before its own five
        // fields.
        for (std::size_t rank = 0; rank < top.size(); ++rank) {
            const FolderFigures &folder = top[rank];
            out += row + ',' + decimalDigits(rank + 1) + ',' + csvField(folder.path) + ',' +
                   decimalDigits(folder.files) + ',' + decimalDigits(folder.usedBytes) + ',' +
                   decimalDigits(folder.unusedBytes) + '\n';
        }
    }
    return out;
}

std::string jsonReport(const ReportFigures &f)
{
    const bool known = f.volumeClusterBytes > 0;
    std::string out = "{\n";
    out += "  " + jsonName("path", f.path) + ",\n";
    out += "  \"volume_cluster_bytes\": " + decimalDigits(f.volumeClusterBytes) + ",\n";
    out += "  \"volume_capacity_mb\": " + countDigits(f.volumeTotalMB) + ",\n";
    out += "  \"entries\": " + decimalDigits(f.entries) + ",\n";
    out += "  \"used_bytes\": " + decimalDigits(f.usedBytes) + ",\n";
    out += "  \"allocated_bytes\": " + decimalDigits(f.allocatedBytes) + ",\n";
    // Writes null rather than 0 when the volume is unknown, so a reader can tell absent from zero.
    out += "  \"model_bytes\": " + (known ? decimalDigits(f.modelBytes()) : std::string("null")) +
           ",\n";
    out += "  \"cluster_sizes\": [";
    for (std::size_t i = 0; i < f.candidates.size(); ++i) {
        const CandidateFigures &c = f.candidates[i];
        const auto share = shareOfUsed(c.unusedBytes, f.usedBytes);
        // Every element after the first is preceded by a comma, so no trailing comma is written;
        // JSON does not allow one.
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"cluster_bytes\": " + decimalDigits(c.clusterBytes) +
               ", \"equivalent_drives\": " + countDigits(c.equivalentDrives) +
               ", \"unused_bytes\": " + decimalDigits(c.unusedBytes) +
               ", \"percent_of_used\": " + (share ? percentText(*share) : std::string("null"));
        if (f.topCount > 0) {
            out += ", \"top_folders\": [";
            const std::vector<FolderFigures> &top = topOf(f, i);
            for (std::size_t j = 0; j < top.size(); ++j) {
                const FolderFigures &folder = top[j];
                out += j == 0 ? "\n" : ",\n";
                out += "      {" + jsonName("path", folder.path) +
                       ", \"files\": " + decimalDigits(folder.files) +
                       ", \"used_bytes\": " + decimalDigits(folder.usedBytes) +
                       ", \"unused_bytes\": " + decimalDigits(folder.unusedBytes) + "}";
            }
            // An empty list closes at once as "[]", while a filled one closes on a new indented
            // line.
            out += top.empty() ? "]" : "\n    ]";
        }
        out += "}";
    }
    out += f.candidates.empty() ? "],\n" : "\n  ],\n";
    // This count includes every unreadable folder, but the list below holds only those kept, so
    // the two can differ.
    out += "  \"unreadable_folders\": " + decimalDigits(f.unreadableCount) + ",\n";
    out += "  \"unreadable_folder_list\": [";
    for (std::size_t i = 0; i < f.unreadable.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += "    {" + jsonName("path", f.unreadable[i].path) + ", \"reason\": \"" +
               jsonText(f.unreadable[i].reason) + "\"}";
    }
    out += f.unreadable.empty() ? "],\n" : "\n  ],\n";
    // read_errors is the last member, the only one with no comma after it.
    out += "  \"read_errors\": " + decimalDigits(f.readErrors) + "\n";
    out += "}\n";
    return out;
}

} // namespace vastrel::report
