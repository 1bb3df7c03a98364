#include "Util/Cbor/List.h"

#include "Util/Common/Exceptions.h"

#include <algorithm>

namespace wrapper {

namespace {
// The location that the circular-add failure has always reported.
const char *const kSourcePath = "../QOVII_Qt_Application/Util/Cbor/List";
constexpr int32_t kCircularAddLine = 52;
} // namespace

List::List() = default;

List::List(const std::vector<std::shared_ptr<Obj>> &children) : children(children) {}

List::List(std::vector<std::shared_ptr<Obj>> &&children) : children(std::move(children)) {}

List::~List()
{
    for (const std::shared_ptr<Obj> &child : children) {
        if (child)
            child->moveParentLink(nullptr);
    }
}

CborNodeCode List::getCode() const { return CBOR_NODE_LIST; }

void List::add(const std::shared_ptr<Obj> &childRef)
{
    // A copy: childRef may be one of our own elements, which the append can move.
    const std::shared_ptr<Obj> child = childRef;
    const std::shared_ptr<Obj> self = shared_from_this();
    if (child && isSelfOrAncestor(child.get()))
        throw util::IOException(kSourcePath, kCircularAddLine,
                                "Can't add child due circular dependency!");
    children.push_back(child);
    if (child)
        child->setParent(self);
}

bool List::removeChild(const std::shared_ptr<Obj> &childRef)
{
    // A copy: childRef may be the very element that is erased.
    const std::shared_ptr<Obj> child = childRef;
    const auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return false;
    children.erase(it);
    if (child)
        child->setParent(nullptr);
    return true;
}

} // namespace wrapper
