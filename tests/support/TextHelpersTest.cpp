#include "support/TextHelpers.h"

#include <QString>
#include <gtest/gtest.h>

namespace vastrel::support {
namespace {

TEST(RInstrTest, FindsTheStartOfTheRightmostOccurrence)
{
    struct Case {
        QString text;
        QString pattern;
        int expected;
    };
    const Case cases[] = {
        {QStringLiteral("C:\\DOS\\EDIT.COM"), QStringLiteral("\\"), 7},
        {QStringLiteral("abc"), QStringLiteral("\\"), 0},
        {QString(), QStringLiteral("\\"), 0},
        {QStringLiteral("aaa"), QStringLiteral("aa"), 2}, // overlapping: rightmost start
        {QStringLiteral("ab"), QStringLiteral("abc"), 0}, // pattern longer than text
        {QStringLiteral("abc"), QString(), 3},            // empty pattern: length of text
        {QString(), QString(), 0},
        {QStringLiteral("abc"), QStringLiteral("abc"), 1},
        {QStringLiteral("abcabc"), QStringLiteral("abc"), 4},
        {QStringLiteral("C:\\DOS\\"), QStringLiteral("\\"), 7}, // match at the very end
        {QStringLiteral("ABC"), QStringLiteral("b"), 0},        // case-sensitive
        {QStringLiteral("abcab"), QStringLiteral("bc"), 2},     // partial match at the end
        // Positions count UTF-16 units, as the caller's left()/mid() do.
        {QString::fromUtf8("x\xf0\x9f\x98\x80\\y"), QStringLiteral("\\"), 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RInstr(c.text, c.pattern), c.expected)
            << c.text.toStdString() << " / " << c.pattern.toStdString();
}

TEST(ReadOnlyKeyTest, PassesOnlyTabAndDigitZero)
{
    struct Case {
        int code;
        int expected;
    };
    const Case cases[] = {
        {9, 9},   // Tab
        {48, 48}, // "0"
        {'A', 0},
        {'z', 0},
        {'1', 0},
        {'9', 0},
        {' ', 0},
        {8, 0},      // Backspace
        {13, 0},     // Enter
        {27, 0},     // Escape
        {3, 0},      // Ctrl+C
        {22, 0},     // Ctrl+V
        {0, 0},      // NUL stays discarded
        {0x00E9, 0}, // a non-ASCII letter
        {-1, 0},     // not a character code
        {0x10000 + 48, 0},
    };
    for (const Case &c : cases) {
        int code = c.code;
        ReadOnlyKey(code);
        EXPECT_EQ(code, c.expected) << "code " << c.code;
    }
}

} // namespace
} // namespace vastrel::support
