#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace util {
namespace StringUtils {

// Number parsers: leading white space, a sign and the longest valid prefix are accepted, the
// rest of the text is ignored. Nothing converted, a range error or (32-bit forms) a value
// outside 32 bits throws util::NumberFormatException carrying the whole input. Numbers are
// always read in the C locale, whatever the process locale says.
int32_t toInt(const std::string &text);
int32_t toInt32(const std::string &text);
int64_t toLong(const std::string &text);
float toFloat(const std::string &text);
double toDouble(const std::string &text);

bool startsWith(const std::string &text, const std::string &prefix);
bool endsWith(const std::string &text, const std::string &suffix);
// True only for the exact text "true".
bool isTrue(const std::string &text);

std::string trim(const std::string &text);
std::string trimQuotes(const std::string &text);
// Replaces in place; inserted text is never searched again, so this always ends.
void replaceAll(std::string &text, const std::string &from, const std::string &to);
std::string toLower(const std::string &text);
std::string toUpper(const std::string &text);
// A trailing delimiter adds no empty last piece; an empty text gives no pieces.
std::vector<std::string> split(const std::string &text, char delimiter);
std::string join(const std::vector<std::string> &items, const std::string &separator);
std::wstring toWide(const std::string &text);
std::string fromWide(const std::wstring &text);

std::string toString(int value);
std::string toString(long value);
std::string toString(long long value);
// "0x" and lowercase digits; negative values as their two's-complement bit pattern.
std::string toHex(int value);
std::string toHex(long value);
std::string toHex(long long value);

// Allocates the result with new[] (the caller deletes it with delete[], also for 0 bytes) and
// returns the byte count. A non-hex digit throws util::DataFormatException; out is then null.
size_t hexToBytes(const std::string &text, uint8_t *&out);
std::string hexDump(const uint8_t *data, uint32_t length, bool spaced, bool withText);
std::string hexDump(const uint8_t *data, uint32_t length);

const char *errnoName(int code);
void checkRoot();
// 36 random lowercase hex digits in the 8-4-4-4-12 grouping (no version or variant fixed).
std::string randomUuid();

} // namespace StringUtils
} // namespace util
