#pragma once

#include <string>

namespace vastrel::support {

// An exact byte total. Sizes are unsigned 64-bit, so a sum of up to 2^64 of
// them, each up to 2^64 − 1 bytes, still fits, and so does any product of a
// cluster count and a cluster size.
using UInt128 = unsigned __int128;

// `value` as plain decimal digits, exact ("0", "18446744073709551616").
std::string decimalDigits(UInt128 value);

} // namespace vastrel::support
