/*
 * Turns the raw bytes of one client message into a request list, checks that list, and builds the
 * lists sent back as replies. A request passes through in a fixed order: decoding gives a list,
 * its first child gives the request code, the code selects the expected argument kinds, and the
 * remaining children are checked against them. The checks fill in an error text, which
 * makeParameterError can wrap into a reply. Integers are read and created through one pair of
 * helpers, so both sides agree on the node's concrete type. Nothing is kept between calls except a
 * constant table of argument kinds.
 */
#include "maintenance/MaintenanceProtocol.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/TemplObj.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace maintenance {

const char kWrongParametersText[] = "Found wrong count/types of parameters!";

namespace {

// In CBOR's first byte the upper three bits hold the major type, 4 for an array, and the lower
// five the length, where 31 means none is given: 100 11111 is 0x9f.
constexpr uint8_t kIndefiniteArray = 0x9f;

// A request sent as CBOR's array of indefinite length: its elements up to the break, each
// decoded as in a definite array (the codec takes only definite ones). Empty when an element or
// the break is missing.
std::shared_ptr<wrapper::Obj> indefiniteArray(const uint8_t *data, size_t size)
{
    CborParser parser;
    CborValue it;
    if (cbor_parser_init(data, size, 0, &parser, &it) != CborNoError || !cbor_value_is_array(&it))
        return nullptr;
    CborValue inner;
    if (cbor_value_enter_container(&it, &inner) != CborNoError)
        return nullptr;
    auto list = std::make_shared<wrapper::List>();
    while (!cbor_value_at_end(&inner)) {
        CborError err = CborNoError;
        std::shared_ptr<wrapper::Obj> element = wrapper::decodeCborValue(&inner, &err, 1);
        // An element reported with unknown length does not fail the request: whatever the decoder
        // returned for it is added like any other. Every other error rejects the whole message.
        if (err != CborNoError && err != CborErrorUnknownLength)
            return nullptr;
        list->add(element);
    }
    if (cbor_value_leave_container(&it, &inner) != CborNoError)
        return nullptr;
    return list;
}

} // namespace

std::shared_ptr<wrapper::List> decodeRequest(const uint8_t *data, size_t size)
{
    // The empty case must be turned away before data[0] is read below, and the upper limit keeps
    // the cast of size to uint32_t from losing bits.
    if (!data || size == 0 || size > kMaxMessageSize)
        return nullptr;
    std::shared_ptr<wrapper::Obj> item = data[0] == kIndefiniteArray ? indefiniteArray(data, size)
                                                                      : wrapper::decodeCbor(data, uint32_t(size));
    if (!item || item->getCode() != wrapper::CBOR_NODE_LIST)
        return nullptr;
    auto request = std::static_pointer_cast<wrapper::List>(item);
    auto &children = request->children;
    // At most one null child is taken out, the first. The children behind it move down by one, so
    // [code, null, 5] is checked as [code, 5]; a second null stays and is judged by
    // validateArguments.
    const auto firstEmpty = std::find(children.begin(), children.end(), nullptr);
    if (firstEmpty != children.end())
        children.erase(firstEmpty);
    return request;
}

// Reads the code from the first child. The caller's code is written only when the result is true,
// so it must not be used after a false.
bool requestCode(const wrapper::List &request, int32_t *code)
{
    if (request.children.empty())
        return false;
    const std::shared_ptr<wrapper::Obj> &first = request.children.front();
    if (!first || first->getCode() != wrapper::CBOR_NODE_INT)
        return false;
    // The low 32 bits: 2^32 + 2 is a ping.
    const auto value = int32_t(uint32_t(uint64_t(intValue(first))));
    // The range is tested on the shortened value, so 2^32 - 1 becomes -1 and passes, while 31
    // fails.
    if (value < -1 || value > 30)
        return false;
    *code = value;
    return true;
}

