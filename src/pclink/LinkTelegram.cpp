/*
 * Writes and reads the PC link's frames one byte at a time, so the host's byte order does not
 * matter. Whole telegrams are built by make() and read back with code(), length() and payload().
 * Assembler gathers a telegram from pieces: the caller feeds up to needed() bytes, and once
 * complete() is true, take() hands it over and starts the next.
 */
#include "pclink/LinkTelegram.h"

#include <algorithm>

namespace LinkTelegram {

uint16_t readU16(const QByteArray &bytes, int offset)
{
    uint16_t value = 0;
    // Each byte is checked on its own: 34 12 reads as 0x1234, a lone 34 as 0x0034.
    for (int i = 0; i < 2; ++i)
        if (offset + i >= 0 && offset + i < bytes.size())
            value |= uint16_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

uint32_t readU32(const QByteArray &bytes, int offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        if (offset + i >= 0 && offset + i < bytes.size())
            value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

void appendU16(QByteArray &out, uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void appendU32(QByteArray &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

uint16_t code(const QByteArray &telegram)
{
    return readU16(telegram, 0);
}

uint16_t length(const QByteArray &telegram)
{
    return readU16(telegram, 2);
}

QByteArray payload(const QByteArray &telegram)
{
    const int len = length(telegram);
    if (telegram.size() < kHeaderSize || telegram.size() < len + kHeaderSize)
        return {};
    return telegram.mid(kHeaderSize, len);
}

QByteArray make(uint16_t code, const QByteArray &payload)
{
    // Cut before the header is written, so the length field and the bytes appended agree.
    const int len = std::min(payload.size(), 0xFFFF);
    QByteArray out;
    out.reserve(kHeaderSize + len);
    appendU16(out, code);
    appendU16(out, uint16_t(len));
    out.append(payload.constData(), len);
    return out;
}

QByteArray makeReply(uint16_t code, int32_t value)
{
    QByteArray value4;
    appendU32(value4, uint32_t(value));
    return make(code, value4);
}

int Assembler::needed() const
{
    return int(m_expected - uint32_t(m_buffer.size()));
}

int Assembler::feed(const char *data, int size)
{
    // While a whole telegram waits for take(), needed() is 0 and nothing is accepted.
    const int take = std::clamp(size, 0, needed());
    m_buffer.append(data, take);
    // The length is read when the fourth byte arrives: 10 raises the target to 14, and 0 leaves it
    // at 4, already complete.
    if (m_buffer.size() == kHeaderSize && m_expected == kHeaderSize)
        m_expected = uint32_t(kHeaderSize) + length(m_buffer);
    return take;
}

bool Assembler::complete() const
{
    return m_buffer.size() >= kHeaderSize && uint32_t(m_buffer.size()) == m_expected;
}

QByteArray Assembler::take()
{
    QByteArray out = m_buffer;
    reset();
    return out;
}

void Assembler::reset()
{
    m_buffer.clear();
    m_expected = kHeaderSize;
}

} // namespace LinkTelegram
