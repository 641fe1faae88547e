#pragma once

#include <QStringView>

namespace vastrel::support {

// 1-based position at which the last occurrence of `pattern` in `text` begins
// (occurrences may overlap), or 0 when there is none. An empty pattern gives
// the length of a non-empty text.
int RInstr(QStringView text, QStringView pattern);

// The key filter of the read-only result boxes: leaves Tab (9) and the digit
// "0" (48) as they are and sets every other character code to 0 (discarded).
void ReadOnlyKey(int &keyAscii);

} // namespace vastrel::support