// The kinds describe the arguments only, without the request code in front of them. Null means the
// code has no entry. The table is static, so the returned pointer stays valid after the call.
const std::vector<int> *argumentKinds(int32_t code)
{
    using wrapper::CBOR_NODE_DATA;
    using wrapper::CBOR_NODE_INT;
    using wrapper::CBOR_NODE_LIST;
    using wrapper::CBOR_NODE_STRING;
    static const std::map<int32_t, std::vector<int>> kinds = {
        {RequestSetValue, {CBOR_NODE_INT, CBOR_NODE_INT, kAnyNode}},
        {RequestGetValue, {CBOR_NODE_INT, CBOR_NODE_INT}},
        {RequestSetRow, {CBOR_NODE_INT, CBOR_NODE_LIST}},
        {RequestGetRow, {CBOR_NODE_INT}},
        {RequestOpenFile, {CBOR_NODE_STRING}},
        {RequestCloseFile, {kCountNode}},
        {RequestReadFragment, {kCountNode, kCountNode, kCountNode}},
        {RequestWriteFragment, {kCountNode, kCountNode, CBOR_NODE_DATA}},
        {18, {CBOR_NODE_INT, CBOR_NODE_INT, CBOR_NODE_INT, kAnyNode}},
        {19, {CBOR_NODE_INT, CBOR_NODE_INT, CBOR_NODE_INT}},
        {21, {CBOR_NODE_INT, CBOR_NODE_INT, CBOR_NODE_LIST}},
        {22, {CBOR_NODE_INT, CBOR_NODE_INT}},
        {24, {CBOR_NODE_STRING, CBOR_NODE_STRING, CBOR_NODE_INT}},
        {26, {CBOR_NODE_INT}},
        {28, {CBOR_NODE_INT, CBOR_NODE_DATA}},
        {30, {CBOR_NODE_INT}},
    };
    const auto it = kinds.find(code);
    return it == kinds.end() ? nullptr : &it->second;
}

namespace {

// The integer a CBOR item held, as text, also one outside the signed 64-bit range.
std::string integerText(const std::shared_ptr<wrapper::Obj> &node)
{
    const int64_t value = intValue(node);
    if (!intOutOfRange(node))
        return std::to_string(value);
    // Kept are the low 64 bits: 2^63 .. 2^64 - 1 read negative, -2^64 .. -2^63 - 1 not.
    if (value < 0)
        return std::to_string(uint64_t(value));
    // Example: -2^63 - 1 was sent as argument 2^63 and is kept as 2^63 - 1; inverting the bits
    // gives 2^63 back, and adding 1 gives the digits 9223372036854775809.
    const uint64_t argument = ~uint64_t(value); // the item was -1 - argument
    // For the largest argument, adding 1 would wrap to 0 and print "-0", so that one text is
    // written out.
    return argument == UINT64_MAX ? "-18446744073709551616" : "-" + std::to_string(argument + 1);
}

} // namespace

// Stops at the first argument that does not match. The error text is set on each false return and
// left untouched on success.
bool validateArguments(const wrapper::List *request, const std::vector<int> &kinds,
                       std::string *errorText)
{
    if (!request) {
        *errorText = "Data list is empty!";
        return false;
    }
    const size_t count = request->children.size();
    // The request code is a child too: two kinds need three children, and child i is checked
    // against kinds[i - 1].
    if (count != kinds.size() + 1) {
        std::ostringstream text;
        // An empty list has not even a code; count - 1 would wrap to a huge number there.
        text << "Wrong number of arguments: " << (count > 0 ? count - 1 : 0) << " sent, "
             << kinds.size() << " expected";
        *errorText = text.str();
        return false;
    }
    for (size_t i = 1; i < count; ++i) {
        const std::shared_ptr<wrapper::Obj> &node = request->children[i];
        const int expected = kinds[i - 1];
        // A missing node has no code of its own and is reported as CBOR_NODE_OBJ.
        const int code = node ? int(node->getCode()) : int(wrapper::CBOR_NODE_OBJ);
        // "Any" takes every node, but never a slot without one.
        if (node && expected == kAnyNode)
            continue;
        const bool isInt = code == wrapper::CBOR_NODE_INT;
        // An integer argument that does not fit 64 bits would reach the request as another one.
        if (isInt && (expected == kCountNode || expected == wrapper::CBOR_NODE_INT) && intOutOfRange(node)) {
            std::ostringstream text;
            text << "Data at index " << i << " is out of range: " << integerText(node);
            *errorText = text.str();
            return false;
        }
        // This has to follow the range check: 2^63 is kept as a negative number and would be
        // reported here as negative instead of out of range.
        if (expected == kCountNode && isInt) {
            if (intValue(node) >= 0)
                continue;
            std::ostringstream text;
            text << "Data at index " << i << " is negative: " << intValue(node);
            *errorText = text.str();
            return false;
        }
        // kCountNode is a marker used only in the kinds; the client is told the node code of an
        // integer.
        const int expectedCode = expected == kCountNode ? int(wrapper::CBOR_NODE_INT) : expected;
        if (code != expectedCode) {
            std::ostringstream text;
            text << "Data at index " << i << " has the node code: " << code
                 << ", expected to be: " << expectedCode;
            *errorText = text.str();
            return false;
        }
        // An error reply repeats the name it concerns: a name near the message limit could not
        // be repeated, and no path that long can be opened anyway.
        if (code == wrapper::CBOR_NODE_STRING) {
            const size_t bytes =
                static_cast<const wrapper::TemplObj<wrapper::CBOR_NODE_STRING, std::string> &>(*node)
                    .value.size();
            if (bytes > kMaxTextArgumentBytes) {
                std::ostringstream text;
                text << "Data at index " << i << " is too long: " << bytes << " bytes, at most "
                     << kMaxTextArgumentBytes;
                *errorText = text.str();
                return false;
            }
        }
    }
    return true;
}

