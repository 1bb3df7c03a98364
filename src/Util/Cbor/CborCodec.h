#pragma once

#include "Util/Cbor/Obj.h"

#include <cbor.h>

#include <cstdint>
#include <memory>

// CBOR bytes <-> node trees, on TinyCBOR.
//
// Decoding never throws for bad input; what cannot be decoded ends in empty pointers:
// - null, undefined, half floats, other simple values, tags other than 4 (decimal fraction)
//   and arrays of indefinite length yield an empty pointer at their place (an empty element,
//   an empty map value, or an empty result at the top). A tag is passed over together with
//   the item it tags, so the tagged content never turns up as an element or value of its own.
// - Input that cannot be followed (malformed or truncated items, a map key without value,
//   more than kMaxCborNesting nested containers) abandons the whole document:
//   decodeCbor returns an empty pointer. The input is never read twice, so every call ends
//   after one pass over it.
// - An integer is kept in a long: one outside the signed 64-bit range keeps its low 64 bits
//   (2^64 - 1 reads -1, -2^64 reads 0) and its node is marked outOfRange.
// - The room reserved for an array's children never exceeds what the remaining input can
//   hold, whatever element count its header claims.
namespace wrapper {

// Containers nested deeper than this are refused (the recursion follows the nesting).
constexpr int kMaxCborNesting = 64;
// Size of the buffer encodeCbor hands out; no document may be longer.
constexpr uint32_t kCborEncodeBufferSize = 65535;

// The tree of the first data item of data, or an empty pointer. Bytes after it are ignored.
std::shared_ptr<Obj> decodeCbor(const uint8_t *data, uint32_t size);

// Decodes the item at it (at nesting depth) and leaves it on the next item. *err is
// CborNoError, or CborErrorUnknownLength for a skipped array of indefinite length; any other
// value means the input cannot be followed any further and the caller must give up on it.
std::shared_ptr<Obj> decodeCborValue(CborValue *it, CborError *err, int depth);

// Allocates a buffer of kCborEncodeBufferSize bytes (new[]), hands it out through buffer and
// encodes root into it. Returns the number of bytes written, or 0 when the encoding failed
// (the tree does not fit, a base node, an integer-keyed map with a non-numeric key). The
// caller releases the buffer with delete[] in every case.
uint32_t encodeCbor(std::shared_ptr<Obj> root, uint8_t **buffer);
uint32_t encodeCbor(std::shared_ptr<Obj> root, uint8_t *&buffer);

// Encodes node (an empty pointer as null); true on failure, with TinyCBOR's error in *err.
// Stops at the first failure and leaves open containers open.
bool encodeCborValue(CborEncoder *encoder, CborError *err, const std::shared_ptr<Obj> &node);

} // namespace wrapper
