#pragma once

// Co-processor sensor payloads built byte by byte for the detection tests, independent of the
// code under test.

#include <QByteArray>
#include <QVector>

#include <cstdint>

namespace sensormessages {

// A frame the code under test sent to the co-processor.
struct Sent
{
    int id;
    QByteArray payload;
};

template <typename T>
void put(QByteArray &b, T v)
{
    b.append(reinterpret_cast<const char *>(&v), sizeof(T));
}

struct Identity
{
    uint32_t vendor = 0x11;
    uint32_t revision = 3;
    uint32_t productCode = 0xabcd;
    uint16_t softwareVersion = 2; // only the low byte counts
    uint16_t hardwareVersion = 1;
};

// The 36-byte sensor descriptor.
inline QByteArray descriptor(uint16_t id, uint16_t port, const QByteArray &part,
                             uint32_t serial = 1234, const Identity &identity = {})
{
    QByteArray b;
    put<uint16_t>(b, id);
    put<uint16_t>(b, port);
    b.append(part.leftJustified(12, '\0', true));
    put<uint32_t>(b, serial);
    put<uint32_t>(b, identity.vendor);
    put<uint32_t>(b, identity.revision);
    put<uint32_t>(b, identity.productCode);
    put<uint16_t>(b, identity.softwareVersion);
    put<uint16_t>(b, identity.hardwareVersion);
    return b;
}

// A channel list: sensor id, channel count, node, one CAN id per channel.
inline QByteArray channelList(uint16_t id, const QVector<uint16_t> &canIds, uint32_t node = 7)
{
    QByteArray b;
    put<uint16_t>(b, id);
    put<uint16_t>(b, uint16_t(canIds.size()));
    put<uint32_t>(b, node);
    for (uint16_t c : canIds)
        put<uint16_t>(b, c);
    return b;
}

} // namespace sensormessages
