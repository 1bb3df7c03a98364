#pragma once

#include "Util/Cbor/Obj.h"

#include <memory>
#include <string>

namespace wrapper {

// The text form of a node and everything below it, for diagnostics: "NULL" for an empty
// pointer, 1/0 for booleans, "h'..'" for bytes, [a, b] for lists and {key:value, ..} for maps.
std::string toString(const std::shared_ptr<Obj> &node);

} // namespace wrapper
