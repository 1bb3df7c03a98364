/*
 * Builds byte-string nodes from copied bytes or from a moved vector.
 */
#include "Util/Cbor/Data.h"

namespace wrapper {

// With count 0, data is not read and may be null.
Data::Data(const uint8_t *data, uint32_t count)
    : bytes(count == 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + count))
{
}

Data::Data(std::vector<uint8_t> &&data) : bytes(std::move(data)) {}

Data::~Data() = default;

CborNodeCode Data::getCode() const { return CBOR_NODE_DATA; }

} // namespace wrapper
