/*
 * Writes CBOR straight into a reused buffer. begin points the encoder at the buffer, the caller
 * encodes one top item through it, and finish turns the collected error into a size or an empty
 * block. A CborMapEntries keeps its first error and skips later entries, so its caller can leave
 * the check to close.
 */
#include "Util/Cbor/CborDirect.h"

#include <cstring>

namespace wrapper {

CborBlock::CborBlock()
    : m_buffer(kCborEncodeBufferSize)
{
}

CborEncoder *CborBlock::begin()
{
    // Until finish succeeds, size() and isEmpty() describe an empty block.
    m_size = 0;
    cbor_encoder_init(&m_encoder, m_buffer.data(), m_buffer.size(), 0);
    return &m_encoder;
}

bool CborBlock::finish(CborError err)
{
    // Out of memory is also what TinyCBOR reports for a block that does not fit.
    m_size = err == CborNoError ? uint32_t(cbor_encoder_get_buffer_size(&m_encoder, m_buffer.data())) : 0;
    return m_size != 0;
}

CborError encodeText(CborEncoder *encoder, const QString &text)
{
    // The length passed on counts UTF-8 bytes, not characters: "é" gives 2.
    const QByteArray utf8 = text.toUtf8();
    return cbor_encode_text_string(encoder, utf8.constData(), size_t(utf8.size()));
}

CborMapEntries::CborMapEntries(CborEncoder *parent, size_t count)
    : m_parent(parent)
    , m_left(count)
    , m_err(cbor_encoder_create_map(parent, &m_map, count))
{
}

bool CborMapEntries::key(const char *key)
{
    if (m_err)
        return false;
    if (m_left == 0) {
        m_err = CborErrorTooManyItems;
        return false;
    }
    // Only the pointer of the last key is kept, so a key string must stay valid until the next key
    // is given.
    if (m_last && std::strcmp(m_last, key) >= 0) {
        m_err = CborErrorDuplicateObjectKeys; // out of order, or given twice
        return false;
    }
    --m_left;
    m_last = key;
    m_err = cbor_encode_text_stringz(&m_map, key);
    return m_err == CborNoError;
}

void CborMapEntries::integer(const char *k, int64_t value)
{
    if (key(k))
        m_err = cbor_encode_int(&m_map, value);
}

void CborMapEntries::boolean(const char *k, bool value)
{
    if (key(k))
        m_err = cbor_encode_boolean(&m_map, value);
}

void CborMapEntries::real(const char *k, double value)
{
    if (key(k))
        m_err = cbor_encode_double(&m_map, value);
}

void CborMapEntries::text(const char *k, const QString &value)
{
    if (key(k))
        m_err = encodeText(&m_map, value);
}

void CborMapEntries::text(const char *k, const char *value)
{
    if (key(k))
        m_err = cbor_encode_text_stringz(&m_map, value);
}

CborEncoder *CborMapEntries::value(const char *k)
{
    // The encoder is returned even when the key was refused; close still reports that error.
    // Errors from writing the nested value go to the caller, not into m_err.
    key(k);
    return &m_map;
}

CborError CborMapEntries::close()
{
    if (m_err)
        return m_err;
    // With 3 entries announced and 2 written, m_left is 1 and the map is refused.
    if (m_left != 0)
        return CborErrorTooFewItems;
    return cbor_encoder_close_container(m_parent, &m_map);
}

} // namespace wrapper
