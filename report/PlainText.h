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
// UTF-8 becomes U+FFFD, the replacement character (the string stays valid
// JSON for every tool; jsonName keeps the bytes beside it).
std::string jsonText(std::string_view bytes);

// Whether `bytes` are valid UTF-8 throughout.
bool isValidUtf8(std::string_view bytes);

// `bytes` in base64 (RFC 4648, with "=" padding).
std::string base64(std::string_view bytes);

// A JSON member for a name from the disk: "key": "text" (see jsonText) and,
// where the name is not valid UTF-8, also "key_base64": its bytes in base64,
// from which a JSON tool gets them back exactly (`base64 -d`).
std::string jsonName(std::string_view key, std::string_view bytes);

// How many characters (code points) a UTF-8 text holds.
std::size_t characterCount(std::string_view utf8);

} // namespace vastrel::report
