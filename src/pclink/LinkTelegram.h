#pragma once

#include <QByteArray>

#include <cstdint>

// The PC link frame on TCP and USB: u16 code, u16 payload length, payload; little-endian, no
// checksum. The instrument's own telegrams carry at most kMaxPayload bytes; replies carry one
// i32.
namespace LinkTelegram {

constexpr int kHeaderSize = 4;
constexpr int kMaxPayload = 4096;

enum Reply : uint16_t {
    ReplyStorageFull = 0xC000,
    ReplyNotSupported = 0xC001,
    ReplyFileOperationFailed = 0xC002,
    ReplyNotPossibleNow = 0xC003,
    ReplyInvalidPath = 0xC004,
    ReplyUnknownCommand = 0xC005,
    ReplyAck = 0xC006,
};

uint16_t readU16(const QByteArray &bytes, int offset);
// Bytes missing at the end count as zero.
uint32_t readU32(const QByteArray &bytes, int offset);
void appendU16(QByteArray &out, uint16_t value);
void appendU32(QByteArray &out, uint32_t value);

uint16_t code(const QByteArray &telegram);
uint16_t length(const QByteArray &telegram);
// The payload when the telegram holds all the bytes its length promises (later bytes are
// ignored); otherwise empty.
QByteArray payload(const QByteArray &telegram);

// A telegram of code with the payload; a payload above 65535 bytes is cut.
QByteArray make(uint16_t code, const QByteArray &payload = {});
QByteArray makeReply(uint16_t code, int32_t value = 0);

// Cuts telegrams out of a byte stream. The header is collected whole before its length is read,
// and the size is kept wide enough that no length wraps.
class Assembler
{
public:
    // How many bytes the telegram being collected still needs (at least 1): the reader never
    // takes bytes of the next telegram.
    int needed() const;
    // Takes at most needed() bytes (the rest is refused and not consumed); returns how many
    // were taken. complete() then tells whether a telegram is whole.
    int feed(const char *data, int size);
    bool complete() const;
    // True between telegrams: no byte of the next one taken yet.
    bool isEmpty() const { return m_buffer.isEmpty(); }
    // The whole telegram, header included; starts the next one.
    QByteArray take();
    void reset();

private:
    QByteArray m_buffer;
    uint32_t m_expected = kHeaderSize;
};

} // namespace LinkTelegram
