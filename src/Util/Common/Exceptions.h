/*
 * Declares exception types that differ by class and message format, not by interface. Each derives
 * directly from std::exception, so a handler for one does not catch another, and a std::exception
 * handler catches them all and must come after the specific ones.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace util {

// Each exception carries one finished message, built once from the caller's text and the
// source location of the throw.

class CException : public std::exception
{
public:
    // The code is written into the message and has no accessor, so a handler can't branch on it
    // without parsing what().
    CException(const std::string &file, int32_t line, const std::string &text, int32_t code);
    ~CException() override;
    const char *what() const noexcept override;

private:
    // Owns the text what() points into; the constructor's string arguments need not outlive the
    // call.
    std::string m_message;
};

class IOException : public std::exception
{
public:
    IOException(const std::string &file, int32_t line, const std::string &text);
    ~IOException() override;
    const char *what() const noexcept override;

private:
    std::string m_message;
};

// Not an IOException: code that handles both needs a handler for each or one for std::exception.
class DataFormatException : public std::exception
{
public:
    DataFormatException(const std::string &file, int32_t line, const std::string &text);
    ~DataFormatException() override;
    const char *what() const noexcept override;

private:
    std::string m_message;
};

class NumberFormatException : public std::exception
{
public:
    NumberFormatException(const std::string &file, int32_t line, const std::string &text);
    ~NumberFormatException() override;
    const char *what() const noexcept override;

private:
    std::string m_message;
};

class ModuleResetDetectedException : public std::exception
{
public:
    ModuleResetDetectedException(const std::string &file, int32_t line, const std::string &text);
    ~ModuleResetDetectedException() override;
    const char *what() const noexcept override;

private:
    std::string m_message;
};

class ModuleResetRequestedException : public std::exception
{
public:
    ModuleResetRequestedException(const std::string &file, int32_t line, const std::string &text);
    ~ModuleResetRequestedException() override;
    const char *what() const noexcept override;

private:
    std::string m_message;
};

} // namespace util
