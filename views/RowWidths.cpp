/*
 * Measures row widths lazily and keeps the widest shown one. update() queues newly listed rows and
 * measures them within a time budget. width() caches each node's measure, and textWidth() adds up
 * cached per-character advances for ASCII text.
 */
#include "views/RowWidths.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace vastrel::views {

void RowWidths::clear()
{
    m_widths.clear();
    m_waiting.clear();
    m_widest = 0;
    m_advances.fill(0);
}

int RowWidths::textWidth(const QString &text, const QFontMetricsF &metrics)
{
    // For advances of 6.3 and 6.4, the sum 12.7 gives a width of 14.
    qreal width = 0;
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        // On a character outside ASCII, the partial sum is dropped and the whole text is laid out
        // instead.
        if (code >= m_advances.size()) {
            width = metrics.horizontalAdvance(text);
            break;
        }
        if (m_advances[code] == 0)
            m_advances[code] = std::max<qreal>(1, metrics.horizontalAdvance(character));
        width += m_advances[code];
    }
    // Rounded up, and a pixel more for what the sum's rounding may lose.
    return int(std::ceil(width)) + 1;
}

int RowWidths::width(NodeId node, const Measure &measure)
{
    if (node < m_widths.size() && m_widths[node] != 0)
        return int(m_widths[node]);
    // The width is clamped to at least 1, so that a stored 0 keeps meaning the row is unmeasured.
    const int measured = std::max(1, measure(node));
    // The vector grows by at least half again, so that nodes measured in rising order do not cause
    // a resize at every step.
    if (node >= m_widths.size())
        m_widths.resize(std::max<std::size_t>(node + 1, m_widths.size() * 3 / 2), 0);
    m_widths[node] = std::uint32_t(measured);
    return measured;
}

bool RowWidths::update(ShownRows &rows, const Measure &measure, int budgetMs)
{
    if (rows.takeUnlisted()) {
        // The widest row may have gone: the widest of those left, as measured.
        m_widest = 0;
        for (int row = 0; row < rows.size(); ++row) {
            const NodeId node = rows.at(row);
            // Rows not measured yet count for nothing here; they raise the widest once they are
            // measured.
            if (node < m_widths.size())
                m_widest = std::max(m_widest, int(m_widths[node]));
        }
    }
    const std::vector<NodeId> listed = rows.takeListed();
    m_waiting.insert(m_waiting.end(), listed.begin(), listed.end());

    QElapsedTimer spent;
    spent.start();
    std::size_t done = 0;
    while (done < m_waiting.size()) {
        const NodeId node = m_waiting[done++];
        if (rows.shown(node))
            m_widest = std::max(m_widest, width(node, measure));
        // The clock is read only every 64 rows, so a call may run up to 63 measures past its
        // budget.
        if (done % 64 == 0 && spent.elapsed() >= budgetMs)
            break;
    }
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + std::ptrdiff_t(done));
    return !m_waiting.empty();
}

} // namespace vastrel::views
