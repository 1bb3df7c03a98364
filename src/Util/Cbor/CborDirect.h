#pragma once

#include "Util/Cbor/CborCodec.h"

#include <QString>

#include <cbor.h>

#include <cstdint>
#include <vector>

// Encoding without a node tree: a block is written straight into one reused buffer with the
// same TinyCBOR calls the tree encoder makes, so both give the same bytes for the same content.
namespace wrapper {

// One block at a time, at most kCborEncodeBufferSize bytes like a tree's encoding.
class CborBlock
{
public:
    CborBlock();
    // Starts a new block; the returned encoder writes its top item.
    CborEncoder *begin();
    // Ends the block: true when every call succeeded and it fit (else the block is empty).
    bool finish(CborError err);
    const uint8_t *data() const { return m_buffer.data(); }
    uint32_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

private:
    std::vector<uint8_t> m_buffer;
    CborEncoder m_encoder;
    uint32_t m_size = 0;
};

// The entries of one text-keyed map, written as they come. The tree's maps are ordered
// byte-wise by key: a key that does not come after the one before, or a count that differs
// from the one announced, fails the map (close() reports it) instead of writing other bytes.
class CborMapEntries
{
public:
    CborMapEntries(CborEncoder *parent, size_t count);
    void integer(const char *key, int64_t value);
    void boolean(const char *key, bool value);
    void real(const char *key, double value);
    void text(const char *key, const QString &value);
    void text(const char *key, const char *value);
    // The value of key is written next through the returned encoder (for a nested container).
    CborEncoder *value(const char *key);
    // Closes the map on its parent; the first error of the map or its entries.
    CborError close();

private:
    bool key(const char *key);

    CborEncoder *m_parent;
    CborEncoder m_map;
    const char *m_last = nullptr;
    size_t m_left;
    CborError m_err;
};

// Text as the tree stores it: the UTF-8 bytes.
CborError encodeText(CborEncoder *encoder, const QString &text);

} // namespace wrapper
