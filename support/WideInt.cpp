/*
 * Writes an exact 128-bit total as decimal text, taking its lowest digit off with each division by
 * ten.
 */
#include "support/WideInt.h"

#include <algorithm>

namespace vastrel::support {

std::string decimalDigits(UInt128 value)
{
    std::string digits;
    // Running the body once before testing makes zero come out as "0" rather than empty.
    do {
        digits.push_back(char('0' + int(value % 10)));
        value /= 10;
    } while (value != 0);
    // The digits were gathered least significant first, so 1203 was "3021" until this reversal.
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace vastrel::support
