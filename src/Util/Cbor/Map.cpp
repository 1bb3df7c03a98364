#include "Util/Cbor/Map.h"

#include "Util/Common/Exceptions.h"

namespace wrapper {

namespace {
// The location that the circular-add failure has always reported.
const char *const kSourcePath = "../QOVII_Qt_Application/Util/Cbor/Map";
constexpr int32_t kCircularAddLine = 69;
} // namespace

Map::Map() = default;

Map::Map(const std::map<std::string, std::shared_ptr<Obj>> &entries) : entries(entries) {}

Map::Map(std::map<std::string, std::shared_ptr<Obj>> &&entries) : entries(std::move(entries)) {}

Map::~Map()
{
    for (const auto &entry : entries) {
        if (entry.second)
            entry.second->moveParentLink(nullptr);
    }
}

CborNodeCode Map::getCode() const { return CBOR_NODE_MAP; }

void Map::add(const std::string &key, const std::shared_ptr<Obj> &childRef)
{
    // A copy: childRef may be the very value that is replaced.
    const std::shared_ptr<Obj> child = childRef;
    const std::shared_ptr<Obj> self = shared_from_this();
    if (child && isSelfOrAncestor(child.get()))
        throw util::IOException(kSourcePath, kCircularAddLine,
                                "Can't add child due circular dependency!");
    entries[key] = child;
    if (child)
        child->setParent(self);
}

bool Map::removeChild(const std::shared_ptr<Obj> &childRef)
{
    // A copy: childRef may be the value of an entry that is erased.
    const std::shared_ptr<Obj> child = childRef;
    bool erased = false;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second == child) {
            it = entries.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    if (erased && child)
        child->setParent(nullptr);
    return erased;
}

} // namespace wrapper
