#include "support/TextHelpers.h"

namespace vastrel::support {

int RInstr(QStringView text, QStringView pattern)
{
    // Positions and lengths count UTF-16 units, as QString indexing does, so
    // the result can be handed straight to left() and mid().
    const qsizetype n = text.size();
    const qsizetype m = pattern.size();
    if (n == 0 || m > n)
        return 0;
    // A match needs m characters from position i, so the search starts at the
    // last position that still has them; an empty pattern matches at n.
    for (qsizetype i = (m == 0 ? n : n - m + 1); i >= 1; --i) {
        if (text.sliced(i - 1, m) == pattern)
            return static_cast<int>(i);
    }
    return 0;
}

void ReadOnlyKey(int &keyAscii)
{
    constexpr int Tab = 9;
    constexpr int Zero = 48;
    if (keyAscii != Tab && keyAscii != Zero)
        keyAscii = 0;
}

} // namespace vastrel::support
