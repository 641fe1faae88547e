#pragma once

#include "views/model/ShownRows.h"

#include <QFontMetricsF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vastrel::views {

// The widths of a tree view's shown rows, for its sideways scroll range. Each
// row is measured once, a time budget's worth at a time (a walk lists
// millions of rows); the widest is kept up to date as rows are listed and
// found anew from the known widths when rows leave the list.
class RowWidths {
public:
    using NodeId = analysis::NodeId;
    // Measures the row of a shown node: from the left of the rows to the end
    // of its text.
    using Measure = std::function<int(NodeId)>;

    // Forgets every width and character advance (new nodes, or a new font).
    void clear();
    // The width of `text` in the font of `metrics`, in whole pixels, at least
    // as wide as drawn: a row whose text is given less room is drawn cut
    // short, with an ellipsis in place of its figures. Laying text out costs
    // some 10 microseconds, so ASCII text is measured by adding up its
    // characters' exact advances, kept per character: kerning, left out,
    // narrows a text by a few percent at most, so the sum errs on the wide
    // side. Advances are fractional in most fonts, and whole-pixel advances
    // added up can fall short by half a pixel a character. Other text is laid
    // out.
    int textWidth(const QString &text, const QFontMetricsF &metrics);
    // The width of `node`'s row, measured now if not known yet.
    int width(NodeId node, const Measure &measure);
    // Takes in the rows `rows` listed and unlisted since the last call and
    // measures waiting rows for `budgetMs` at most. True when rows are left
    // for a later call.
    bool update(ShownRows &rows, const Measure &measure, int budgetMs);
    // The widest shown row measured so far, in pixels.
    int widest() const { return m_widest; }
    // Takes a row just measured (by width()) into account.
    void include(int width) { m_widest = std::max(m_widest, width); }

private:
    std::vector<std::uint32_t> m_widths; // per node: its row's width once measured, else 0
    std::vector<NodeId> m_waiting;       // listed rows not measured yet
    int m_widest = 0;
    std::array<qreal, 128> m_advances{}; // per ASCII character, 0 until asked for
};

} // namespace vastrel::views
