#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace vastrel::support {

// A name from the disk (raw bytes) as text to show. Valid UTF-8 decodes as
// such; every byte that is not part of valid UTF-8 becomes the code point
// U+DC80 + byte, so two different byte names never show as the same text and
// the bytes can be recovered with nameBytes().
QString displayName(std::string_view bytes);

// The raw bytes of a name made by displayName().
std::string nameBytes(QStringView shown);

// A name or label (as displayName() decodes it) as the program shows it among
// its own text, so that nothing in it hides, moves or reverses that text:
// - Control characters become visible: C0 controls their control pictures
//   (U+2400 + code: a newline shows as U+240A, a tab as U+2409), DEL U+2421,
//   the next-line control and the line and paragraph separators U+2424, and
//   every other C1 control U+FFFD.
// - A name that holds anything able to reorder the text around it (a
//   right-to-left letter, an Arabic digit, a directional formatting
//   character) or that starts with a combining mark is isolated: U+2068
//   (first-strong isolate) before it and U+2069 (pop directional isolate)
//   after. The isolates inside the name are balanced first: a pop without an
//   opener is left out and openers left open are closed, so the name can
//   neither close the program's isolate early nor keep it open.
// Any other name comes back as it is (shared, not copied), so plain names
// copy to the clipboard unchanged; an isolated one keeps its direction where
// it is pasted.
QString shownName(const QString &name);

// shownName() of the raw bytes of a name.
inline QString shownName(std::string_view bytes)
{
    return shownName(displayName(bytes));
}

} // namespace vastrel::support
