#pragma once

#include "report/ReportFigures.h"
#include "support/NumberFormat.h"

#include <QString>
#include <string>

namespace vastrel::report {

// The charts of the HTML report, each as inline SVG that draws in the
// page's colours (light or dark) and carries its figures as its text
// alternative (role="img", a <title> and a <desc> that a screen reader
// reads). Figures are written as the text report writes them, in the locale
// of `format`.

// The unused space over the candidate sizes, placed by their logarithm,
// with its scale in MB on the left and in % of the space used on the right.
std::string unusedChart(const ReportFigures &f, const support::NumberFormat &format);

// How many files have each size, in power-of-two steps on a logarithmic
// scale, with the candidate sizes marked where a file of that size begins
// to leave nothing unused.
std::string sizeHistogram(const ReportFigures &f, const support::NumberFormat &format);

// The caption of 2^`exponent` bytes: "512 B" below a KB, else KB of 1024
// bytes with separators ("1,024 KB"). `exponent` is at most 64.
QString powerCaption(int exponent, const support::NumberFormat &format);

// `text` (plain text) escaped for HTML content and attribute values.
std::string htmlEscaped(const QString &text);

} // namespace vastrel::report
