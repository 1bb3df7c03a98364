/*
 * Renders a node tree as text by recursion: toString prepares the stream, and write appends each
 * node to it, choosing the format by getCode and descending into lists and maps.
 */
#include "Util/Cbor/ToString.h"

#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"

#include <locale>
#include <sstream>

namespace wrapper {

namespace {

void write(std::ostream &out, const std::shared_ptr<Obj> &node)
{
    if (!node) {
        out << "NULL";
        return;
    }
    // The code alone decides the cast, so a node class must return the code that belongs to its
    // own type.
    switch (node->getCode()) {
    case CBOR_NODE_BOOL:
        out << static_cast<const TemplObj<CBOR_NODE_BOOL, bool> &>(*node).value;
        return;
    case CBOR_NODE_INT:
        out << static_cast<const TemplObj<CBOR_NODE_INT, long> &>(*node).value;
        return;
    case CBOR_NODE_DOUBLE:
        // Default precision gives six significant digits: 0.12345678 prints as 0.123457, and 2.0
        // prints as 2, just like an integer.
        out << static_cast<const TemplObj<CBOR_NODE_DOUBLE, double> &>(*node).value;
        return;
    case CBOR_NODE_STRING:
        // Quotes inside the text are not escaped.
        out << '"' << static_cast<const TemplObj<CBOR_NODE_STRING, std::string> &>(*node).value
            << '"';
        return;
    case CBOR_NODE_DATA: {
        static const char digits[] = "0123456789abcdef";
        out << "h'";
        // High nibble first: byte 0x3A becomes 3a.
        for (uint8_t byte : static_cast<const Data &>(*node).bytes)
            out << digits[byte >> 4] << digits[byte & 0x0F];
        out << "'";
        return;
    }
    case CBOR_NODE_LIST: {
        out << "[";
        const char *separator = "";
        for (const std::shared_ptr<Obj> &child : static_cast<const List &>(*node).children) {
            out << separator;
            write(out, child);
            separator = ", ";
        }
        out << "]";
        return;
    }
    case CBOR_NODE_MAP: {
        out << "{";
        const char *separator = "";
        for (const auto &entry : static_cast<const Map &>(*node).entries) {
            out << separator << entry.first << ":";
            write(out, entry.second);
            separator = ", ";
        }
        out << "}";
        return;
    }
    default:
        out << "UNKNOWN_TYPE(" << static_cast<int>(node->getCode()) << ")";
        return;
    }
}

} // namespace

std::string toString(const std::shared_ptr<Obj> &node)
{
    std::ostringstream out;
    // Keeps a global locale from grouping digits or changing the decimal point, so 1234567 stays
    // 1234567.
    out.imbue(std::locale::classic());
    write(out, node);
    return out.str();
}

} // namespace wrapper
