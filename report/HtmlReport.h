#pragma once

#include "report/ReportFigures.h"
#include "support/NumberFormat.h"

#include <string>

namespace vastrel::report {

// The report as one self-contained HTML page that any browser opens without
// the network: its styles inline, its charts inline SVG, no script, and a
// content security policy that lets it fetch nothing. It holds the figures
// of the text report in the same words and the locale of `format`, a chart
// of the unused space over the candidate sizes, a histogram of the file
// sizes with the candidates marked, and the --top lists when there are any;
// every figure of a chart is also in a table. It follows the browser's
// light or dark theme. Names from the disk are plain text (see
// terminalText), escaped for HTML.
std::string htmlReport(const ReportFigures &figures, const support::NumberFormat &format);

} // namespace vastrel::report
