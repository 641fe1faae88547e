/*
 * Turns ReportFigures into the captions and cell texts that reports print: summary lines, one
 * comparison row per candidate, and each candidate's folder list. Every number goes through the
 * caller's NumberFormat with a fixed pattern, so the locale picks the separators while the units
 * stay fixed here. The functions keep no state between calls, apart from the constant empty list
 * that topOf hands out.
 */
#include "report/ReportTable.h"

#include "analysis/ClusterArithmetic.h"
#include "report/PlainText.h"

namespace vastrel::report {

namespace {

// The volume's cluster size in a sentence: "4 KB", "512 B".
QString clusterCaption(std::uint64_t bytes, const support::NumberFormat &format)
{
    // Only whole kilobytes are shown in KB. 4096 passes both tests and shows as 4 with the KB
    // pattern. 1536 (remainder 512) and 512 (below 1024) stay in bytes, so a cluster size is never
    // rounded in this sentence.
    if (bytes < 1024 || bytes % 1024 != 0)
        return format.format(bytes, u"#,##0 B");
    return format.format(bytes / 1024, u"#,##0 KB");
}

QString fromDisk(const std::string &bytes)
{
    return QString::fromStdString(terminalText(bytes));
}

} // namespace

QString sizeCaption(std::uint64_t bytes, const support::NumberFormat &format)
{
    // Sizes below 1024 read in bytes. From 1024 up the integer quotient is shown, so 4096 gives 4
    // under the KB pattern.
    if (bytes < 1024)
        return format.format(bytes, u"0 B");
    return format.format(bytes / 1024, u"00 KB");
}

QString shareCaption(support::UInt128 unused, support::UInt128 used,
                     const support::NumberFormat &format)
{
    // With nothing used there is no share to show, so the cell stays empty instead of asking
    // shareOfUsed for a share of nothing.
    if (used == 0)
        return QString();
    return format.format(analysis::shareOfUsed(unused, used), u"0.00 %");
}

QString unusedCaption(support::UInt128 bytes, const support::NumberFormat &format)
{
    return format.format(analysis::megabytes(bytes), u"#,##0.00 MB");
}

std::vector<std::pair<QString, QString>> summaryLines(const ReportFigures &f,
                                                      const support::NumberFormat &format)
{
    // Each byte figure appears twice: in MB with one decimal for reading, and as exact bytes in
    // parentheses.
    auto bytes = [&](support::UInt128 value) {
        return format.format(analysis::megabytes(value), u"#,##0.0 MB") + QStringLiteral(" (") +
               format.format(value, u"#,##0") + QStringLiteral(" bytes)");
    };

    std::vector<std::pair<QString, QString>> lines;
    lines.emplace_back(QStringLiteral("Folder:"), fromDisk(f.path));
    // A zero cluster size means the volume's geometry was not found. Total space then reads
    // "unknown", and the whole-cluster line further down is left out for the same reason.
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
    return lines;
}

TableRow comparisonCaptions()
{
    return {QStringLiteral("Cluster Size"), QStringLiteral("Equivalent Drives"),
            QStringLiteral("Unused Space"), QStringLiteral("% of Used")};
}

std::vector<TableRow> comparisonRows(const ReportFigures &f, const support::NumberFormat &format)
{
    std::vector<TableRow> rows;
    // Rows follow the order of f.candidates. Each share is taken against the whole walk's used
    // bytes.
    for (const CandidateFigures &c : f.candidates)
        rows.push_back({sizeCaption(c.clusterBytes, format),
                        format.format(c.equivalentDrives, u"0"),
                        unusedCaption(c.unusedBytes, format),
                        shareCaption(c.unusedBytes, f.usedBytes, format)});
    return rows;
}

TableRow topCaptions()
{
    return {QStringLiteral("Unused Space"), QStringLiteral("Files"), QStringLiteral("Space Used"),
            QStringLiteral("Folder")};
}

std::vector<TableRow> topRows(const std::vector<FolderFigures> &folders,
                              const support::NumberFormat &format)
{
    std::vector<TableRow> rows;
    for (const FolderFigures &folder : folders)
        rows.push_back({unusedCaption(folder.unusedBytes, format),
                        format.format(folder.files, u"#,##0"),
                        format.format(analysis::megabytes(folder.usedBytes), u"#,##0.0 MB"),
                        fromDisk(folder.path)});
    return rows;
}

QString topHeading(std::uint64_t clusterBytes, const support::NumberFormat &format)
{
    return QStringLiteral("Folders whose own files leave the most unused space at ") +
           sizeCaption(clusterBytes, format);
}

const std::vector<FolderFigures> &topOf(const ReportFigures &f, std::size_t i)
{
    // A reference needs an object that outlives the call, so the function-local static empty
    // vector stands for a missing list. Any index past topFolders returns it, for example when no
    // --top list was gathered and topFolders is empty.
    static const std::vector<FolderFigures> none;
    return i < f.topFolders.size() ? f.topFolders[i] : none;
}

} // namespace vastrel::report