// Encodes the reply as a trial and throws the bytes away, so each call costs a full encoding.
bool fitsOneMessage(const std::shared_ptr<wrapper::Obj> &reply)
{
    // The encoder's buffer is the message limit: it fails on whatever does not fit.
    static_assert(wrapper::kCborEncodeBufferSize == kMaxMessageSize, "one buffer, one message");
    uint8_t *encoded = nullptr;
    const uint32_t length = wrapper::encodeCbor(reply, &encoded);
    delete[] encoded;
    return length > 0;
}

std::shared_ptr<wrapper::Obj> intNode(int64_t value)
{
    // The type must stay exactly this one, because intValue and intOutOfRange cast to it.
    return std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>>(long(value));
}

std::shared_ptr<wrapper::Obj> textNode(const std::string &text)
{
    return std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_STRING, std::string>>(text);
}

// The cast is unchecked: the node must not be null and must already be known to have the code
// CBOR_NODE_INT.
int64_t intValue(const std::shared_ptr<wrapper::Obj> &node)
{
    return static_cast<const wrapper::TemplObj<wrapper::CBOR_NODE_INT, long> &>(*node).value;
}

bool intOutOfRange(const std::shared_ptr<wrapper::Obj> &node)
{
    return static_cast<const wrapper::TemplObj<wrapper::CBOR_NODE_INT, long> &>(*node).outOfRange;
}

std::shared_ptr<wrapper::List> listOf(std::initializer_list<std::shared_ptr<wrapper::Obj>> nodes)
{
    auto list = std::make_shared<wrapper::List>();
    for (const auto &node : nodes)
        list->add(node);
    return list;
}

std::shared_ptr<wrapper::List> makeError(int64_t errorCode, std::shared_ptr<wrapper::List> details)
{
    // The details stay a list of their own as the third element.
    return listOf({intNode(ReplyError), intNode(errorCode), std::move(details)});
}

std::shared_ptr<wrapper::List> makeParameterError(const std::string &text)
{
    // With the text "x" the reply is [ReplyError, 2, [kWrongParametersText, "x"]].
    return makeError(2, listOf({textNode(kWrongParametersText), textNode(text)}));
}

std::shared_ptr<wrapper::List> makePong()
{
    return listOf({intNode(ReplyPong)});
}

std::shared_ptr<wrapper::List> makeValueReply(int64_t index, int64_t subIndex,
                                              std::shared_ptr<wrapper::Obj> value)
{
    return listOf({intNode(ReplyValue), intNode(index), intNode(subIndex), std::move(value)});
}

std::shared_ptr<wrapper::List> makeRowReply(int64_t index, std::shared_ptr<wrapper::List> row)
{
    return listOf({intNode(ReplyRow), intNode(index), std::move(row)});
}

std::shared_ptr<wrapper::List> makeDirectoryError(const char *text, int64_t index)
{
    return makeError(3, listOf({textNode(text), intNode(index)}));
}

std::shared_ptr<wrapper::List> makeDirectoryError(const char *text, int64_t index, int64_t subIndex)
{
    // Same error code as the overload without a sub-index; the two replies differ only in the
    // length of the details list.
    return makeError(3, listOf({textNode(text), intNode(index), intNode(subIndex)}));
}

} // namespace maintenance
