#pragma once

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace vastrel::tests {

// How many times longer a test waits for the program than it would for a
// plain build: VASTREL_WAIT_FACTOR, which the build folder gives every test
// (a sanitizer's build runs several times slower); 1 when it is not set, 0
// when it is not a whole number from 1 up (the test main then stops).
inline int waitFactor()
{
    const char *text = std::getenv("VASTREL_WAIT_FACTOR");
    if (!text)
        return 1;
    const std::string_view digits(text);
    int factor = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), factor);
    return error == std::errc() && end == digits.data() + digits.size() && factor >= 1 ? factor : 0;
}

// `wait`, stretched by the wait factor: how long a test waits for the
// program to come to something it will come to.
template <typename Rep, typename Period>
std::chrono::duration<Rep, Period> patience(std::chrono::duration<Rep, Period> wait)
{
    return wait * waitFactor();
}

} // namespace vastrel::tests
