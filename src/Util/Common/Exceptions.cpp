/*
 * Builds each exception's whole message in its constructor, so that what() only hands out a stored
 * string and can be noexcept. Five of the classes share one helper and differ in the prefix they
 * pass; CException formats its own text because it also includes a code.
 */
#include "Util/Common/Exceptions.h"

#include <sstream>

namespace util {

namespace {
// Joins prefix, text and location: "Invalid number: ", "abc", "a.cpp" and 12 give "Invalid number:
// abc (a.cpp:12)". The prefix brings its own separator, so an empty one leaves the text at the
// start.
std::string located(const char *prefix, const std::string &text, const std::string &file,
                    int32_t line)
{
    std::ostringstream out;
    out << prefix << text << " (" << file << ":" << line << ")";
    return out.str();
}
} // namespace

CException::CException(const std::string &file, int32_t line, const std::string &text,
                       int32_t code)
{
    std::ostringstream out;
    out << text << " (Code: " << code << ", " << file << ":" << line << ")";
    m_message = out.str();
}
CException::~CException() = default;
// The pointer belongs to m_message: it is valid only as long as this exception object lives, so
// copy the text to keep it longer.
const char *CException::what() const noexcept { return m_message.c_str(); }

IOException::IOException(const std::string &file, int32_t line, const std::string &text)
    : m_message(located("", text, file, line))
{
}
IOException::~IOException() = default;
const char *IOException::what() const noexcept { return m_message.c_str(); }

DataFormatException::DataFormatException(const std::string &file, int32_t line,
                                         const std::string &text)
    : m_message(located("Invalid data: ", text, file, line))
{
}
DataFormatException::~DataFormatException() = default;
const char *DataFormatException::what() const noexcept { return m_message.c_str(); }

NumberFormatException::NumberFormatException(const std::string &file, int32_t line,
                                             const std::string &text)
    : m_message(located("Invalid number: ", text, file, line))
{
}
NumberFormatException::~NumberFormatException() = default;
const char *NumberFormatException::what() const noexcept { return m_message.c_str(); }

// With the empty prefix the message reads like an IOException's; only the type tells a handler
// which of them it caught.
ModuleResetDetectedException::ModuleResetDetectedException(const std::string &file, int32_t line,
                                                           const std::string &text)
    : m_message(located("", text, file, line))
{
}
ModuleResetDetectedException::~ModuleResetDetectedException() = default;
const char *ModuleResetDetectedException::what() const noexcept { return m_message.c_str(); }

ModuleResetRequestedException::ModuleResetRequestedException(const std::string &file,
                                                             int32_t line, const std::string &text)
    : m_message(located("", text, file, line))
{
}
ModuleResetRequestedException::~ModuleResetRequestedException() = default;
const char *ModuleResetRequestedException::what() const noexcept { return m_message.c_str(); }

} // namespace util
