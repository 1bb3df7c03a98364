#pragma once

#include "Util/Cbor/List.h"
#include "Util/Cbor/Obj.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The message form of the maintenance protocol, free of Qt and threads so that the request
// decoder and its checks can be exercised on their own: one CBOR array per message, element 0
// the request or reply code, the arguments after it.
namespace maintenance {

// Request codes the handler knows; every other code is ignored.
enum RequestCode : int32_t {
    RequestDisconnect = -1,
    RequestReset = 0,
    RequestPing = 2,
    RequestSetValue = 4,
    RequestGetValue = 5,
    RequestSetRow = 7,
    RequestGetRow = 8,
    RequestOpenFile = 10,
    RequestCloseFile = 12,
    RequestReadFragment = 14,
    RequestWriteFragment = 16,
};

enum ReplyCode : int32_t {
    ReplyError = 1,
    ReplyPong = 3,
    ReplyValue = 6,
    ReplyRow = 9,
    ReplyFileOpened = 11,
    ReplyFileClosed = 13,
    ReplyFragmentRead = 15,
    ReplyFragmentWritten = 17,
};

// Error codes of the file requests.
enum FileErrorCode : int32_t {
    ErrorReadFailed = 4,
    ErrorAccess = 6,
    ErrorInternal = 8,
    ErrorFileNotFound = 11,
    ErrorOutOfBounds = 12,
    ErrorAlreadyOpened = 13,
};

// The argument kind that accepts any node (the other kinds are wrapper::CborNodeCode values).
constexpr int kAnyNode = 8;
// An int of 0 to 2^63 - 1 (handles, offsets, lengths); a negative one, or one of 2^63 or more, is
// a wrong argument. An integer argument outside the signed 64-bit range is one of any kind.
constexpr int kCountNode = 9;

// The largest message the server takes or sends; a longer one from the client ends the
// connection (close status 1009, message too big).
constexpr uint32_t kMaxMessageSize = 65535;
// The longest text argument (a file name): longer than any path the system opens, and short
// enough for every reply that repeats it to fit into one message.
constexpr size_t kMaxTextArgumentBytes = 4096;

extern const char kWrongParametersText[];

// Decodes one received message into a request list. Empty when the bytes are no complete CBOR
// item or the item is not an array: a map, an integer or a text is never taken for a request.
// The array may have a definite or an indefinite length.
// The first slot that holds no node (a CBOR null and the like) is dropped; later ones stay.
std::shared_ptr<wrapper::List> decodeRequest(const uint8_t *data, size_t size);

// The request code of a list, taken from the low 32 bits of an integer element 0; false when the
// list is empty, element 0 is no integer, or the code lies outside -1 to 30.
bool requestCode(const wrapper::List &request, int32_t *code);

// The argument kinds of a code that is validated; null for the codes that run without
// validation (-1, 0, 2) and for codes the handler ignores.
const std::vector<int> *argumentKinds(int32_t code);

// Checks the request's arguments against the kinds. On failure returns false with the text that
// goes into the error reply. A slot without a node has the node code 0 and matches no kind.
bool validateArguments(const wrapper::List *request, const std::vector<int> &kinds,
                       std::string *errorText);

// True when the reply's encoding fits into one message. A reply that does not is never sent as
// it is: the request is answered with its error instead.
bool fitsOneMessage(const std::shared_ptr<wrapper::Obj> &reply);

// Reply builders. Each makes a new list; a node given to it is moved into the reply.
std::shared_ptr<wrapper::List> makeError(int64_t errorCode, std::shared_ptr<wrapper::List> details);
std::shared_ptr<wrapper::List> makeParameterError(const std::string &text);
std::shared_ptr<wrapper::List> makePong();
std::shared_ptr<wrapper::List> makeValueReply(int64_t index, int64_t subIndex,
                                              std::shared_ptr<wrapper::Obj> value);
std::shared_ptr<wrapper::List> makeRowReply(int64_t index, std::shared_ptr<wrapper::List> row);
// [1, 3, [text, index(, subIndex)]]: the directory could not serve the request.
std::shared_ptr<wrapper::List> makeDirectoryError(const char *text, int64_t index);
std::shared_ptr<wrapper::List> makeDirectoryError(const char *text, int64_t index, int64_t subIndex);

// A new list of the given nodes, in order.
std::shared_ptr<wrapper::List> listOf(std::initializer_list<std::shared_ptr<wrapper::Obj>> nodes);

// Small node factories.
std::shared_ptr<wrapper::Obj> intNode(int64_t value);
std::shared_ptr<wrapper::Obj> textNode(const std::string &text);

// The integer of an int node (the caller checked the kind).
int64_t intValue(const std::shared_ptr<wrapper::Obj> &node);
// True when the int node's CBOR integer did not fit 64 bits (intValue is then another number).
bool intOutOfRange(const std::shared_ptr<wrapper::Obj> &node);

} // namespace maintenance
