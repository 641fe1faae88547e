#pragma once

#include <string>
#include <string_view>

namespace vastrel::report {

// A name from the disk as plain text for a terminal or a text report, UTF-8:
// valid UTF-8 stays as it is, except that control characters and the
// direction controls of bidirectional text are written as escapes (\n, \t,
// \x1b, \u202e) and a backslash as "\\"; a byte that is not part of valid
// UTF-8 becomes \xNN. Different names never give the same text.
std::string terminalText(std::string_view bytes);

// A name from the disk as the inside of a JSON string: quotes, backslashes,
// control and direction characters escaped; a byte that is not part of valid
// UTF-8 becomes \udcNN (U+DC80 + the byte, the surrogate escape that Python's
// os.fsdecode also uses), so the raw bytes can be recovered.
std::string jsonText(std::string_view bytes);

// How many characters (code points) a UTF-8 text holds.
std::size_t characterCount(std::string_view utf8);

} // namespace vastrel::report
