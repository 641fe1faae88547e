#include "support/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace vastrel::support {

namespace {

// A pattern split into the literal text around its one number section and
// what that section asks for.
//
// The number section is the first run of the characters 0 # , . that holds a
// digit placeholder; everything before and after it is literal. Inside the
// section the first "." is the decimal point (a second one ends the section),
// a "," anywhere before the point asks for thousands separators (a "," after
// it is ignored), and every "0" is a digit that is always shown. A "%"
// anywhere in the literal text multiplies the value by 100 once.
struct Pattern {
    QStringView prefix;
    QStringView suffix;
    bool hasNumber = false;
    bool grouped = false;
    bool hasPoint = false;
    bool percent = false;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
};

bool isSectionChar(QChar c)
{
    return c == u'0' || c == u'#' || c == u',' || c == u'.';
}

Pattern parsePattern(QStringView pattern)
{
    Pattern p;
    const qsizetype n = pattern.size();
    qsizetype firstDigit = 0;
    while (firstDigit < n && pattern[firstDigit] != u'0' && pattern[firstDigit] != u'#')
        ++firstDigit;
    if (firstDigit == n) {
        p.prefix = pattern;
        p.percent = pattern.contains(u'%');
        return p;
    }

    // Take in the separators directly before the first placeholder too, so
    // ".00" and ",##0" keep their point and their grouping.
    qsizetype begin = firstDigit;
    bool pointSeen = false;
    while (begin > 0 && isSectionChar(pattern[begin - 1])) {
        if (pattern[begin - 1] == u'.') {
            if (pointSeen)
                break;
            pointSeen = true;
        }
        --begin;
    }
    qsizetype end = firstDigit;
    while (end < n && isSectionChar(pattern[end])) {
        if (pattern[end] == u'.') {
            if (pointSeen)
                break;
            pointSeen = true;
        }
        ++end;
    }

    p.hasNumber = true;
    p.prefix = pattern.first(begin);
    p.suffix = pattern.sliced(end);
    p.percent = p.prefix.contains(u'%') || p.suffix.contains(u'%');
    bool inDecimals = false;
    for (QChar c : pattern.sliced(begin, end - begin)) {
        if (c == u'.') {
            inDecimals = true;
            p.hasPoint = true;
        } else if (c == u',') {
            p.grouped = p.grouped || !inDecimals;
        } else if (inDecimals) {
            ++p.maxDecimals;
            if (c == u'0')
                p.minDecimals = p.maxDecimals;
        } else if (c == u'0') {
            ++p.minIntegerDigits;
        }
    }
    return p;
}

// An exact decimal magnitude: the value is 0.d1d2d3... x 10^pointPos, where
// `digits` are the ASCII digits d1 d2 ... (empty for zero).
struct Decimal {
    bool negative = false;
    std::string digits;
    int pointPos = 0;
};

// The shortest decimal text that reads back as the same double. Rounding is
// done on this text, so a value that prints as 2.675 rounds to 2.68 as the
// user would do it by hand, not to 2.67 as the binary value just below 2.675
// would.
Decimal decimalOf(double value)
{
    Decimal d;
    d.negative = std::signbit(value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    // buffer holds "d.ddde+XX" or "de-XX".
    const char *p = buffer;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits.push_back(*p);
    }
    int exponent = 0;
    if (p < result.ptr)
        std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, result.ptr, exponent);
    d.pointPos = exponent + 1;
    return d;
}

Decimal decimalOf(std::int64_t value)
{
    Decimal d;
    d.negative = value < 0;
    // The magnitude in unsigned arithmetic, so the most negative value works too.
    const std::uint64_t magnitude =
        d.negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    d.digits = std::to_string(magnitude);
    d.pointPos = static_cast<int>(d.digits.size());
    return d;
}

Decimal decimalOf(UInt128 value)
{
    Decimal d;
    d.digits = decimalDigits(value);
    d.pointPos = static_cast<int>(d.digits.size());
    return d;
}

// Drops leading zero digits (the value is unchanged).
void normalise(Decimal &d)
{
    std::size_t zeros = 0;
    while (zeros < d.digits.size() && d.digits[zeros] == '0')
        ++zeros;
    d.digits.erase(0, zeros);
    d.pointPos -= static_cast<int>(zeros);
    if (d.digits.empty())
        d.pointPos = 0;
}

// Rounds the magnitude half away from zero to `decimals` places.
void roundTo(Decimal &d, int decimals)
{
    const long keep = static_cast<long>(d.pointPos) + decimals;
    if (keep >= static_cast<long>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        d.pointPos = 0;
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        std::size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9')
            d.digits[--i] = '0';
        if (i > 0) {
            ++d.digits[i - 1];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.pointPos;
        }
    }
    normalise(d);
}

// The locale as figures are written in it: as given (sign, decimal point),
// with group separators always on, and its ten digits.
struct LocaleDigits {
    const QLocale &plain;
    const QLocale &grouping;
    const std::array<QString, 10> &digits;
};

