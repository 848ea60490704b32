#pragma once
#include <stdexcept>
#include <string>

namespace demovia {

// The one exception type of the core. Its text is what the user is shown,
// in the system's own Portuguese wording; line breaks are '\n'.
// A refusal (the person can put it right) is shown as a warning; a failure
// of the machine or of a file as an error box.
class Error : public std::runtime_error {
public:
    enum class Shown { Warning, Error };

    using std::runtime_error::runtime_error;
    Error(const std::string& text, Shown shown) : std::runtime_error(text), m_shown(shown) {}

    Shown shown() const { return m_shown; }

private:
    Shown m_shown = Shown::Warning;
};

// Raised where a zero divisor or another impossible value would otherwise
// write inf or NaN into a table; reaches the general error report.
class ArithmeticError : public Error {
public:
    using Error::Error;
};

} // namespace demovia
