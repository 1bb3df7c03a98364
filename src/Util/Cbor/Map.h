#pragma once

#include "Util/Cbor/Obj.h"

#include <map>
#include <memory>
#include <string>

namespace wrapper {

// A map node. Entries are ordered by byte-wise comparison of their text keys; a value may be
// an empty pointer.
class Map : public Obj
{
public:
    Map();
    // Takes the entries as they are: their parent links are not touched.
    explicit Map(const std::map<std::string, std::shared_ptr<Obj>> &entries);
    explicit Map(std::map<std::string, std::shared_ptr<Obj>> &&entries);
    ~Map() override;

    CborNodeCode getCode() const override;

    // Stores child under key, replacing what the key held (the old value keeps its parent
    // link), and makes this map the child's parent. Throws like List::add.
    void add(const std::string &key, const std::shared_ptr<Obj> &child);
    // Erases every entry holding child.
    bool removeChild(const std::shared_ptr<Obj> &child) override;

    std::map<std::string, std::shared_ptr<Obj>> entries;
    // When set, the encoder writes the keys as integers.
    bool integerKeys = false;
};

} // namespace wrapper
