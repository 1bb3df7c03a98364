#include "channels/ChannelColourPool.h"

#include <array>
#include <cstdint>

namespace {

struct Entry
{
    const char *colour;
    uint8_t uses;
};

std::array<Entry, ChannelColourPool::kSize> &table()
{
    static std::array<Entry, ChannelColourPool::kSize> entries{{
        {"#d0cece", 0}, {"#b4c7e7", 0}, {"#2f5597", 0}, {"#0d0d0d", 0},
        {"#ffe699", 0}, {"#f3b183", 0}, {"#7030a0", 0}, {"#00b050", 0},
        {"#ffc003", 0}, {"#538235", 0}, {"#767171", 0}, {"#843d0a", 0},
        {"#806001", 0}, {"#feff00", 0}, {"#ff0000", 0}, {"#385723", 0},
    }};
    return entries;
}

} // namespace

QString ChannelColourPool::take()
{
    auto &entries = table();
    // First entry with the smallest use count. Counts saturate at 255, so the search always
    // ends (an 8-bit scan for an exact count could otherwise wrap around for ever).
    Entry *best = &entries[0];
    for (auto &entry : entries) {
        if (entry.uses < best->uses)
            best = &entry;
    }
    if (best->uses < UINT8_MAX)
        ++best->uses;
    return QString::fromLatin1(best->colour);
}

void ChannelColourPool::release(const QString &colour)
{
    for (auto &entry : table()) {
        if (colour == QLatin1String(entry.colour)) {
            if (entry.uses > 0)
                --entry.uses;
            return;
        }
    }
}

int ChannelColourPool::useCount(const QString &colour)
{
    for (const auto &entry : table()) {
        if (colour == QLatin1String(entry.colour))
            return entry.uses;
    }
    return 0;
}
