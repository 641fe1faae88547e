#include "report/ReportWriter.h"

#include "analysis/ClusterArithmetic.h"
#include "report/PlainText.h"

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
    static const support::NumberFormat plain(QLocale::c());
    return plain.format(share * 100.0, u"0.00").toStdString();
}

// A candidate size as the table's first column shows it: "02 KB" and up as
// the window writes its rows, "512 B" below a KB.
QString sizeCaption(std::uint64_t bytes, const support::NumberFormat &format)
{
    if (bytes < 1024)
        return format.format(bytes, u"0 B");
    return format.format(bytes / 1024, u"00 KB");
}

// The volume's cluster size in a sentence: "4 KB", "512 B".
QString clusterCaption(std::uint64_t bytes, const support::NumberFormat &format)
{
    if (bytes < 1024 || bytes % 1024 != 0)
        return format.format(bytes, u"#,##0 B");
    return format.format(bytes / 1024, u"#,##0 KB");
}

QString padLeft(const QString &text, qsizetype width)
{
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
    return decimalDigits(std::uint64_t(std::max<std::int64_t>(value, 0)));
}

// Unused space as a share of the space used (0.1 for 10 %); nothing when
// nothing is used.
std::optional<double> shareOfUsed(support::UInt128 unused, support::UInt128 used)
{
    if (used == 0)
        return std::nullopt;
    return analysis::shareOfUsed(unused, used);
}

// The folders listed for the candidate `i`; none without --top.
const std::vector<FolderFigures> &topOf(const ReportFigures &f, std::size_t i)
{
    static const std::vector<FolderFigures> none;
    return i < f.topFolders.size() ? f.topFolders[i] : none;
}

// The --top lists as text: for each candidate, a table of its folders.
QString topFoldersText(const ReportFigures &f, const support::NumberFormat &format)
{
    const QString captions[4] = {QStringLiteral("Unused Space"), QStringLiteral("Files"),
                                 QStringLiteral("Space Used"), QStringLiteral("Folder")};
    QString out;
    for (std::size_t i = 0; i < f.candidates.size(); ++i) {
        const std::vector<FolderFigures> &top = topOf(f, i);
        out += u'\n' + QStringLiteral("Folders whose own files leave the most unused space at ") +
               sizeCaption(f.candidates[i].clusterBytes, format) + QStringLiteral(":\n");
        if (top.empty()) {
            out += QStringLiteral("  none: no folder leaves space unused\n");
            continue;
        }
        std::vector<std::array<QString, 4>> rows;
        for (const FolderFigures &folder : top)
            rows.push_back({format.format(analysis::megabytes(folder.unusedBytes), u"#,##0.00 MB"),
                            format.format(folder.files, u"#,##0"),
                            format.format(analysis::megabytes(folder.usedBytes), u"#,##0.0 MB"),
                            fromDisk(folder.path)});
        qsizetype widths[3];
        for (int column = 0; column < 3; ++column) {
            widths[column] = captions[column].size();
            for (const auto &row : rows)
                widths[column] = std::max(widths[column], row[std::size_t(column)].size());
        }
        auto line = [&](const QString *cells) {
            QString text;
            for (int column = 0; column < 3; ++column)
                text += padLeft(cells[column], widths[column]) + QStringLiteral("  ");
            return text + cells[3] + u'\n';
        };
        out += line(captions);
        for (const auto &row : rows)
            out += line(row.data());
    }
    return out;
}

// A name from the disk as one CSV field: its plain text (see terminalText)
// in quotes, a quote doubled.
std::string csvField(const std::string &bytes)
{
    std::string field = "\"";
    for (const char c : terminalText(bytes)) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

} // namespace

