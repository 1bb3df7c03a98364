#pragma once

#include "Util/Cbor/TemplObj.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

// Scalar nodes of the CBOR trees the measurement files and the online header are made of.
namespace cbornodes {

using BoolNode = wrapper::TemplObj<wrapper::CBOR_NODE_BOOL, bool>;
using IntNode = wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>;
using DoubleNode = wrapper::TemplObj<wrapper::CBOR_NODE_DOUBLE, double>;
using TextNode = wrapper::TemplObj<wrapper::CBOR_NODE_STRING, std::string>;

inline std::shared_ptr<wrapper::Obj> boolNode(bool v) { return std::make_shared<BoolNode>(v); }
inline std::shared_ptr<wrapper::Obj> intNode(int64_t v)
{
    return std::make_shared<IntNode>(static_cast<long>(v));
}
inline std::shared_ptr<wrapper::Obj> doubleNode(double v) { return std::make_shared<DoubleNode>(v); }
inline std::shared_ptr<wrapper::Obj> textNode(const QString &v)
{
    return std::make_shared<TextNode>(v.toUtf8().toStdString());
}
inline std::shared_ptr<wrapper::Obj> textNode(const char *v)
{
    return std::make_shared<TextNode>(std::string(v));
}

} // namespace cbornodes

#include "Util/Cbor/Data.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"

// Typed reading of decoded trees: each accessor gives null (or false) when the node is missing
// or of another kind, so a file from a stick can never be taken for what it is not.
namespace cbornodes {

inline const IntNode *asInt(const std::shared_ptr<wrapper::Obj> &node)
{
    return node && node->getCode() == wrapper::CBOR_NODE_INT ? static_cast<const IntNode *>(node.get()) : nullptr;
}
inline const TextNode *asText(const std::shared_ptr<wrapper::Obj> &node)
{
    return node && node->getCode() == wrapper::CBOR_NODE_STRING ? static_cast<const TextNode *>(node.get()) : nullptr;
}
inline const wrapper::Map *asMap(const std::shared_ptr<wrapper::Obj> &node)
{
    return node && node->getCode() == wrapper::CBOR_NODE_MAP ? static_cast<const wrapper::Map *>(node.get()) : nullptr;
}
inline const wrapper::List *asList(const std::shared_ptr<wrapper::Obj> &node)
{
    return node && node->getCode() == wrapper::CBOR_NODE_LIST ? static_cast<const wrapper::List *>(node.get()) : nullptr;
}
inline const wrapper::Data *asData(const std::shared_ptr<wrapper::Obj> &node)
{
    return node && node->getCode() == wrapper::CBOR_NODE_DATA ? static_cast<const wrapper::Data *>(node.get()) : nullptr;
}

inline std::shared_ptr<wrapper::Obj> mapValue(const wrapper::Map &map, const char *key)
{
    const auto it = map.entries.find(key);
    return it == map.entries.end() ? nullptr : it->second;
}

// The value of key when it is of the asked kind; false otherwise (out untouched).
inline bool readInt(const wrapper::Map &map, const char *key, int64_t &out)
{
    const IntNode *n = asInt(mapValue(map, key));
    if (n)
        out = n->value;
    return n != nullptr;
}
// Doubles accept integers too: a whole number may have been written either way.
inline bool readNumber(const wrapper::Map &map, const char *key, double &out)
{
    const auto node = mapValue(map, key);
    if (node && node->getCode() == wrapper::CBOR_NODE_DOUBLE) {
        out = static_cast<const DoubleNode *>(node.get())->value;
        return true;
    }
    if (const IntNode *n = asInt(node)) {
        out = static_cast<double>(n->value);
        return true;
    }
    return false;
}
inline bool readBool(const wrapper::Map &map, const char *key, bool &out)
{
    const auto node = mapValue(map, key);
    if (!node || node->getCode() != wrapper::CBOR_NODE_BOOL)
        return false;
    out = static_cast<const BoolNode *>(node.get())->value;
    return true;
}
inline bool readText(const wrapper::Map &map, const char *key, QString &out)
{
    const TextNode *n = asText(mapValue(map, key));
    if (n)
        out = QString::fromStdString(n->value);
    return n != nullptr;
}

} // namespace cbornodes
