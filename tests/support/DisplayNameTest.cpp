#include "support/DisplayName.h"

#include <QFont>
#include <QSet>
#include <QString>
#include <QTextLayout>
#include <algorithm>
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

// What a name shows as among the program's text: controls made visible,
// isolated where it could reorder the text around it, its own isolates
// balanced; anything else unchanged.
TEST(ShownNameTest, ControlsBecomeVisibleAndReorderingNamesAreIsolated)
{
    const QChar fsi(0x2068), pdi(0x2069);
    struct Case {
        const char *what;
        QString name;
        QString shown;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("report.txt"), QStringLiteral("report.txt")},
        {"empty", QString(), QString()},
        {"accents and CJK stay", QStringLiteral("Été 日本語.txt"),
         QStringLiteral("Été 日本語.txt")},
        {"an escaped byte stays", units({'a', 0xDCFF}), units({'a', 0xDCFF})},
        {"newline", QStringLiteral("new\nname"),
         units({'n', 'e', 'w', 0x240A, 'n', 'a', 'm', 'e'})},
        {"every C0 control", units({0x00, 0x09, 0x0D, 0x1B, 0x1F}),
         units({0x2400, 0x2409, 0x240D, 0x241B, 0x241F})},
        {"DEL", units({'a', 0x7F}), units({'a', 0x2421})},
        {"next line and separators", units({0x85, 'a', 0x2028, 'b', 0x2029}),
         units({0x2424, 'a', 0x2424, 'b', 0x2424})},
        {"other C1 controls", units({0x80, 'a', 0x9B, 0x9F}), units({0xFFFD, 'a', 0xFFFD, 0xFFFD})},
        {"right-to-left override", units({'e', 'v', 'i', 'l', 0x202E, 't', 'x', 't'}),
         fsi + units({'e', 'v', 'i', 'l', 0x202E, 't', 'x', 't'}) + pdi},
        {"Hebrew", units({0x05E9, 0x05DC, 0x05D5, 0x05DD}),
         fsi + units({0x05E9, 0x05DC, 0x05D5, 0x05DD}) + pdi},
        {"Arabic digits", units({'v', 0x0661, 0x0662}), fsi + units({'v', 0x0661, 0x0662}) + pdi},
        {"embedding", units({'a', 0x202B, 'b'}), fsi + units({'a', 0x202B, 'b'}) + pdi},
        {"a stray pop is left out", units({'a', 0x2069, 0x202E, 'b'}),
         fsi + units({'a', 0x202E, 'b'}) + pdi},
        {"an open isolate is closed", units({0x2067, 'x'}), fsi + units({0x2067, 'x'}) + pdi + pdi},
        {"matched isolates stay", units({0x2066, 'x', 0x2069, 0x2069}),
         fsi + units({0x2066, 'x', 0x2069}) + pdi},
        {"a leading combining mark", units({0x0301, 'a'}), fsi + units({0x0301, 'a'}) + pdi},
        {"a later combining mark stays", units({'e', 0x0301}), units({'e', 0x0301})},
        {"both", units({0x202E, '\n'}), fsi + units({0x202E, 0x240A}) + pdi},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shownName(c.name), c.shown) << c.what;
    EXPECT_EQ(shownName(std::string_view("a\nb\xff")), units({'a', 0x240A, 'b', 0xDCFF}));
}

// Laid out left to right as the program's lines are, the program's part of
// `text` (from `from` to `to`) reads in writing order, left to right, and the
// name stands wholly on its side of it: after it when the part starts the
// text, else before it.
::testing::AssertionResult keepsOrder(const QString &text, qsizetype from, qsizetype to)
{
    QTextLayout layout(text, QFont());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (layout.lineCount() != 1)
        return ::testing::AssertionFailure() << "more than one line";
    qreal nameLeft = 1e9, nameRight = -1e9;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i >= from && i < to)
            continue;
        for (const qreal x : {line.cursorToX(int(i)), line.cursorToX(int(i) + 1)}) {
            nameLeft = std::min(nameLeft, x);
            nameRight = std::max(nameRight, x);
        }
    }
    qreal previous = -1;
    for (qsizetype i = from; i < to; ++i) {
        const qreal left = line.cursorToX(int(i));
        const qreal right = line.cursorToX(int(i) + 1);
        const bool sideOk = from == 0 ? right <= nameLeft + 0.5 : left >= nameRight - 0.5;
        if (right <= left || left < previous || !sideOk)
            return ::testing::AssertionFailure() << "character " << i << " out of place";
        previous = right;
    }
    return ::testing::AssertionSuccess();
}

// The bidirectional algorithm as the program's text engine runs it: around
// any name as shown, the program's own text reads in its order, where the
// name as it stands would reverse it or pull it into its own direction.
TEST(ShownNameTest, TheProgramsTextAroundANameKeepsItsOrder)
{
    const QString names[] = {
        units({'e', 'v', 'i', 'l', 0x202E, 't', 'x', 't'}),
        units({0x05E9, 0x05DC, 0x05D5, 0x05DD}),
        units({0x0627, 0x0661, 0x0662}),
        units({'a', 0x2069, 0x202E, 'b'}),
        units({0x2067, 'x', 0x202E}),
        units({'a', 0x202B, 'b', 0x05D0}),
    };
    const QString rowTail = QStringLiteral("     (4.9K / 1.1K)");
    const QString driveTail = QStringLiteral(" (C:)");
    for (const QString &name : names) {
        const QString shown = shownName(name);
        for (const QString &tail : {rowTail, driveTail}) {
            const QString line = shown + tail;
            EXPECT_TRUE(keepsOrder(line, shown.size(), line.size())) << name.toStdString();
        }
        EXPECT_TRUE(keepsOrder(QStringLiteral("C:\\") + shown, 0, 3)) << name.toStdString();
    }
    // As it stands, the override reverses the figures.
    EXPECT_FALSE(keepsOrder(names[0] + rowTail, names[0].size(), names[0].size() + 18));
}

} // namespace
} // namespace vastrel::support
