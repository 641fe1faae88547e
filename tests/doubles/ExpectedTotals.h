#pragma once

#include <array>
#include <cstdint>

namespace vastrel::tests {

// What a walk over some entries must count, worked out from their sizes with
// the test's own integer arithmetic: the entries, their bytes and, per
// candidate of 2 KB to 64 KB, the bytes their last clusters leave unused.
struct ExpectedTotals {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::array<std::int64_t, 6> unused{};

    // One entry of `size` bytes. A further name of a hard-linked file is
    // counted but brings no data (`newData` false).
    void add(std::int64_t size, bool newData = true)
    {
        ++count;
        if (!newData)
            return;
        bytes += size;
        for (int i = 0; i < 6; ++i) {
            const std::int64_t cluster = std::int64_t{2048} << i;
            const std::int64_t inLast = size % cluster;
            unused[i] += inLast == 0 ? 0 : cluster - inLast;
        }
    }
};

} // namespace vastrel::tests