// Sizes of the digit groups, left to right, in which `locale` writes an
// integer of `digits` digits (at least 1). QLocale knows the conventions
// (three and three, the Indian three then two, no separator in a
// four-digit figure in Spanish); it is asked with a figure of that length,
// or, beyond the 19 digits a 64-bit integer holds, with one of 19 digits
// whose two rightmost groups then repeat leftwards.
std::vector<int> groupSizes(const QLocale &locale, int digits, int digitWidth)
{
    const int asked = std::min(digits, 19);
    std::uint64_t probe = 1;
    for (int i = 1; i < asked; ++i)
        probe *= 10;
    std::vector<int> sizes;
    const QString group = locale.groupSeparator();
    for (const QString &part : locale.toString(qulonglong(probe)).split(group))
        sizes.push_back(static_cast<int>(part.size()) / digitWidth);
    if (digits == asked || group.isEmpty() || sizes.size() < 2)
        return sizes;
    const int first = sizes.back();
    const int repeated = sizes[sizes.size() - 2];
    std::vector<int> longer{first};
    int left = digits - first;
    while (left > 0) {
        longer.insert(longer.begin(), std::min(left, repeated));
        left -= repeated;
    }
    return longer;
}

// The integer part of a figure with thousands separators, as the locale writes
// it: its grouping and its digits.
QString groupedInteger(const std::string &integer, const LocaleDigits &locale)
{
    std::uint64_t value = 0;
    const auto read = std::from_chars(integer.data(), integer.data() + integer.size(), value);
    if (read.ec == std::errc() && (integer.size() == 1 || integer[0] != '0'))
        return locale.grouping.toString(qulonglong(value));
    // Longer than 64 bits, or padded with zeros ("000,000"): the locale's
    // groups for that many digits, filled with the locale's digits.
    QString out;
    std::size_t next = 0;
    bool first = true;
    for (const int size : groupSizes(locale.grouping, static_cast<int>(integer.size()),
                                     static_cast<int>(locale.digits[0].size()))) {
        if (!first)
            out += locale.grouping.groupSeparator();
        first = false;
        for (int i = 0; i < size && next < integer.size(); ++i)
            out += locale.digits[integer[next++] - '0'];
    }
    return out;
}

QString formatDecimal(Decimal d, QStringView pattern, const LocaleDigits &locale)
{
    const Pattern p = parsePattern(pattern);
    QString out;
    if (!p.hasNumber)
        return pattern.toString();
    normalise(d);
    if (p.percent && !d.digits.empty())
        d.pointPos += 2;
    roundTo(d, p.maxDecimals);

    const int size = static_cast<int>(d.digits.size());
    std::string integer;
    if (d.pointPos > 0) {
        integer = d.digits.substr(0, static_cast<std::size_t>(std::min(d.pointPos, size)));
        integer.append(static_cast<std::size_t>(std::max(0, d.pointPos - size)), '0');
    }
    if (static_cast<int>(integer.size()) < p.minIntegerDigits)
        integer.insert(0, static_cast<std::size_t>(p.minIntegerDigits) - integer.size(), '0');

    std::string fraction;
    for (int i = 0; i < p.maxDecimals; ++i) {
        const int at = d.pointPos + i;
        fraction.push_back(at >= 0 && at < size ? d.digits[static_cast<std::size_t>(at)] : '0');
    }
    while (static_cast<int>(fraction.size()) > p.minDecimals && fraction.back() == '0')
        fraction.pop_back();

    if (d.negative && !d.digits.empty())
        out += locale.plain.negativeSign();
    out += p.prefix;
    // A pattern that asks for separators is written wholly in the locale's
    // way, digits included; the others keep ASCII digits (the table's row
    // keys and the tree's figures are such texts).
    if (p.grouped && !integer.empty())
        out += groupedInteger(integer, locale);
    else
        out += QLatin1String(integer.data(), static_cast<qsizetype>(integer.size()));
    // A pattern whose point has no decimal places after it ("0.") still shows
    // the point; one with optional places shows it only before a digit.
    if (p.hasPoint && (!fraction.empty() || p.maxDecimals == 0))
        out += locale.plain.decimalPoint();
    for (const char digit : fraction) {
        if (p.grouped)
            out += locale.digits[digit - '0'];
        else
            out += QLatin1Char(digit);
    }
    out += p.suffix;
    return out;
}

} // namespace

NumberFormat::NumberFormat(const QLocale &locale) : m_locale(locale), m_grouping(locale)
{
    // The pattern's "," asks for separators, whatever the locale's own habit
    // (the C locale omits them).
    m_grouping.setNumberOptions(m_grouping.numberOptions() & ~QLocale::OmitGroupSeparator);
    for (int digit = 0; digit < 10; ++digit)
        m_digits[digit] = m_grouping.toString(digit);
}

QString NumberFormat::format(double value, QStringView pattern) const
{
    if (!std::isfinite(value))
        return m_locale.toString(value);
    return formatDecimal(decimalOf(value), pattern, {m_locale, m_grouping, m_digits});
}

QString NumberFormat::format(std::int64_t value, QStringView pattern) const
{
    return formatDecimal(decimalOf(value), pattern, {m_locale, m_grouping, m_digits});
}

QString NumberFormat::format(std::uint64_t value, QStringView pattern) const
{
    return format(UInt128(value), pattern);
}

QString NumberFormat::format(UInt128 value, QStringView pattern) const
{
    return formatDecimal(decimalOf(value), pattern, {m_locale, m_grouping, m_digits});
}

} // namespace vastrel::support
