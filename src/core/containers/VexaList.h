#pragma once

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/containers/IVexaList.h"

namespace VexaCore {

// The system's own list: a growable array that keeps the order of addition. The owner appends,
// erases and clears; readers see it through IVexaList<T>. A list never deletes what its
// elements point to: owners of pointed-to objects delete them themselves.
template <class T>
class VexaList : public IVexaList<T>
{
public:
    VexaList() = default;
    ~VexaList() = default;

    T& At(int index) override
    {
        assert(index >= 0 && index < Count());
        return items_[static_cast<std::size_t>(index)];
    }
    const T& At(int index) const override
    {
        assert(index >= 0 && index < Count());
        return items_[static_cast<std::size_t>(index)];
    }
    T Get(int index) const override { return At(index); }
    int Count() const override { return static_cast<int>(items_.size()); }

    // Owner's operations.
    void Add(T item) { items_.push_back(std::move(item)); }
    void RemoveAt(int index)
    {
        assert(index >= 0 && index < Count());
        items_.erase(items_.begin() + index);
    }
    void Clear() { items_.clear(); }

private:
    std::vector<T> items_;
};

} // namespace VexaCore
