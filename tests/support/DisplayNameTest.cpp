#include "support/DisplayName.h"

#include <QSet>
#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vastrel::support {
namespace {

QString units(std::initializer_list<char16_t> list)
{
    QString text;
    for (char16_t unit : list)
        text.append(QChar(unit));
    return text;
}

TEST(DisplayNameTest, DecodesValidUtf8AndEscapesEveryOtherByte)
{
    struct Case {
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"plain name.txt", QStringLiteral("plain name.txt")},
        {"", QString()},
        {"a\\b c", QStringLiteral("a\\b c")},
        {"\xc2\x80", units({0x80})},       // smallest two-byte form
        {"\xc3\xbf", units({0xFF})},       // ÿ
        {"\xed\x9f\xbf", units({0xD7FF})}, // last code point before surrogates
        {"\xef\xbf\xbf", units({0xFFFF})},
        {"\xef\xbb\xbf"
         "a",
         units({0xFEFF, 'a'})},                        // a leading byte order mark stays
        {"\xf0\x9f\x98\x80", units({0xD83D, 0xDE00})}, // emoji: a surrogate pair
        {"\xf4\x8f\xbf\xbf", units({0xDBFF, 0xDFFF})}, // U+10FFFF
        {"\xff", units({0xDCFF})},
        {"\x80", units({0xDC80})}, // a lone continuation byte
        {"a\xff"
         "b",
         units({'a', 0xDCFF, 'b'})},
        {"\xc0\xaf", units({0xDCC0, 0xDCAF})},                         // overlong "/"
        {"\xe0\x80\xaf", units({0xDCE0, 0xDC80, 0xDCAF})},             // overlong, three bytes
        {"\xf0\x8f\xbf\xbf", units({0xDCF0, 0xDC8F, 0xDCBF, 0xDCBF})}, // overlong, four bytes
        {"\xed\xa0\x80", units({0xDCED, 0xDCA0, 0xDC80})},             // an encoded surrogate
        {"\xf4\x90\x80\x80", units({0xDCF4, 0xDC90, 0xDC80, 0xDC80})}, // above U+10FFFF
        {"\xf5\x80\x80\x80", units({0xDCF5, 0xDC80, 0xDC80, 0xDC80})},
        {"\xe2\x82"
         "A",
         units({0xDCE2, 0xDC82, 'A'})},                          // cut short by another character
        {"x\xf0\x9f\x98", units({'x', 0xDCF0, 0xDC9F, 0xDC98})}, // cut short by the end
        // Escaped text that looks like a real escape code point stays apart.
        {"\xed\xb3\xbf", units({0xDCED, 0xDCB3, 0xDCBF})}, // U+DCFF encoded: invalid
    };
    for (const Case &c : cases) {
        const QString shown = displayName(c.bytes);
        EXPECT_EQ(shown, c.shown) << testing::PrintToString(c.bytes);
        EXPECT_EQ(nameBytes(shown), c.bytes) << testing::PrintToString(c.bytes);
    }
}

TEST(DisplayNameTest, DifferentNamesNeverShowAlike)
{
    const std::vector<std::string> names = {
        "\xff", "\xc3\xbf", "\xc3", "\xbf", "\xbf\xc3", "\xc3\xbf\xff", "\xef\xbf\xbd", "?", "",
    };
    QSet<QString> shown;
    for (const std::string &name : names)
        shown.insert(displayName(name));
    EXPECT_EQ(shown.size(), qsizetype(names.size()));
    // The byte 0xFF alone is not the character ÿ, which UTF-8 writes as C3 BF.
    EXPECT_NE(displayName("\xff"), QString(QChar(0xFF)));
    EXPECT_EQ(displayName("\xc3\xbf"), QString(QChar(0xFF)));
}

TEST(DisplayNameTest, LongestNamesRoundTrip)
{
    std::string mixed;
    while (mixed.size() + 3 <= 255)
        mixed += "\xc3\xa9\xfe"; // é, then a stray byte
    mixed.resize(255, 'z');
    const std::string names[] = {
        std::string(255, 'a'), std::string(255, '\xff'),
        std::string(127, 'x') + std::string(64, '\xe2') + std::string(64, 'y'), mixed};
    for (const std::string &name : names) {
        ASSERT_EQ(name.size(), 255u);
        EXPECT_EQ(nameBytes(displayName(name)), name);
    }
    EXPECT_EQ(displayName(std::string(255, '\xff')).size(), 255);
}

// Every two-byte name, every three-byte name that starts with a lead byte of a
// three-byte sequence and a sweep of four-byte ones go and come back
// unchanged; a name shown without escapes reads as Qt's own decoder reads it,
// and a name shown with escapes is one that Qt finds invalid.
TEST(DisplayNameTest, AgreesWithQtOnValidityAndAlwaysRoundTrips)
{
    auto check = [](const std::string &bytes) {
        const QString shown = displayName(bytes);
        ASSERT_EQ(nameBytes(shown), bytes) << testing::PrintToString(bytes);
        // A leading "x" keeps Qt from dropping a byte order mark at the start.
        const QString qt =
            QString::fromUtf8(("x" + bytes).c_str(), qsizetype(bytes.size() + 1)).sliced(1);
        bool escaped = false;
        for (QChar c : shown)
            escaped = escaped || (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF);
        if (escaped)
            ASSERT_TRUE(qt.contains(QChar(0xFFFD))) << testing::PrintToString(bytes);
        else
            ASSERT_EQ(shown, qt) << testing::PrintToString(bytes);
    };
    std::string bytes(2, '\0');
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            bytes[0] = char(a);
            bytes[1] = char(b);
            check(bytes);
        }
    }
    bytes.resize(3);
    for (int a = 0xE0; a <= 0xEF; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 256; ++c) {
                bytes[0] = char(a);
                bytes[1] = char(b);
                bytes[2] = char(c);
                check(bytes);
            }
        }
    }
    bytes.resize(4);
    for (int a = 0xF0; a <= 0xFF; ++a) {
        for (int b = 0; b < 256; ++b) {
            bytes = {char(a), char(b), '\x80', '\xbf'};
            check(bytes);
        }
    }
}

} // namespace
} // namespace vastrel::support
