#pragma once

#include "support/WideInt.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <array>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace vastrel::support {

// Formats figures by the program's patterns in the user's locale: "0" a digit
// always shown, "#" a digit shown when significant, "," thousands separators,
// "." the decimal point, "%" multiply by 100 and show a percent sign; any other
// character is shown as it stands. The patterns in use: "0", "00 KB", "#,##0",
// "#,##0 MB", "#,##0.0 MB", "#,##0.00 MB", "0.00 %", "0.0K / ", "0.0K)".
//
// A pattern with thousands separators is written as QLocale writes numbers:
// its grouping (three and three in English, "5,00,501" in Hindi, none in a
// four-digit Spanish figure) and its digits. The others keep ASCII digits.
class NumberFormat {
public:
    explicit NumberFormat(const QLocale &locale = QLocale());

    // `value` rounded half away from zero to the pattern's decimals. Rounding
    // works on the shortest decimal text of the double, so 2.675 shows 2.68
    // with two decimals. Negative figures get the locale's minus in front of
    // everything, none when the shown figure is zero.
    // Infinities and NaN show as the locale writes them.
    QString format(double value, QStringView pattern) const;
    // Exact for every 64-bit integer.
    QString format(std::int64_t value, QStringView pattern) const;
    QString format(std::uint64_t value, QStringView pattern) const;
    // Exact for every unsigned 128-bit figure (byte totals).
    QString format(UInt128 value, QStringView pattern) const;
    // Any other integer type (int, qint64, size_t...), exactly, without the
    // ambiguity between the double and the 64-bit overloads.
    template <std::integral T> QString format(T value, QStringView pattern) const
    {
        if constexpr (std::is_signed_v<T>)
            return format(static_cast<std::int64_t>(value), pattern);
        else
            return format(static_cast<std::uint64_t>(value), pattern);
    }

private:
    QLocale m_locale;
    QLocale m_grouping;                 // m_locale with group separators always on
    std::array<QString, 10> m_digits{}; // the locale's digits 0 to 9
};

} // namespace vastrel::support
