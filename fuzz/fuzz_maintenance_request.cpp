// libFuzzer target: takes arbitrary bytes as a received maintenance message and runs them through
// what the server does before any device value is touched: decoding into a request, the request
// code, the argument check with its error text, and the encoding of the reply that would go back.
#include "WorkBound.h"

#include "Util/Cbor/CborCodec.h"
#include "maintenance/MaintenanceProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A reply must encode and decode again into a list whose first element is an integer.
void checkReply(const std::shared_ptr<wrapper::List> &reply)
{
    uint8_t *encoded = nullptr;
    const uint32_t length = wrapper::encodeCbor(reply, &encoded);
    if (length != 0) {
        const std::shared_ptr<wrapper::List> back = maintenance::decodeRequest(encoded, length);
        if (!back || back->children.empty() || !back->children.front()
            || back->children.front()->getCode() != wrapper::CBOR_NODE_INT)
            abort();
    }
    delete[] encoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbound::Input work({"maintenance_request", 0, workbound::kMaxCpuSeconds});
    std::shared_ptr<wrapper::List> request = maintenance::decodeRequest(data, size);
    if (!request)
        return 0;
    if (request->getCode() != wrapper::CBOR_NODE_LIST)
        abort(); // nothing but an array is ever taken for a request
    int32_t code = 0;
    if (!maintenance::requestCode(*request, &code))
        return 0;
    if (code < -1 || code > 30)
        abort();
    const std::vector<int> *kinds = maintenance::argumentKinds(code);
    if (!kinds)
        return 0;
    std::string text;
    if (!maintenance::validateArguments(request.get(), *kinds, &text)) {
        if (text.empty() || !maintenance::fitsOneMessage(maintenance::makeParameterError(text)))
            abort();
        checkReply(maintenance::makeParameterError(text));
        return 0;
    }
    // A request that passed: every argument is a node of its kind, every count an int of at
    // least 0.
    for (size_t i = 0; i < kinds->size(); ++i) {
        const std::shared_ptr<wrapper::Obj> &node = request->children[i + 1];
        const int kind = (*kinds)[i];
        if (!node)
            abort();
        if (kind == maintenance::kCountNode) {
            if (node->getCode() != wrapper::CBOR_NODE_INT || maintenance::intValue(node) < 0)
                abort();
        } else if (kind != maintenance::kAnyNode && int(node->getCode()) != kind) {
            abort();
        }
    }
    const auto &args = request->children;
    switch (code) {
    case maintenance::RequestSetValue:
        checkReply(maintenance::makeValueReply(maintenance::intValue(args[1]),
                                               maintenance::intValue(args[2]), args[3]));
        break;
    case maintenance::RequestGetValue:
        checkReply(maintenance::makeDirectoryError("Could not get object directory value",
                                                   maintenance::intValue(args[1]),
                                                   maintenance::intValue(args[2])));
        break;
    case maintenance::RequestSetRow:
        checkReply(maintenance::makeRowReply(maintenance::intValue(args[1]),
                                             std::static_pointer_cast<wrapper::List>(args[2])));
        break;
    case maintenance::RequestOpenFile:
        // Every answer an open can give repeats the name: each one fits into one message.
        for (const char *error : {"Access denied", "File not found", "File already opened"}) {
            if (!maintenance::fitsOneMessage(maintenance::makeError(
                    maintenance::ErrorAlreadyOpened,
                    maintenance::listOf({maintenance::textNode(error), args[1]}))))
                abort();
        }
        if (!maintenance::fitsOneMessage(maintenance::listOf(
                {maintenance::intNode(maintenance::ReplyFileOpened), maintenance::intNode(INT64_MAX),
                 maintenance::intNode(INT64_MAX), args[1]})))
            abort();
        break;
    case maintenance::RequestGetRow:
        checkReply(maintenance::makeDirectoryError("Could not get object directory row",
                                                   maintenance::intValue(args[1])));
        break;
    default:
        break;
    }
    return 0;
}
