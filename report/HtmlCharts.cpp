/*
 * Draws the two SVG charts of the HTML report as strings. Both share one view box of 720 by 320
 * units and one plot area inside its margins. Small helpers write coordinates with one decimal,
 * lines and text labels, and open each <svg> with a <title> and a <desc> built from the same
 * captions the text report uses. unusedChart places the candidate cluster sizes by the logarithm
 * of their size and scales unused space to the largest value. sizeHistogram draws one bar per
 * power-of-two step of file size, with dashed marks at the candidates. Text reaches the markup
 * only through htmlEscaped.
 */
#include "report/HtmlCharts.h"

#include "analysis/ClusterArithmetic.h"
#include "report/ReportTable.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <vector>

namespace vastrel::report {

namespace {

// The drawing area of both charts, in the units of their view box.
constexpr double Width = 720;
constexpr double Height = 320;
constexpr double Left = 124;
constexpr double Right = 100;
constexpr double Top = 20;
constexpr double Bottom = 60;
// The plot is 496 wide (720 - 124 - 100) and 240 high (320 - 20 - 60); the margins hold the scales
// on the left and right and the size captions below.
constexpr double PlotWidth = Width - Left - Right;
constexpr double PlotHeight = Height - Top - Bottom;

// A coordinate with one decimal and a point, whatever the locale.
std::string at(double value)
{
    // Fixed notation with precision 1 writes 140 as "140.0"; to_chars ignores the locale, so no
    // decimal comma can end up inside an SVG number.
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

// The start of a chart: its view box and its text alternative.
std::string svgStart(const std::string &id, const QString &title, const QString &description)
{
    // aria-labelledby names both the title and the desc by id, so `id` must differ between the
    // charts of one page; the callers use "unused-chart" and "size-chart".
    return "<svg class=\"chart\" role=\"img\" viewBox=\"0 0 " + at(Width) + ' ' + at(Height) +
           "\" aria-labelledby=\"" + id + "-title " + id + "-desc\">\n<title id=\"" + id +
           "-title\">" + htmlEscaped(title) + "</title>\n<desc id=\"" + id + "-desc\">" +
           htmlEscaped(description) + "</desc>\n";
}

std::string label(double x, double y, const char *anchor, const QString &text,
                  const std::string &extra = {})
{
    // `extra` is raw attribute text placed inside the tag and is not escaped; only `text` is.
    return "<text x=\"" + at(x) + "\" y=\"" + at(y) + "\" text-anchor=\"" + anchor + "\"" + extra +
           ">" + htmlEscaped(text) + "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char *cls)
{
    return "<line class=\"" + std::string(cls) + "\" x1=\"" + at(x1) + "\" y1=\"" + at(y1) +
           "\" x2=\"" + at(x2) + "\" y2=\"" + at(y2) + "\"/>\n";
}

// An axis title turned to run up the side of the chart, centred on it.
std::string sideTitle(double x, const QString &text)
{
    // The middle of the plot's height, 20 + 240 / 2 = 140; rotating by -90 about this point makes
    // the text read upward while staying centred on the plot.
    const double y = Top + PlotHeight / 2;
    return label(x, y, "middle", text,
                 " class=\"axis-title\" transform=\"rotate(-90 " + at(x) + ' ' + at(y) + ")\"");
}

} // namespace

// Works on the UTF-8 bytes of `text`, replacing only the five characters that mean something in
// HTML content and quoted attributes, so every other character, multi-byte ones included, passes
// through unchanged.
std::string htmlEscaped(const QString &text)
{
    std::string out;
    for (const char c : text.toStdString()) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString powerCaption(int exponent, const support::NumberFormat &format)
{
    // Below 2^10 the size is given in bytes: exponent 9 gives 512 B. From 10 on it is 2^(exponent
    // - 10) KB: exponent 13 gives 8 KB, exponent 20 gives 1,024 KB.
    if (exponent < 10)
        return format.format(std::uint64_t{1} << exponent, u"0 B");
    return format.format(support::UInt128(1) << (exponent - 10), u"#,##0 KB");
}

std::string unusedChart(const ReportFigures &f, const support::NumberFormat &format)
{
    const std::vector<CandidateFigures> &rows = f.candidates;
    // No candidates means no chart: the result is an empty string.
    if (rows.empty())
        return {};
    support::UInt128 most = 0;
    for (const CandidateFigures &c : rows)
        most = std::max(most, c.unusedBytes);
    const double mostMB = analysis::megabytes(most);
    // The first and last rows set the ends of the log scale, so the rows are taken as ordered by
    // cluster size. With 4096 to 65536 the scale runs from 12 to 16, and 16384 (14) lands at 124 +
    // 2 / 4 * 496 = 372.
    const double first = std::log2(double(rows.front().clusterBytes));
    const double last = std::log2(double(rows.back().clusterBytes));
    auto xOf = [&](std::uint64_t clusterBytes) {
        // A single candidate, or ends of equal size, would divide by zero, so the point goes to
        // the middle of the plot instead.
        if (last == first)
            return Left + PlotWidth / 2;
        return Left + (std::log2(double(clusterBytes)) - first) / (last - first) * PlotWidth;
    };
    auto yOf = [&](support::UInt128 unused) {
        // When all unused space is zero every point sits on the bottom axis; otherwise half of the
        // most gives 20 + 240 * 0.5 = 140.
        if (most == 0)
            return Top + PlotHeight;
        return Top + PlotHeight * (1 - double(unused) / double(most));
    };
    // What one point says, in the chart's text alternative and its own title.
    auto pointText = [&](const CandidateFigures &c) {
        QString text = sizeCaption(c.clusterBytes, format) + QStringLiteral(": ") +
                       unusedCaption(c.unusedBytes, format) + QStringLiteral(" unused");
        const QString share = shareCaption(c.unusedBytes, f.usedBytes, format);
        // When shareCaption gives nothing, the share is left out of the point's text.
        if (!share.isEmpty())
            text += QStringLiteral(", ") + share + QStringLiteral(" of used");
        return text;
    };

    QString description = QStringLiteral("Unused space for each cluster size: ");
    for (std::size_t i = 0; i < rows.size(); ++i)
        description += (i == 0 ? QString() : QStringLiteral("; ")) + pointText(rows[i]);
    description += u'.';
    std::string svg =
        svgStart("unused-chart", QStringLiteral("Unused space by cluster size"), description);

    // The scale: MB on the left, the same heights as % of the space used on
    // the right.
    const int steps = most == 0 ? 1 : 4;
    // Four steps draw lines at 0, 25, 50, 75 and 100 % of the largest unused space. When it is
    // zero, a single step draws just the axis and one line at the top, both labelled with zero.
    for (int step = 0; step <= steps; ++step) {
        const double fraction = double(step) / steps;
        const double y = Top + PlotHeight * (1 - fraction);
        svg += line(Left, y, Left + PlotWidth, y, step == 0 ? "axis" : "grid");
        // Lowering the baseline by 4 sets the label across its line rather than above it.
        svg += label(Left - 8, y + 4, "end", format.format(mostMB * fraction, u"#,##0.00 MB"));
        // The right-hand scale is a share of the space used, so with nothing used the scale and
        // its title are left out.
        if (f.usedBytes > 0)
            svg += label(
                Left + PlotWidth + 8, y + 4, "start",
                format.format(analysis::shareOfUsed(most, f.usedBytes) * fraction, u"0.00 %"));
    }
    svg += sideTitle(18, QStringLiteral("Unused Space"));
    if (f.usedBytes > 0)
        svg += sideTitle(Width - 14, QStringLiteral("% of Used"));
    svg += label(Left + PlotWidth / 2, Height - 12, "middle", QStringLiteral("Cluster Size"),
                 " class=\"axis-title\"");

    std::string points;
    for (const CandidateFigures &c : rows)
        points +=
            (points.empty() ? "" : " ") + at(xOf(c.clusterBytes)) + ',' + at(yOf(c.unusedBytes));
    svg += "<polyline class=\"curve\" points=\"" + points + "\"/>\n";
    // Every other size is named where more would crowd the axis.
    const std::size_t every = rows.size() > 12 ? 2 : 1;
    // Each point gets a circle with its own tooltip title and a tick on the axis. With more than
    // 12 candidates only those at even indices are captioned, so 13 sizes give 7 captions.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CandidateFigures &c = rows[i];
        const double x = xOf(c.clusterBytes);
        svg += "<circle class=\"point\" cx=\"" + at(x) + "\" cy=\"" + at(yOf(c.unusedBytes)) +
               "\" r=\"4\"><title>" + htmlEscaped(pointText(c)) + "</title></circle>\n";
        svg += line(x, Top + PlotHeight, x, Top + PlotHeight + 5, "axis");
        if (i % every == 0)
            svg += label(x, Top + PlotHeight + 20, "middle", sizeCaption(c.clusterBytes, format));
    }
    return svg + "</svg>\n";
}

std::string sizeHistogram(const ReportFigures &f, const support::NumberFormat &format)
{
    const auto &counts = f.fileSizes;
    // The steps shown: from the first that holds files, or the smallest
    // candidate's, to the last that holds files, or the largest candidate's.
    int from = int(counts.size());
    int to = -1;
    // A step k of 1 or more holds files from 2^(k-1) to under 2^k bytes, and step 0 holds the
    // empty files; bit_width of a size gives its step, so a 4096-byte cluster is step 13.
    for (int k = 0; k < int(counts.size()); ++k) {
        if (counts[std::size_t(k)] > 0) {
            from = std::min(from, k);
            to = std::max(to, k);
        }
    }
    for (const CandidateFigures &c : f.candidates) {
        const int step = int(std::bit_width(c.clusterBytes));
        from = std::min(from, step);
        to = std::max(to, step);
    }
    // With no files and no candidates there is nothing to draw, and the result is empty.
    if (to < from)
        return {};
    std::uint64_t most = 0;
    for (int k = from; k <= to; ++k)
        most = std::max(most, counts[std::size_t(k)]);
    // Every step in the range gets an equal slot, empty ones too: 25 steps give 496 / 25 = 19.84
    // each.
    const double barWidth = PlotWidth / (to - from + 1);
    auto xOf = [&](int step) { return Left + (step - from) * barWidth; };

    // A step's sizes: "from 512 B to under 1,024 B"... in the chart's words.
    auto stepText = [&](int k) {
        // Step 0 is exactly zero bytes, so it has one size and not a range.
        if (k == 0)
            return QStringLiteral("0 B");
        return QStringLiteral("from ") + powerCaption(k - 1, format) +
               QStringLiteral(" to under ") + powerCaption(k, format);
    };
    auto filesText = [&](std::uint64_t count) {
        return format.format(count, u"#,##0") +
               (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    };
    QString description = QStringLiteral("Files by size, in steps that double: ");
    bool any = false;
    for (int k = from; k <= to; ++k) {
        if (counts[std::size_t(k)] == 0)
            continue;
        description += (any ? QStringLiteral("; ") : QString()) + stepText(k) +
                       QStringLiteral(": ") + filesText(counts[std::size_t(k)]);
        any = true;
    }
    if (!any)
        description += QStringLiteral("no files");
    description += QStringLiteral(". Cluster sizes marked: ");
    for (std::size_t i = 0; i < f.candidates.size(); ++i)
        description += (i == 0 ? QString() : QStringLiteral(", ")) +
                       sizeCaption(f.candidates[i].clusterBytes, format);
    description += u'.';
    std::string svg =
        svgStart("size-chart", QStringLiteral("Files by size, logarithmic scale"), description);

    // A halfway line is drawn only when the tallest bar holds 2 or more files, so a chart whose
    // tallest bar holds one file is labelled just 0 and 1.
    const int steps = most < 2 ? 1 : 2;
    for (int step = 0; step <= steps; ++step) {
        const double fraction = double(step) / steps;
        const double y = Top + PlotHeight * (1 - fraction);
        svg += line(Left, y, Left + PlotWidth, y, step == 0 ? "axis" : "grid");
        svg += label(Left - 8, y + 4, "end", format.format(double(most) * fraction, u"#,##0"));
    }
    svg += sideTitle(18, QStringLiteral("Files"));
    svg += label(Left + PlotWidth / 2, Height - 12, "middle",
                 QStringLiteral("File Size (each step twice the one before)"),
                 " class=\"axis-title\"");

    // Keeps at most 10 captions on the axis: 25 steps (to - from = 24) give every = 3, captioning
    // steps 0, 3, ... 24, nine in all.
    const int every = (to - from) / 10 + 1;
    for (int k = from; k <= to; ++k) {
        const std::uint64_t count = counts[std::size_t(k)];
        // Bars are scaled to the tallest in the range; the inset of 1 on each side and the width
        // less 2 leave a gap between neighbours. An empty step draws no bar but keeps its slot.
        const double height = most == 0 ? 0 : PlotHeight * double(count) / double(most);
        if (count > 0)
            svg += "<rect class=\"bar\" x=\"" + at(xOf(k) + 1) + "\" y=\"" +
                   at(Top + PlotHeight - height) + "\" width=\"" + at(barWidth - 2) +
                   "\" height=\"" + at(height) + "\"><title>" +
                   htmlEscaped(stepText(k) + QStringLiteral(": ") + filesText(count)) +
                   "</title></rect>\n";
        // Each step is named by the size it starts at.
        if ((k - from) % every == 0)
            svg += label(k == 0 ? xOf(k) + barWidth / 2 : xOf(k), Top + PlotHeight + 18, "middle",
                         k == 0 ? QStringLiteral("0 B") : powerCaption(k - 1, format));
    }
    // A candidate size is marked where its step begins: files from there on
    // fill at least one whole cluster.
    for (const CandidateFigures &c : f.candidates) {
        // A 4096-byte candidate goes to the left edge of step 13, the 4 KB mark, where a file
        // fills exactly one cluster; its label is turned by 90 to run down beside the line.
        const double x = xOf(int(std::bit_width(c.clusterBytes)));
        svg += line(x, Top, x, Top + PlotHeight, "mark");
        svg += label(x + 3, Top + 2, "start", sizeCaption(c.clusterBytes, format),
                     " class=\"mark-label\" transform=\"rotate(90 " + at(x + 3) + ' ' +
                         at(Top + 2) + ")\"");
    }
    return svg + "</svg>\n";
}

} // namespace vastrel::report
