// The platform's exception class. The application's event dispatch and the
// program's top-level handler report it (and any std::exception) in the
// standard error box.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    // The message in UTF-8.
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
