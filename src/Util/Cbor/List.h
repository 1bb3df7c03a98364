#pragma once

#include "Util/Cbor/Obj.h"

#include <memory>
#include <vector>

namespace wrapper {

// An array node. Children are kept in insertion order; an element may be an empty pointer.
class List : public Obj
{
public:
    List();
    // Takes the children as they are: their parent links are not touched.
    explicit List(const std::vector<std::shared_ptr<Obj>> &children);
    explicit List(std::vector<std::shared_ptr<Obj>> &&children);
    ~List() override;

    CborNodeCode getCode() const override;

    // Appends child (also an empty one) and makes this list its parent, taking it out of the
    // living container it sat in. Throws util::IOException when child is this list or one
    // of its ancestors, and std::bad_weak_ptr when this list is not owned by a shared pointer;
    // both before any change.
    void add(const std::shared_ptr<Obj> &child);
    // Takes out the first element that is child.
    bool removeChild(const std::shared_ptr<Obj> &child) override;

    std::vector<std::shared_ptr<Obj>> children;
};

} // namespace wrapper
