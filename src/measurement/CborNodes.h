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
