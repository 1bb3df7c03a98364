/*
 * Turns CBOR bytes into a tree of shared Obj nodes and such a tree back into bytes, with TinyCBOR
 * doing the item-level parsing and writing. Decoding starts in decodeCbor and recurses through
 * decodeCborValue, decodeArray and decodeMap; each successful step leaves the shared iterator just
 * past the item it consumed, and the container loops depend on that. A null node stands for an
 * item without a usable value, so the CborError beside it tells whether decoding may go on.
 * Claimed lengths are checked against the input before memory is sized by them, and nesting is
 * capped by kMaxCborNesting. Encoding walks the tree with encodeCborValue into one buffer of fixed
 * size that passes to the caller.
 */
#include "Util/Cbor/CborCodec.h"

#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace wrapper {

namespace {

using BoolNode = TemplObj<CBOR_NODE_BOOL, bool>;
using IntNode = TemplObj<CBOR_NODE_INT, long>;
using DoubleNode = TemplObj<CBOR_NODE_DOUBLE, double>;
using TextNode = TemplObj<CBOR_NODE_STRING, std::string>;

// CborErrorUnknownLength is how decodeArray reports an indefinite-length array that it has already
// stepped over. The iterator is in a good position then, so the enclosing container keeps a null
// in its place and carries on; after any other error the position cannot be relied on and decoding
// ends.
bool isFatal(CborError err) { return err != CborNoError && err != CborErrorUnknownLength; }

// Must be called on an integer item. For a negative item the raw value is the argument n: -5 is
// stored as n = 4, and ~4 is -5. Arguments above the signed range wrap here; decodeCborValue marks
// those nodes with outOfRange.
long integerValue(const CborValue *it)
{
    uint64_t raw = 0;
    cbor_value_get_raw_integer(it, &raw);
    // A negative item with argument n is -1 - n, which is ~n in two's complement.
    return static_cast<long>(cbor_value_is_negative_integer(it) ? ~raw : raw);
}

// The length of the string at it, checked against the input: a definite length must fit into
// what is left, and the chunks of an indefinite one are walked up to their break. (TinyCBOR's
// own length calculation works on a null buffer, which is undefined behaviour.)
CborError stringLength(const CborValue *it, size_t *length)
{
    const uint8_t *p = cbor_value_get_next_byte(it);
    const uint8_t *end = it->parser->end;
    if (cbor_value_is_length_known(it)) {
        CborError err = cbor_value_get_string_length(it, length);
        if (err)
            return err;
        // Refusing the length here keeps copyString from resizing its output to a huge size that a
        // header of a few bytes merely claims.
        return *length <= static_cast<size_t>(end - p) ? CborNoError : CborErrorUnexpectedEOF;
    }
    const uint8_t majorType = *p & 0xE0;
    size_t total = 0;
    // Starts behind the initial byte, at the first chunk. For 7F 62 61 62 61 63 FF the chunks have
    // lengths 2 and 1, the FF ends the walk and the total is 3.
    for (++p;; ) {
        if (p == end)
            return CborErrorUnexpectedEOF;
        if (*p == 0xFF)
            break;
        // Chunks must have the major type of the whole string, so a byte chunk inside a text
        // string is an error.
        if ((*p & 0xE0) != majorType)
            return CborErrorIllegalType;
        const uint8_t info = *p++ & 0x1F;
        uint64_t chunk = info;
        // Lengths up to 23 sit in the initial byte itself; 24 to 27 announce 1, 2, 4 or 8
        // big-endian length bytes. Info 31 would be an indefinite chunk inside an indefinite
        // string, which is refused with the reserved values 28 to 30.
        if (info >= 24) {
            if (info > 27)
                return CborErrorIllegalNumber;
            const size_t bytes = size_t(1) << (info - 24);
            if (bytes > static_cast<size_t>(end - p))
                return CborErrorUnexpectedEOF;
            chunk = 0;
            for (size_t i = 0; i < bytes; ++i)
                chunk = (chunk << 8) | *p++;
        }
        // Compared as 64-bit numbers before p moves, so a huge chunk length can neither push p
        // past end nor be cut down by the cast to size_t. As each chunk lies within the input,
        // total cannot overflow either.
        if (chunk > static_cast<uint64_t>(end - p))
            return CborErrorUnexpectedEOF;
        p += chunk;
        total += static_cast<size_t>(chunk);
    }
    *length = total;
    return CborNoError;
}

// Copies a text or byte string (chunks joined) and advances it.
CborError copyString(CborValue *it, std::string &out)
{
    size_t length = 0;
    CborError err = stringLength(it, &length);
    if (err)
        return err;
    // The copy needs its buffer at full size beforehand, hence the separate length pass. length
    // then goes in as the capacity, and passing it as the last argument moves the iterator past
    // the string.
    out.resize(length);
    return cbor_value_copy_text_string(it, &out[0], &length, it);
}

CborError copyString(CborValue *it, std::vector<uint8_t> &out)
{
    size_t length = 0;
    CborError err = stringLength(it, &length);
    if (err)
        return err;
    out.resize(length);
    uint8_t none = 0; // TinyCBOR offsets its buffer pointer even for empty strings
    return cbor_value_copy_byte_string(it, length ? out.data() : &none, &length, it);
}

// Steps over one item, tags with the item they tag, containers with their content.
CborError skipValue(CborValue *it, int depth)
{
    CborError err = cbor_value_skip_tag(it);
    if (err)
        return err;
    // A tag must be followed by an item. Without this check the end of a container would reach
    // cbor_value_advance_fixed, which may only be called on items of fixed size.
    if (!cbor_value_is_valid(it))
        return CborErrorUnexpectedBreak;
    if (cbor_value_is_container(it)) {
        // Skipping recurses just as decoding does, so it needs the same limit to keep deeply
        // nested input from exhausting the stack.
        if (depth >= kMaxCborNesting)
            return CborErrorNestingTooDeep;
        CborValue inner;
        err = cbor_value_enter_container(it, &inner);
        while (!err && !cbor_value_at_end(&inner))
            err = skipValue(&inner, depth + 1);
        return err ? err : cbor_value_leave_container(it, &inner);
    }
    // Strings have no fixed size, so they are stepped over by copying them into a scratch buffer,
    // which also applies the checks of stringLength.
    if (cbor_value_is_byte_string(it)) {
        std::vector<uint8_t> scratch;
        return copyString(it, scratch);
    }
    if (cbor_value_is_text_string(it)) {
        std::string scratch;
        return copyString(it, scratch);
    }
    return cbor_value_advance_fixed(it);
}

// A decimal fraction (tag 4), read in place from the tag's initial byte p: the array header,
// a one-byte exponent and the mantissa. Only exponents -1 to -3 scale. Empty when the bytes
// read run past end or the tag does not hold an array of up to 15 elements.
std::shared_ptr<Obj> decimalFraction(const uint8_t *p, const uint8_t *end)
{
    const size_t available = static_cast<size_t>(end - p);
    // Four bytes are the least that can hold the tag, the array header, the exponent and the
    // mantissa's initial byte.
    if (available < 4 || p[1] < 0x80 || p[1] > 0x8F)
        return nullptr;
    const uint8_t exponent = p[2];
    const uint8_t initial = p[3];
    const uint8_t info = initial & 0x1F;
    const bool negative = (initial & 0x20) != 0;
    double mantissa;
    // The mantissa's value follows its initial byte in 1, 2, 4 or 8 big-endian bytes. C4 82 21 19
    // 01 F4 has initial byte 19, so two bytes give 500; exponent byte 21 means -2 and the result
    // is 5.0.
    if ((initial >= 0x18 && initial <= 0x1B) || (initial >= 0x38 && initial <= 0x3B)) {
        const size_t bytes = size_t(1) << (info - 0x18);
        if (available < 4 + bytes)
            return nullptr;
        uint64_t argument = 0;
        for (size_t i = 0; i < bytes; ++i)
            argument = (argument << 8) | p[4 + i];
        mantissa = negative ? -1.0 - static_cast<double>(argument) : static_cast<double>(argument);
    } else if (initial <= 0x17) {
        mantissa = initial;
    } else {
        // Small negative mantissas carry n in the initial byte: 0x24 has n = 4 and gives -5.
        mantissa = negative ? -1.0 - info : info;
    }
    // CBOR stores a negative exponent as -1 - n, so 0x20, 0x21 and 0x22 are -1, -2 and -3.
    // Dividing by an exact power of ten rounds once, whereas multiplying by 0.1 would bring in
    // that factor's own error.
    switch (exponent) {
    case 0x20: mantissa /= 10; break;
    case 0x21: mantissa /= 100; break;
    case 0x22: mantissa /= 1000; break;
    default: break;
    }
    return std::make_shared<DoubleNode>(mantissa);
}

// The fraction is read from the raw bytes before skipValue moves the iterator on. skipValue then
// checks the whole tagged item, and its error overrides a node already built. Items under other
// tags are stepped over and yield null.
std::shared_ptr<Obj> decodeTag(CborValue *it, CborError *err, int depth)
{
    CborTag tag = 0;
    cbor_value_get_tag(it, &tag);
    std::shared_ptr<Obj> node;
    if (tag == CborDecimalTag)
        node = decimalFraction(cbor_value_get_next_byte(it), it->parser->end);
    *err = skipValue(it, depth);
    return *err ? nullptr : node;
}

std::shared_ptr<Obj> decodeArray(CborValue *it, CborError *err, int depth)
{
    if (!cbor_value_is_length_known(it)) {
        *err = skipValue(it, depth);
        if (!*err)
            *err = CborErrorUnknownLength;
        return nullptr;
    }
    if (depth >= kMaxCborNesting) {
        *err = CborErrorNestingTooDeep;
        return nullptr;
    }
    size_t count = 0;
    cbor_value_get_array_length(it, &count);
    CborValue inner;
    *err = cbor_value_enter_container(it, &inner);
    if (*err)
        return nullptr;
    // Every element takes at least one byte: the header cannot claim more room than that.
    const size_t room = static_cast<size_t>(it->parser->end - cbor_value_get_next_byte(&inner));
    std::vector<std::shared_ptr<Obj>> children;
    // With 10 bytes left, a header claiming a billion elements reserves 10 slots.
    children.reserve(std::min(count, room));
    while (!cbor_value_at_end(&inner)) {
        CborError elementErr = CborNoError;
        // A null child is stored as well, so later elements keep their index: an indefinite array
        // between 1 and 3 leaves three children with null in the middle.
        children.push_back(decodeCborValue(&inner, &elementErr, depth + 1));
        if (isFatal(elementErr)) {
            *err = elementErr;
            return nullptr;
        }
    }
    *err = cbor_value_leave_container(it, &inner);
    if (*err)
        return nullptr;
    return std::make_shared<List>(std::move(children));
}

// Unlike arrays, maps of indefinite length are decoded, since the loop runs until the iterator
// reports the end and needs no count.
std::shared_ptr<Obj> decodeMap(CborValue *it, CborError *err, int depth)
{
    if (depth >= kMaxCborNesting) {
        *err = CborErrorNestingTooDeep;
        return nullptr;
    }
    CborValue inner;
    *err = cbor_value_enter_container(it, &inner);
    if (*err)
        return nullptr;
    std::map<std::string, std::shared_ptr<Obj>> entries;
    while (!cbor_value_at_end(&inner)) {
        std::string key;
        bool keyUsable = true;
        CborError itemErr = CborNoError;
        if (cbor_value_is_integer(&inner)) {
            // Integer keys are kept as decimal text, -3 as "-3", so an integer key 1 and a text
            // key "1" share one entry.
            key = std::to_string(integerValue(&inner));
            itemErr = cbor_value_advance_fixed(&inner);
        } else if (cbor_value_is_text_string(&inner)) {
            itemErr = copyString(&inner, key);
        } else {
            keyUsable = false;
            // A key of another type is decoded only to get past it. Its value must be consumed
            // too, or the next round would take that value for a key.
            decodeCborValue(&inner, &itemErr, depth + 1);
        }
        if (isFatal(itemErr)) {
            *err = itemErr;
            return nullptr;
        }
        if (cbor_value_at_end(&inner)) { // a key without value
            *err = CborErrorUnexpectedBreak;
            return nullptr;
        }
        itemErr = CborNoError;
        std::shared_ptr<Obj> value = decodeCborValue(&inner, &itemErr, depth + 1);
        if (isFatal(itemErr)) {
            *err = itemErr;
            return nullptr;
        }
        if (keyUsable)
            entries[key] = std::move(value);
    }
    *err = cbor_value_leave_container(it, &inner);
    if (*err)
        return nullptr;
    return std::make_shared<Map>(std::move(entries));
}

// The key text of an integer-keyed map as a signed 64-bit number: leading blanks and a sign
// accepted, ending at the first non-digit; false without digits or out of range.
bool keyToInteger(const std::string &key, int64_t *value)
{
    size_t i = 0;
    while (i < key.size() && (key[i] == ' ' || (key[i] >= '\t' && key[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < key.size() && (key[i] == '+' || key[i] == '-'))
        negative = key[i++] == '-';
    const size_t firstDigit = i;
    // Accumulate negatively so that the minimum fits.
    int64_t result = 0;
    const int64_t min = std::numeric_limits<int64_t>::min();
    for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
        const int digit = key[i] - '0';
        // Tests whether result * 10 - digit would fall below the minimum, without computing it. At
        // -922337203685477580 a further 8 gives exactly the minimum and passes; for a 9 the bound
        // is -922337203685477579, so the key is refused.
        if (result < (min + digit) / 10)
            return false;
        result = result * 10 - digit;
    }
    if (i == firstDigit)
        return false;
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is accepted only with a
        // minus sign.
        if (result == min)
            return false;
        result = -result;
    }
    *value = result;
    return true;
}

} // namespace

// Decodes the first item in data. The nodes hold copies of strings and bytes, so data may be
// released afterwards. The error code is dropped: null can mean a failure as well as a CBOR null.
std::shared_ptr<Obj> decodeCbor(const uint8_t *data, uint32_t size)
{
    if (!data)
        return nullptr;
    CborParser parser;
    CborValue it;
    if (cbor_parser_init(data, size, 0, &parser, &it) != CborNoError)
        return nullptr;
    CborError err = CborNoError;
    return decodeCborValue(&it, &err, 0);
}

// Decodes one item and moves it past that item. Null with CborNoError is an item without a node,
// such as null, a half float or an unhandled tag; null with CborErrorUnknownLength is a skipped
// indefinite array. depth counts the enclosing containers and must grow by one per level.
std::shared_ptr<Obj> decodeCborValue(CborValue *it, CborError *err, int depth)
{
    *err = CborNoError;
    switch (cbor_value_get_type(it)) {
    case CborIntegerType: {
        auto node = std::make_shared<IntNode>(integerValue(it));
        // Unsigned n or negative -1 - n: outside the signed range once n passes 2^63 - 1.
        uint64_t raw = 0;
        cbor_value_get_raw_integer(it, &raw);
        node->outOfRange = raw > uint64_t(std::numeric_limits<int64_t>::max());
        *err = cbor_value_advance_fixed(it);
        return node;
    }
    case CborByteStringType: {
        std::vector<uint8_t> bytes;
        *err = copyString(it, bytes);
        return *err ? nullptr : std::make_shared<Data>(std::move(bytes));
    }
    case CborTextStringType: {
        std::string text;
        *err = copyString(it, text);
        return *err ? nullptr : std::make_shared<TextNode>(std::move(text));
    }
    case CborArrayType:
        return decodeArray(it, err, depth);
    case CborMapType:
        return decodeMap(it, err, depth);
    case CborTagType:
        return decodeTag(it, err, depth);
    case CborBooleanType: {
        bool value = false;
        cbor_value_get_boolean(it, &value);
        *err = cbor_value_advance_fixed(it);
        return std::make_shared<BoolNode>(value);
    }
    case CborFloatType: {
        float value = 0;
        cbor_value_get_float(it, &value);
        *err = cbor_value_advance_fixed(it);
        return std::make_shared<DoubleNode>(static_cast<double>(value));
    }
    case CborDoubleType: {
        double value = 0;
        cbor_value_get_double(it, &value);
        *err = cbor_value_advance_fixed(it);
        return std::make_shared<DoubleNode>(value);
    }
    case CborNullType:
    case CborUndefinedType:
    case CborHalfFloatType:
    case CborSimpleType:
        *err = cbor_value_advance_fixed(it);
        return nullptr;
    case CborInvalidType:
    default:
        // No item here (the end of a container, or a parser that already failed).
        *err = CborErrorUnexpectedBreak;
        return nullptr;
    }
}

// The buffer is allocated before encoding begins, so the caller owns it and must free it with
// delete[] even when 0 comes back. 0 means failure, including a tree too large for
// kCborEncodeBufferSize; a null root is written as a CBOR null.
uint32_t encodeCbor(std::shared_ptr<Obj> root, uint8_t *&buffer)
{
    buffer = new uint8_t[kCborEncodeBufferSize];
    CborEncoder encoder;
    cbor_encoder_init(&encoder, buffer, kCborEncodeBufferSize, 0);
    CborError err = CborNoError;
    if (encodeCborValue(&encoder, &err, root))
        return 0;
    return static_cast<uint32_t>(cbor_encoder_get_buffer_size(&encoder, buffer));
}

// A null buffer argument returns 0 with nothing allocated. Otherwise *buffer is overwritten
// without freeing what it pointed to.
uint32_t encodeCbor(std::shared_ptr<Obj> root, uint8_t **buffer)
{
    if (!buffer)
        return 0;
    return encodeCbor(std::move(root), *buffer);
}

// Returns true on failure, with the reason in err, and stops at the first error. The casts below
// rely on getCode matching the node's actual class.
bool encodeCborValue(CborEncoder *encoder, CborError *err, const std::shared_ptr<Obj> &node)
{
    if (!node) {
        *err = cbor_encode_null(encoder);
        return *err != CborNoError;
    }
    switch (node->getCode()) {
    case CBOR_NODE_BOOL:
        *err = cbor_encode_boolean(encoder, static_cast<const BoolNode &>(*node).value);
        break;
    case CBOR_NODE_INT:
        *err = cbor_encode_int(encoder, static_cast<const IntNode &>(*node).value);
        break;
    case CBOR_NODE_DOUBLE:
        *err = cbor_encode_double(encoder, static_cast<const DoubleNode &>(*node).value);
        break;
    case CBOR_NODE_STRING: {
        const std::string &text = static_cast<const TextNode &>(*node).value;
        *err = cbor_encode_text_string(encoder, text.data(), text.size());
        break;
    }
    case CBOR_NODE_DATA: {
        const std::vector<uint8_t> &bytes = static_cast<const Data &>(*node).bytes;
        static const uint8_t none = 0; // memcpy must not see the null data() of an empty vector
        *err = cbor_encode_byte_string(encoder, bytes.empty() ? &none : bytes.data(), bytes.size());
        break;
    }
    case CBOR_NODE_LIST: {
        const auto &children = static_cast<const List &>(*node).children;
        // Between create and close everything must go through inner; the outer encoder only learns
        // the new write position when the container is closed.
        CborEncoder inner;
        *err = cbor_encoder_create_array(encoder, &inner, children.size());
        if (*err)
            return true;
        for (const std::shared_ptr<Obj> &child : children) {
            if (encodeCborValue(&inner, err, child))
                return true;
        }
        *err = cbor_encoder_close_container(encoder, &inner);
        break;
    }
    case CBOR_NODE_MAP: {
        const Map &map = static_cast<const Map &>(*node);
        CborEncoder inner;
        *err = cbor_encoder_create_map(encoder, &inner, map.entries.size());
        if (*err)
            return true;
        for (const auto &entry : map.entries) {
            // Keys are text in memory, and this flag settles for the whole map how they are
            // written: "7" becomes the integer 7 or a one-character string. With integer keys, a
            // single key without digits fails the whole encoding.
            if (map.integerKeys) {
                int64_t key = 0;
                if (!keyToInteger(entry.first, &key)) {
                    *err = CborErrorIllegalNumber;
                    return true;
                }
                *err = cbor_encode_int(&inner, key);
            } else {
                *err = cbor_encode_text_string(&inner, entry.first.data(), entry.first.size());
            }
            if (*err || encodeCborValue(&inner, err, entry.second))
                return true;
        }
        *err = cbor_encoder_close_container(encoder, &inner);
        break;
    }
    default:
        *err = CborErrorUnsupportedType;
        return true;
    }
    return *err != CborNoError;
}

} // namespace wrapper
