#pragma once

#include "Util/Cbor/Obj.h"

#include <string>
#include <type_traits>
#include <utility>

namespace wrapper {

// A scalar node: boolean, integer, double or text.
template<CborNodeCode Code, typename T>
class TemplObj : public Obj
{
    static_assert((Code == CBOR_NODE_BOOL && std::is_same<T, bool>::value)
                      || (Code == CBOR_NODE_INT && std::is_same<T, long>::value)
                      || (Code == CBOR_NODE_DOUBLE && std::is_same<T, double>::value)
                      || (Code == CBOR_NODE_STRING && std::is_same<T, std::string>::value),
                  "scalar nodes exist for bool, long, double and std::string only");

public:
    explicit TemplObj(T v) : value(std::move(v)) {}

    CborNodeCode getCode() const override { return Code; }

    T value;
    // Int nodes only: the decoded CBOR integer lay outside the signed 64-bit range (2^63 or
    // more, or below -2^63); value then holds its low 64 bits, which read as another number.
    bool outOfRange = false;
};

} // namespace wrapper
