/*
 * Builds node trees in a single expression and wraps the codec's pointer-and-length calls for
 * QByteArray, so that a test table can hold a tree beside its bytes. The builders return a shared
 * pointer to the base type, which lets them nest in list and map.
 */
#pragma once

#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "Util/Cbor/TemplObj.h"
#include "Util/Cbor/ToString.h"

#include <QByteArray>
#include <QMetaType>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

// Lets a tree be a column of a test table; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::shared_ptr<wrapper::Obj>)

// Short builders for trees in test tables.
namespace cbortest {

using Node = std::shared_ptr<wrapper::Obj>;

inline Node boolean(bool v) { return std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_BOOL, bool>>(v); }
inline Node integer(long v) { return std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>>(v); }
inline Node real(double v) { return std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_DOUBLE, double>>(v); }
inline Node text(const std::string &v) { return std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_STRING, std::string>>(v); }
// Takes hex digits, not raw bytes: "0102" gives the two bytes 01 02.
inline Node bytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::make_shared<wrapper::Data>(reinterpret_cast<const uint8_t *>(raw.constData()),
                                           uint32_t(raw.size()));
}
inline Node list(std::initializer_list<Node> children)
{
    auto l = std::make_shared<wrapper::List>();
    for (const Node &c : children)
        l->add(c);
    return l;
}
// Keys are given as text even with integerKeys set; "10" is then encoded as the integer 0a.
inline Node map(std::initializer_list<std::pair<std::string, Node>> entries, bool integerKeys = false)
{
    auto m = std::make_shared<wrapper::Map>();
    for (const auto &e : entries)
        m->add(e.first, e.second);
    m->integerKeys = integerKeys;
    return m;
}

inline Node decode(const QByteArray &raw)
{
    return wrapper::decodeCbor(reinterpret_cast<const uint8_t *>(raw.constData()), uint32_t(raw.size()));
}

// Encodes node; the bytes written, or a null QByteArray when encodeCbor returned 0.
inline QByteArray encode(const Node &node, bool *bufferHandedOut = nullptr)
{
    uint8_t *buffer = nullptr;
    const uint32_t n = wrapper::encodeCbor(node, &buffer);
    if (bufferHandedOut)
        *bufferHandedOut = buffer != nullptr;
    // The bytes are copied, so the buffer can be freed right after, which is due even when n is 0.
    QByteArray out = n ? QByteArray(reinterpret_cast<const char *>(buffer), int(n)) : QByteArray();
    delete[] buffer;
    return out;
}

} // namespace cbortest
