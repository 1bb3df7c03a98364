#pragma once

#include <memory>

namespace wrapper {

class List;
class Map;

// The kind of a node; the values travel nowhere but are compared by every reader.
enum CborNodeCode {
    CBOR_NODE_OBJ = 0,
    CBOR_NODE_BOOL = 1,
    CBOR_NODE_INT = 2,
    CBOR_NODE_DOUBLE = 3,
    CBOR_NODE_STRING = 4,
    CBOR_NODE_DATA = 5,
    CBOR_NODE_LIST = 6,
    CBOR_NODE_MAP = 7,
};

// Base of every node of a CBOR document tree. Nodes are always owned by std::shared_ptr
// (create them with std::make_shared); a container owns its children and a child knows its
// container only through the weak parent link.
class Obj : public std::enable_shared_from_this<Obj>
{
public:
    Obj() = default;
    Obj(const Obj &) = delete;
    Obj &operator=(const Obj &) = delete;
    virtual ~Obj();

    virtual CborNodeCode getCode() const;
    // Takes a child out of this container; false for nodes that hold no children.
    virtual bool removeChild(const std::shared_ptr<Obj> &child);

    // Moves this node's parent link to newParent (empty clears it), taking the node out of a
    // different living container first. Throws std::bad_weak_ptr, before changing anything,
    // when the node is not owned by a shared pointer.
    std::shared_ptr<Obj> setParent(std::shared_ptr<Obj> newParent);

    std::weak_ptr<Obj> parent;

private:
    friend class List;
    friend class Map;

    // The link change of setParent without taking the self pointer first; with an empty
    // newParent it never needs it, so containers use it on their children while dying.
    void moveParentLink(const std::shared_ptr<Obj> &newParent);
    // True when candidate is this node or one of its living ancestors.
    bool isSelfOrAncestor(const Obj *candidate) const;
};

} // namespace wrapper
