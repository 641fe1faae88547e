#include "support/NumberFormat.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace vastrel::support {
namespace {

// One locale that groups with "," and one that groups with "." and writes the
// decimal point as ",".
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

struct DoubleCase {
    const char16_t *pattern;
    double value;
    const char16_t *english;
    const char16_t *german;
};

TEST(NumberFormatTest, FormatsDoublesByPatternInBothLocales)
{
    const DoubleCase cases[] = {
        // Rounding half away from zero, on the value as written in decimal.
        {u"0", 2.5, u"3", u"3"},
        {u"0", -2.5, u"-3", u"-3"},
        {u"0", 0.49, u"0", u"0"},
        {u"0", -0.4, u"0", u"0"}, // a figure that rounds to zero has no sign
        {u"0", 1234567.0, u"1234567", u"1234567"},
        {u"#,##0.00 MB", 2.675, u"2.68 MB", u"2,68 MB"}, // binary 2.67499999...
        {u"#,##0.00 MB", 1.005, u"1.01 MB", u"1,01 MB"},
        {u"#,##0.00 MB", 0.125, u"0.13 MB", u"0,13 MB"},
        {u"#,##0.00 MB", -0.125, u"-0.13 MB", u"-0,13 MB"},
        {u"#,##0.00 MB", 1234567.891, u"1,234,567.89 MB", u"1.234.567,89 MB"},
        // The row keys of the comparison table.
        {u"00 KB", 2, u"02 KB", u"02 KB"},
        {u"00 KB", 64, u"64 KB", u"64 KB"},
        {u"00 KB", 128, u"128 KB", u"128 KB"},
        // Grouping by three, only where there are more than three digits.
        {u"#,##0", 0, u"0", u"0"},
        {u"#,##0", 999, u"999", u"999"},
        {u"#,##0", 1000, u"1,000", u"1.000"},
        {u"#,##0", 1234567, u"1,234,567", u"1.234.567"},
        {u"#,##0", -1234, u"-1,234", u"-1.234"},
        {u"#,##0", 1e20, u"100,000,000,000,000,000,000", u"100.000.000.000.000.000.000"},
        {u"#,##0 MB", 1234.5, u"1,235 MB", u"1.235 MB"},
        {u"#,##0 MB", 999.4, u"999 MB", u"999 MB"},
        {u"#,##0.0 MB", 1234.56, u"1,234.6 MB", u"1.234,6 MB"},
        {u"#,##0.0 MB", 999999.95, u"1,000,000.0 MB", u"1.000.000,0 MB"}, // carry into a group
        {u"#,##0.0 MB", 0.04999, u"0.0 MB", u"0,0 MB"},
        {u"#,##0.0 MB", 1e-300, u"0.0 MB", u"0,0 MB"},
        // "%" multiplies by 100.
        {u"0.00 %", 0.12345, u"12.35 %", u"12,35 %"},
        {u"0.00 %", 1.0, u"100.00 %", u"100,00 %"},
        {u"0.00 %", 0.00005, u"0.01 %", u"0,01 %"},
        {u"0.00 %", 0.000049, u"0.00 %", u"0,00 %"},
        {u"0.00 %", 12.5, u"1250.00 %", u"1250,00 %"}, // no "," in the pattern: no groups
        // The tree's file texts.
        {u"0.0K / ", 0.0, u"0.0K / ", u"0,0K / "},
        {u"0.0K / ", 5000.0 / 1024, u"4.9K / ", u"4,9K / "},
        {u"0.0K / ", 123456789.0 / 1024, u"120563.3K / ", u"120563,3K / "},
        {u"0.0K)", double(float(3192.0 / 1024)), u"3.1K)", u"3,1K)"},
        {u"0.0K)", 0.05, u"0.1K)", u"0,1K)"},
        // The general rules beyond the program's patterns: optional digits,
        // a leading point, literal text before the number.
        {u"#,##0.##", 1.5, u"1.5", u"1,5"},
        {u"#,##0.##", 2.0, u"2", u"2"},
        {u"#.#", 0.25, u".3", u",3"},
        {u"#", 0, u"", u""},
        {u".00", 0.5, u".50", u",50"},
        {u"(0)", -7, u"-(7)", u"-(7)"},
        {u"MB", 5, u"MB", u"MB"}, // no digit placeholder: the literal alone
    };
    const NumberFormat english(English);
    const NumberFormat german(German);
    for (const DoubleCase &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        EXPECT_EQ(english.format(c.value, pattern), QString::fromUtf16(c.english))
            << pattern.toStdString() << " " << c.value;
        EXPECT_EQ(german.format(c.value, pattern), QString::fromUtf16(c.german))
            << pattern.toStdString() << " " << c.value;
    }
}

TEST(NumberFormatTest, FormatsEverySixtyFourBitIntegerExactly)
{
    struct Case {
        const char16_t *pattern;
        std::int64_t value;
        const char16_t *english;
        const char16_t *german;
    };
    const Case cases[] = {
        {u"#,##0", std::numeric_limits<std::int64_t>::max(), u"9,223,372,036,854,775,807",
         u"9.223.372.036.854.775.807"},
        {u"#,##0", std::numeric_limits<std::int64_t>::min(), u"-9,223,372,036,854,775,808",
         u"-9.223.372.036.854.775.808"},
        {u"0", (std::int64_t(1) << 53) + 1, u"9007199254740993", u"9007199254740993"},
        {u"#,##0.0 MB", 0, u"0.0 MB", u"0,0 MB"},
        {u"#,##0", 12345, u"12,345", u"12.345"},
        {u"00 KB", 4, u"04 KB", u"04 KB"},
        {u"0.00 %", std::numeric_limits<std::int64_t>::max(), u"922337203685477580700.00 %",
         u"922337203685477580700,00 %"}, // no overflow when multiplying by 100
    };
    const NumberFormat english(English);
    const NumberFormat german(German);
    for (const Case &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        EXPECT_EQ(english.format(c.value, pattern), QString::fromUtf16(c.english)) << c.value;
        EXPECT_EQ(german.format(c.value, pattern), QString::fromUtf16(c.german)) << c.value;
    }
    // Other integer types take the exact path too.
    EXPECT_EQ(english.format(std::numeric_limits<std::uint64_t>::max(), u"#,##0"),
              u"18,446,744,073,709,551,615");
    EXPECT_EQ(english.format(qint64(-12345), u"#,##0"), u"-12,345");
    EXPECT_EQ(german.format(int(7), u"00 KB"), u"07 KB");
    EXPECT_EQ(german.format(std::size_t(1234), u"#,##0"), u"1.234");
}

// Byte totals are 128-bit: sums of sizes up to 2^64 − 1 show every digit.
TEST(NumberFormatTest, FormatsOneHundredTwentyEightBitTotalsExactly)
{
    const UInt128 twoLargest = UInt128{std::numeric_limits<std::uint64_t>::max()} * 2;
    const UInt128 largest = ~UInt128{0};
    const NumberFormat english(English);
    const NumberFormat german(German);
    EXPECT_EQ(english.format(UInt128{0}, u"#,##0"), u"0");
    EXPECT_EQ(english.format(twoLargest, u"#,##0"), u"36,893,488,147,419,103,230");
    EXPECT_EQ(german.format(twoLargest, u"#,##0.0 MB"), u"36.893.488.147.419.103.230,0 MB");
    EXPECT_EQ(english.format(largest, u"0"), u"340282366920938463463374607431768211455");
    EXPECT_EQ(decimalDigits(largest), "340282366920938463463374607431768211455");
    EXPECT_EQ(decimalDigits(0), "0");
}

// Patterns with thousands separators are written as the locale writes
// numbers, grouping and digits alike; the others keep ASCII digits.
TEST(NumberFormatTest, GroupsAndWritesDigitsAsTheLocaleDoes)
{
    const QLocale hindi(QLocale::Hindi, QLocale::India);
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    struct Case {
        const QLocale &locale;
        const char16_t *pattern;
        double value;
        const char16_t *expected;
    };
    const Case cases[] = {
        {English, u"#,##0", 500501, u"500,501"},
        {German, u"#,##0", 500501, u"500.501"},
        {hindi, u"#,##0", 500501, u"5,00,501"},
        {hindi, u"#,##0", 999, u"999"},
        {hindi, u"#,##0.0 MB", 1234567.89, u"12,34,567.9 MB"},
        {German, u"#,##0.00 MB", 1234567.891, u"1.234.567,89 MB"},
        // Beyond 64 bits the locale's groups go on: Indian twos, English threes.
        {hindi, u"#,##0", 1e20, u"10,00,00,00,00,00,00,00,00,000"},
        {English, u"#,##0", 1e21, u"1,000,000,000,000,000,000,000"},
        // Leading zeros the pattern asks for are grouped too.
        {English, u"000,000", 42, u"000,042"},
        {hindi, u"000,000", 42, u"0,00,042"},
        // A locale with digits of its own uses them where it groups.
        {arabic, u"#,##0", 1234, u"\u0661\u066c\u0662\u0663\u0664"},
        {arabic, u"00 KB", 2, u"02 KB"},
        // The C locale omits separators by habit; the pattern asks for them.
        {QLocale::c(), u"#,##0", 1234567, u"1,234,567"},
    };
    for (const Case &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        EXPECT_EQ(NumberFormat(c.locale).format(c.value, pattern), QString::fromUtf16(c.expected))
            << c.locale.name().toStdString() << " " << pattern.toStdString() << " " << c.value;
    }
    EXPECT_EQ(NumberFormat(hindi).format(std::uint64_t{18446744073709551615u}, u"#,##0"),
              u"1,84,46,74,40,73,70,95,51,615");
}

} // namespace
} // namespace vastrel::support
