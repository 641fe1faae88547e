#pragma once

#include "report/ReportFigures.h"
#include "support/NumberFormat.h"

#include <QString>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vastrel::report {

// The cells of the reports for people, shared by the text and the HTML
// report so that both show the same figures in the same words: the window's
// captions and units (KB of 1024 bytes, MB of 1,024,000 bytes) in the
// locale of `format`, names from the disk as plain text (see terminalText).

// A row of four cells.
using TableRow = std::array<QString, 4>;

// The lines above the comparison table: a caption ("Space used:") and its value.
std::vector<std::pair<QString, QString>> summaryLines(const ReportFigures &f,
                                                      const support::NumberFormat &format);

// The comparison table's captions: "Cluster Size", "Equivalent Drives",
// "Unused Space", "% of Used".
TableRow comparisonCaptions();
// Its rows, one per candidate, smallest first; the share is empty when
// nothing is used.
std::vector<TableRow> comparisonRows(const ReportFigures &f, const support::NumberFormat &format);

// The captions of a --top list: "Unused Space", "Files", "Space Used", "Folder".
TableRow topCaptions();
// Its rows, in the order given.
std::vector<TableRow> topRows(const std::vector<FolderFigures> &folders,
                              const support::NumberFormat &format);
// The heading of the --top list of the candidate `clusterBytes`.
QString topHeading(std::uint64_t clusterBytes, const support::NumberFormat &format);
// The folders listed for the candidate `i`; none without --top.
const std::vector<FolderFigures> &topOf(const ReportFigures &f, std::size_t i);

// A candidate size as the table's first column shows it: "02 KB" and up as
// the window writes its rows, "512 B" below a KB.
QString sizeCaption(std::uint64_t bytes, const support::NumberFormat &format);

// Unused space as a share of the space used, in the table's words ("7.68 %");
// empty when nothing is used.
QString shareCaption(support::UInt128 unused, support::UInt128 used,
                     const support::NumberFormat &format);

// Unused space in the table's words: "1,234.56 MB".
QString unusedCaption(support::UInt128 bytes, const support::NumberFormat &format);

} // namespace vastrel::report
