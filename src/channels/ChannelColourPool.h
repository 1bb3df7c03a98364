#pragma once

#include <QString>

// The process-wide palette of channel colours. A new channel takes the first colour, in palette
// order, that the fewest channels use; a destroyed channel gives its colour back.
// GUI thread only; no lock.
class ChannelColourPool
{
public:
    static constexpr int kSize = 16;

    static QString take();
    static void release(const QString &colour);

    // How many channels hold the colour (0 for a colour not in the palette).
    static int useCount(const QString &colour);
};
