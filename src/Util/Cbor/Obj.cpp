/*
 * Moves nodes between containers by their weak parent links, and walks those links upward so that
 * containers can refuse a cycle.
 */
#include "Util/Cbor/Obj.h"

namespace wrapper {

Obj::~Obj() = default;

CborNodeCode Obj::getCode() const { return CBOR_NODE_OBJ; }

bool Obj::removeChild(const std::shared_ptr<Obj> &) { return false; }

std::shared_ptr<Obj> Obj::setParent(std::shared_ptr<Obj> newParent)
{
    std::shared_ptr<Obj> self = shared_from_this();
    moveParentLink(newParent);
    return self;
}

void Obj::moveParentLink(const std::shared_ptr<Obj> &newParent)
{
    const std::shared_ptr<Obj> current = parent.lock();
    if (current) {
        if (current == newParent)
            return;
        // removeChild erases the node and calls back with an empty parent, which clears the link;
        // the assignment below then sets newParent.
        if (newParent)
            current->removeChild(shared_from_this());
    } else if (!newParent) {
        // Children of a dying container end here, as their weak link no longer locks.
        return;
    }
    parent = newParent;
}

bool Obj::isSelfOrAncestor(const Obj *candidate) const
{
    if (candidate == this)
        return true;
    std::shared_ptr<Obj> up = parent.lock();
    while (up) {
        if (up.get() == candidate)
            return true;
        up = up->parent.lock();
    }
    return false;
}

} // namespace wrapper
