/*
 * Finds the shown row to jump to as letters are typed. It keeps the letters typed so far and the
 * time of the last one. Names are matched through a cheap first-byte test before any decoding.
 */
#include "views/TypeAhead.h"

#include "views/model/DirectoryTreeModel.h"

#include <QApplication>
#include <chrono>

namespace vastrel::views {

namespace {

// True when the name of `node` starts with `wanted`, case ignored. Names are
// decoded only where their first byte could match: a walk's tree holds
// millions of names, and ASCII bytes decode as themselves.
bool nameStartsWith(const DirectoryTreeModel &model, analysis::NodeId node, const QString &wanted)
{
    const std::string_view bytes = model.tree().nameBytes(node);
    const char16_t first = wanted.front().unicode();
    // The first characters can be compared without decoding only when both are ASCII; an empty
    // name goes on to the full comparison.
    if (!bytes.empty() && static_cast<unsigned char>(bytes.front()) < 0x80 && first < 0x80 &&
        QChar::toLower(char16_t(bytes.front())) != QChar::toLower(first))
        return false;
    return model.name(node).startsWith(wanted, Qt::CaseInsensitive);
}

} // namespace

TypeAhead::TypeAhead()
    : m_clock([] {
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
      })
{
}

void TypeAhead::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Forgetting the last letter's time makes the next letter start a new search.
    m_last.reset();
}

int TypeAhead::find(const QString &typed, int current, const ShownRows &rows,
                    const DirectoryTreeModel &model)
{
    const int count = rows.size();
    if (typed.isEmpty() || count == 0)
        return -1;
    const qint64 now = m_clock();
    const bool goesOn = m_last && now - *m_last <= QApplication::keyboardInputInterval();
    m_last = now;
    m_typed = goesOn ? m_typed + typed : typed;
    // With "aaa" typed, the search is for "a" and moves past the current row each time, stepping
    // through the rows that start with a.
    const bool sameLetter = m_typed.size() > 1 && m_typed.count(m_typed.front()) == m_typed.size();
    const QString wanted = sameLetter ? QString(m_typed.front()) : m_typed;
    // A lengthened search starts at the current row, so typing "ap" on a row named apple keeps the
    // cursor there.
    const int start = current < 0 ? 0 : m_typed.size() == 1 || sameLetter ? current + 1 : current;
    for (int i = 0; i < count; ++i) {
        const int row = (start + i) % count;
        if (nameStartsWith(model, rows.at(row), wanted))
            return row;
    }
    return -1;
}

} // namespace vastrel::views