std::string textReport(const ReportFigures &f, const support::NumberFormat &format)
{
    auto bytes = [&](support::UInt128 value) {
        return format.format(analysis::megabytes(value), u"#,##0.0 MB") + QStringLiteral(" (") +
               format.format(value, u"#,##0") + QStringLiteral(" bytes)");
    };

    std::vector<std::pair<QString, QString>> lines;
    lines.emplace_back(QStringLiteral("Folder:"), fromDisk(f.path));
    if (f.volumeClusterBytes > 0)
        lines.emplace_back(QStringLiteral("Total Disk Space:"),
                           format.format(f.volumeTotalMB, u"#,##0 MB") +
                               QStringLiteral(", clusters of ") +
                               clusterCaption(f.volumeClusterBytes, format) +
                               QStringLiteral(" (the volume holding the folder)"));
    else
        lines.emplace_back(QStringLiteral("Total Disk Space:"), QStringLiteral("unknown"));
    lines.emplace_back(QStringLiteral("Entries:"),
                       format.format(f.entries, u"#,##0") +
                           QStringLiteral(" (files, folders and links)"));
    lines.emplace_back(QStringLiteral("Space used:"), bytes(f.usedBytes));
    lines.emplace_back(QStringLiteral("Allocated on disk:"),
                       bytes(f.allocatedBytes) + QStringLiteral(", the blocks the files hold now"));
    if (f.volumeClusterBytes > 0)
        lines.emplace_back(QStringLiteral("In whole ") +
                               clusterCaption(f.volumeClusterBytes, format) +
                               QStringLiteral(" clusters:"),
                           bytes(f.modelBytes()));

    qsizetype labelWidth = 0;
    for (const auto &line : lines)
        labelWidth = std::max(labelWidth, line.first.size());
    QString out;
    for (const auto &[label, value] : lines)
        out += padRight(label, labelWidth + 2) + value + u'\n';

    // The comparison table: captions and cells as the window shows them.
    const QString captions[4] = {QStringLiteral("Cluster Size"),
                                 QStringLiteral("Equivalent Drives"),
                                 QStringLiteral("Unused Space"), QStringLiteral("% of Used")};
    std::vector<std::array<QString, 4>> rows;
    for (const CandidateFigures &c : f.candidates) {
        const auto share = shareOfUsed(c.unusedBytes, f.usedBytes);
        rows.push_back({sizeCaption(c.clusterBytes, format),
                        format.format(c.equivalentDrives, u"0"),
                        format.format(analysis::megabytes(c.unusedBytes), u"#,##0.00 MB"),
                        share ? format.format(*share, u"0.00 %") : QString()});
    }
    qsizetype widths[4];
    for (int column = 0; column < 4; ++column) {
        widths[column] = captions[column].size();
        for (const auto &row : rows)
            widths[column] = std::max(widths[column], row[std::size_t(column)].size());
    }
    auto tableLine = [&](const QString *cells) {
        QString line = padRight(cells[0], widths[0]);
        for (int column = 1; column < 4; ++column)
            line += QStringLiteral("  ") + padLeft(cells[column], widths[column]);
        return line + u'\n';
    };
    out += u'\n';
    out += tableLine(captions);
    for (const auto &row : rows)
        out += tableLine(row.data());

    if (f.topCount > 0)
        out += topFoldersText(f, format);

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
    const bool known = f.volumeClusterBytes > 0;
    std::string whole = decimalDigits(f.entries) + ',' + decimalDigits(f.usedBytes) + ',' +
                        decimalDigits(f.allocatedBytes) + ',' +
                        decimalDigits(f.volumeClusterBytes) + ',' + countDigits(f.volumeTotalMB) +
                        ',' + (known ? decimalDigits(f.modelBytes()) : std::string()) + ',' +
                        decimalDigits(f.unreadableCount) + ',' + decimalDigits(f.readErrors);
    std::string out = "cluster_bytes,equivalent_drives,unused_bytes,percent_of_used,entries,"
                      "used_bytes,allocated_bytes,volume_cluster_bytes,volume_capacity_mb,"
                      "model_bytes,unreadable_folders,read_errors";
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
    out += "  \"model_bytes\": " + (known ? decimalDigits(f.modelBytes()) : std::string("null")) +
           ",\n";
    out += "  \"cluster_sizes\": [";
    for (std::size_t i = 0; i < f.candidates.size(); ++i) {
        const CandidateFigures &c = f.candidates[i];
        const auto share = shareOfUsed(c.unusedBytes, f.usedBytes);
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
            out += top.empty() ? "]" : "\n    ]";
        }
        out += "}";
    }
    out += f.candidates.empty() ? "],\n" : "\n  ],\n";
    out += "  \"unreadable_folders\": " + decimalDigits(f.unreadableCount) + ",\n";
    out += "  \"unreadable_folder_list\": [";
    for (std::size_t i = 0; i < f.unreadable.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += "    {" + jsonName("path", f.unreadable[i].path) + ", \"reason\": \"" +
               jsonText(f.unreadable[i].reason) + "\"}";
    }
    out += f.unreadable.empty() ? "],\n" : "\n  ],\n";
    out += "  \"read_errors\": " + decimalDigits(f.readErrors) + "\n";
    out += "}\n";
    return out;
}

} // namespace vastrel::report
