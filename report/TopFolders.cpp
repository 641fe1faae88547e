/*
 * Keeps, for each candidate cluster size, the `count` folders whose own files leave the most
 * unused space. A stack of levels follows the walk's depth: enter opens a level, file adds to the
 * deepest one, and leave closes it and offers its totals to one bounded heap per candidate. Calls
 * must nest as folders do, and the constructor opens the walked folder's own level.
 */
#include "report/TopFolders.h"

#include "analysis/ClusterArithmetic.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace vastrel::report {

namespace {

// Whether `a` ranks above `b`: more unused space, or as much and a path
// that sorts first.
bool ranksAbove(const support::UInt128 &unusedA, std::string_view pathA,
                const support::UInt128 &unusedB, std::string_view pathB)
{
    // Ties on unused space fall back to path order, so which folders are kept does not depend on
    // the order of the walk.
    if (unusedA != unusedB)
        return unusedA > unusedB;
    return pathA < pathB;
}

bool above(const FolderFigures &a, const FolderFigures &b)
{
    return ranksAbove(a.unusedBytes, a.path, b.unusedBytes, b.path);
}

} // namespace

TopFolders::TopFolders(std::size_t count, std::vector<std::uint64_t> clusterBytes)
    : m_count(count), m_sizes(std::move(clusterBytes)), m_heaps(m_sizes.size())
{
    assert(m_count > 0);
    enter();
}

void TopFolders::enter()
{
    // Levels are reused and cleared, so memory follows the deepest folder reached, not the number
    // of folders.
    if (m_depth == m_levels.size())
        m_levels.push_back({0, 0, std::vector<support::UInt128>(m_sizes.size())});
    else {
        Level &reused = m_levels[m_depth];
        reused.files = 0;
        reused.usedBytes = 0;
        std::fill(reused.unused.begin(), reused.unused.end(), support::UInt128(0));
    }
    ++m_depth;
}

void TopFolders::file(std::uint64_t size, bool newData)
{
    assert(m_depth > 0);
    Level &here = m_levels[m_depth - 1];
    ++here.files;
    // A file whose data was counted already adds to the file count but not to used or unused
    // bytes.
    if (!newData)
        return;
    here.usedBytes += size;
    for (std::size_t i = 0; i < m_sizes.size(); ++i)
        here.unused[i] += analysis::unusedBytes(size, m_sizes[i]);
}

void TopFolders::leave(std::string_view path)
{
    if (m_depth == 0)
        return;
    const Level &done = m_levels[--m_depth];
    for (std::size_t i = 0; i < m_sizes.size(); ++i) {
        const support::UInt128 unused = done.unused[i];
        // A folder that leaves nothing unused at a size is never listed for that size.
        if (unused == 0)
            continue;
        std::vector<FolderFigures> &heap = m_heaps[i];
        // The heap's front is the weakest kept: a folder that does not rank
        // above it is not copied at all.
        if (heap.size() == m_count) {
            if (!ranksAbove(unused, path, heap.front().unusedBytes, heap.front().path))
                continue;
            // With `above` as the heap's ordering, the front is the lowest-ranked folder. pop_heap
            // moves it to the back for removal.
            std::pop_heap(heap.begin(), heap.end(), above);
            heap.pop_back();
        }
        heap.push_back({std::string(path), done.files, done.usedBytes, unused});
        std::push_heap(heap.begin(), heap.end(), above);
    }
}

std::vector<FolderFigures> TopFolders::largest(std::size_t candidate) const
{
    std::vector<FolderFigures> sorted = m_heaps[candidate];
    std::sort(sorted.begin(), sorted.end(), above);
    return sorted;
}

} // namespace vastrel::report
