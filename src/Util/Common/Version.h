#pragma once

#include <cstdint>
#include <string>

namespace util {

// A four-part version number such as 1.2.3.4. Missing or unreadable parts are 0; the text is
// kept as given. Versions compare by their numbers only.
class Version
{
public:
    explicit Version(const std::string &text = std::string());

    bool operator==(const Version &other) const;
    bool operator<(const Version &other) const;
    bool operator>(const Version &other) const;
    bool operator>=(const Version &other) const;

    // Sets the numbers to 0; the text stays.
    void reset();

    std::string text;
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    int32_t build = 0;
};

} // namespace util
