#pragma once

#include <stdexcept>
#include <string>

namespace vastrel::support {

// A statement of a handler that could not be carried out. Its text is what the
// user reads in the handler's critical message box, so it describes the
// failure in plain words ("Permission denied", "No item has the key ...").
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string &description) : std::runtime_error(description) {}
};

} // namespace vastrel::support
