/*
 * Holds raw bytes as a tree node, told apart from text by its node code.
 */
#pragma once

#include "Util/Cbor/Obj.h"

#include <cstdint>
#include <vector>

namespace wrapper {

// A byte-string node.
class Data : public Obj
{
public:
    Data(const uint8_t *data, uint32_t count);
    // Takes over the vector's storage without copying.
    explicit Data(std::vector<uint8_t> &&data);
    ~Data() override;

    CborNodeCode getCode() const override;

    std::vector<uint8_t> bytes;
};

} // namespace wrapper
