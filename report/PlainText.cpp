/*
 * Turns raw names from the disk into text for terminals and JSON. displayName decodes each byte
 * string, carrying any byte that is not valid UTF-8 as a code point from U+DC80 to U+DCFF, and
 * forEachCharacter walks the result, joining surrogate pairs. terminalText and jsonText then
 * decide for each code point whether to write it as UTF-8 or as an escape. jsonName adds the exact
 * bytes in base64 when the name is not valid UTF-8.
 */
#include "report/PlainText.h"

#include "support/DisplayName.h"

#include <QString>
#include <cstdint>
#include <cstdio>

namespace vastrel::report {

namespace {

// Characters that change how the text around them is drawn: the marks and
// embeddings of bidirectional text.
bool isDirectionControl(char32_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char32_t c)
{
    // C0 controls, DEL and the C1 controls, plus the Unicode line and paragraph separators.
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

std::string hex(const char *format, unsigned value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

void appendUtf8(std::string &out, char32_t c)
{
    // Standard UTF-8: one byte below 0x80, two below 0x800, three below 0x10000, four above.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// Calls `visit` with each code point of the lossless decoding of `bytes`; a
// byte that is not valid UTF-8 arrives as U+DC80 + byte.
template <class Visit> void forEachCharacter(std::string_view bytes, Visit visit)
{
    const QString shown = support::displayName(bytes);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t unit = shown[i].unicode();
        // A high surrogate followed by a low one is one code point, and both units are consumed.
        // Any other unit, a lone surrogate included, is passed on as it is, which is how the
        // U+DC80 range for bad bytes arrives.
        if (QChar::isHighSurrogate(unit) && i + 1 < shown.size() &&
            QChar::isLowSurrogate(shown[i + 1].unicode())) {
            visit(QChar::surrogateToUcs4(unit, shown[i + 1].unicode()));
            ++i;
        } else {
            visit(char32_t(unit));
        }
    }
}

bool isEscapedByte(char32_t c)
{
    return c >= 0xdc80 && c <= 0xdcff;
}

} // namespace

std::string terminalText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    forEachCharacter(bytes, [&](char32_t c) {
        if (isEscapedByte(c))
            out += hex("\\x%02x", unsigned(c - 0xdc00));
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x80 && isControl(c))
            out += hex("\\x%02x", unsigned(c));
        else if (isControl(c) || isDirectionControl(c))
            out += hex("\\u%04x", unsigned(c));
        else
            appendUtf8(out, c);
    });
    return out;
}

std::string jsonText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    forEachCharacter(bytes, [&](char32_t c) {
        // The same walk with JSON's escapes. A byte that is not UTF-8 cannot go into a JSON
        // string, so here it becomes U+FFFD, and jsonName supplies the exact bytes beside it.
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (isEscapedByte(c))
            appendUtf8(out, U'\ufffd');
        else if (isControl(c) || isDirectionControl(c))
            out += hex("\\u%04x", unsigned(c));
        else
            appendUtf8(out, c);
    });
    return out;
}

bool isValidUtf8(std::string_view bytes)
{
    bool valid = true;
    forEachCharacter(bytes, [&](char32_t c) { valid = valid && !isEscapedByte(c); });
    return valid;
}

std::string base64(std::string_view bytes)
{
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each group of three bytes, rounded up: 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    // A short last group is padded with '=': two bytes left give three digits and one '=', one
    // byte left gives two digits and two '='.
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        std::uint32_t group = std::uint32_t(static_cast<unsigned char>(bytes[at])) << 16;
        if (left > 1)
            group |= std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[at + 2]);
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += left > 1 ? digits[(group >> 6) & 63] : '=';
        out += left > 2 ? digits[group & 63] : '=';
    }
    return out;
}

std::string jsonName(std::string_view key, std::string_view bytes)
{
    std::string out = "\"" + std::string(key) + "\": \"" + jsonText(bytes) + "\"";
    // The base64 key is added only for names that are not valid UTF-8, so a valid name keeps a
    // single key.
    if (!isValidUtf8(bytes))
        out += ", \"" + std::string(key) + "_base64\": \"" + base64(bytes) + "\"";
    return out;
}

std::size_t characterCount(std::string_view utf8)
{
    std::size_t count = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" in two bytes
    // counts as 1; this assumes `utf8` is valid UTF-8.
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

} // namespace vastrel::report
