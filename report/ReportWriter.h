#pragma once

#include "report/ReportFigures.h"
#include "support/NumberFormat.h"

#include <string>

namespace vastrel::report {

// The report as an aligned table for people, in the locale of `format`, with
// the window's captions and units (KB of 1024 bytes, MB of 1,024,000 bytes).
// Names from the disk are plain text (see terminalText). Ends with a newline.
std::string textReport(const ReportFigures &figures, const support::NumberFormat &format);

// The report as CSV: a header line, then one line per candidate cluster size,
// smallest first, each with the whole walk's figures after its own. Exact
// bytes, no separators, "." as the decimal point, lines ended by "\n".
std::string csvReport(const ReportFigures &figures);

// The report as one JSON object, exact bytes, keys in a fixed order.
std::string jsonReport(const ReportFigures &figures);

} // namespace vastrel::report
