#include "support/DisplayName.h"

#include <cstdint>

namespace vastrel::support {

namespace {

// Code points U+DC80..U+DCFF stand for the bytes 0x80..0xFF that are not part
// of valid UTF-8. Valid UTF-8 never decodes to a surrogate, so these cannot
// collide with a decoded character.
constexpr char16_t EscapeBase = 0xDC00;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when the
// byte there does not start one. Follows the table of well-formed sequences
// of the Unicode standard: no overlong forms (C0, C1, E0 80..9F, F0 80..8F),
// no encoded surrogates (ED A0..BF), nothing above U+10FFFF (F4 90.., F5..FF),
// and no sequence cut short by the end of the name.
int validSequence(const unsigned char *at, const unsigned char *end, char32_t &codePoint)
{
    const unsigned char lead = at[0];
    const std::ptrdiff_t left = end - at;
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !isContinuation(at[1]))
            return 0;
        codePoint = (char32_t(lead & 0x1F) << 6) | (at[1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !isContinuation(at[1]) || !isContinuation(at[2]))
            return 0;
        if ((lead == 0xE0 && at[1] < 0xA0) || (lead == 0xED && at[1] > 0x9F))
            return 0;
        codePoint = (char32_t(lead & 0x0F) << 12) | (char32_t(at[1] & 0x3F) << 6) | (at[2] & 0x3F);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !isContinuation(at[1]) || !isContinuation(at[2]) || !isContinuation(at[3]))
            return 0;
        if ((lead == 0xF0 && at[1] < 0x90) || (lead == 0xF4 && at[1] > 0x8F))
            return 0;
        codePoint = (char32_t(lead & 0x07) << 18) | (char32_t(at[1] & 0x3F) << 12) |
                    (char32_t(at[2] & 0x3F) << 6) | (at[3] & 0x3F);
        return 4;
    }
    return 0;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

QString displayName(std::string_view bytes)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = begin + bytes.size();

    // Most names are plain ASCII: one pass to check, then Qt's fast widening.
    const unsigned char *at = begin;
    while (at < end && *at < 0x80)
        ++at;
    if (at == end)
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));

    // A UTF-8 name never needs more UTF-16 units than it has bytes.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const unsigned char *p = begin; p < at; ++p)
        *out++ = *p;
    while (at < end) {
        if (*at < 0x80) {
            *out++ = *at++;
            continue;
        }
        char32_t c = 0;
        const int length = validSequence(at, end, c);
        if (length == 0) {
            *out++ = char16_t(EscapeBase + *at);
            ++at;
        } else if (c < 0x10000) {
            *out++ = char16_t(c);
            at += length;
        } else {
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            at += length;
        }
    }
    text.truncate(out - reinterpret_cast<const char16_t *>(text.constData()));
    return text;
}

std::string nameBytes(QStringView shown)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(shown.size()));
    const qsizetype n = shown.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = shown[i].unicode();
        if (unit < 0x80) {
            bytes.push_back(static_cast<char>(unit));
        } else if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            bytes.push_back(static_cast<char>(unit - EscapeBase));
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n &&
                   shown[i + 1].unicode() >= 0xDC00 && shown[i + 1].unicode() <= 0xDFFF) {
            const char32_t low = shown[++i].unicode();
            appendUtf8(bytes, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A lone surrogate outside the escape range: no name decodes to
            // one, so it stands for nothing; write the replacement character.
            appendUtf8(bytes, 0xFFFD);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

namespace {

constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;

// What a control character shows as, or 0 for any other character.
char16_t visibleControl(char32_t c)
{
    if (c < 0x20)
        return char16_t(0x2400 + c); // the control pictures: U+2400 NUL ... U+241F US
    if (c == 0x7F)
        return 0x2421; // SYMBOL FOR DELETE
    if (c == 0x85 || c == 0x2028 || c == 0x2029)
        return 0x2424; // SYMBOL FOR NEWLINE: next line, line and paragraph separators
    if (c >= 0x80 && c < 0xA0)
        return 0xFFFD; // the other C1 controls have no pictures
    return 0;
}

// True when `c` can move the text around a name in a left-to-right line.
bool reorders(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// The code point at `i` (a surrogate pair as one) and its length in units.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype &length)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text[i + 1].unicode())) {
        length = 2;
        return QChar::surrogateToUcs4(unit, text[i + 1].unicode());
    }
    length = 1;
    return unit;
}

} // namespace

QString shownName(const QString &name)
{
    // Most names hold nothing to change: printable ASCII only.
    bool plain = true;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F) {
            plain = false;
            break;
        }
    }
    if (plain)
        return name;

    QString shown;
    shown.reserve(name.size() + 2);
    bool isolate = false;
    int openIsolates = 0;
    for (qsizetype i = 0, length = 1; i < name.size(); i += length) {
        const char32_t c = codePointAt(name, i, length);
        if (i == 0 && isMark(c))
            isolate = true;
        if (const char16_t picture = visibleControl(c)) {
            shown += QChar(picture);
            continue;
        }
        if (reorders(c)) {
            isolate = true;
            const QChar::Direction direction = QChar::direction(c);
            if (direction == QChar::DirLRI || direction == QChar::DirRLI ||
                direction == QChar::DirFSI) {
                ++openIsolates;
            } else if (direction == QChar::DirPDI) {
                if (openIsolates == 0)
                    continue; // it would close the isolate around the name
                --openIsolates;
            }
        }
        shown += QStringView(name).sliced(i, length);
    }
    if (!isolate)
        return shown;
    shown.prepend(QChar(FirstStrongIsolate));
    shown += QString(openIsolates, QChar(PopDirectionalIsolate));
    shown += QChar(PopDirectionalIsolate);
    return shown;
}

} // namespace vastrel::support
