#pragma once
// A pooled copy of a list, taken before iterating a list that the loop body may change.
// The copy's storage returns to a per-thread pool when the copy ends, so steady loops
// allocate nothing.
#include <cstddef>
#include <span>
#include <vector>

namespace Qel::Engine {

template <class T> class ListCopy {
public:
    explicit ListCopy(std::span<const T> source) : items_(Take()) { items_.assign(source.begin(), source.end()); }
    // The projection of each element of any range (a list of owning pointers copied as raw
    // ones, say).
    template <class Range, class Projection>
    ListCopy(const Range& source, Projection project) : items_(Take()) {
        for (const auto& item : source) items_.push_back(project(item));
    }
    ~ListCopy() {
        items_.clear();
        Pool().push_back(std::move(items_));
    }
    ListCopy(const ListCopy&) = delete;
    ListCopy& operator=(const ListCopy&) = delete;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    const T& operator[](std::size_t i) const { return items_[i]; }

private:
    static std::vector<std::vector<T>>& Pool() {
        thread_local std::vector<std::vector<T>> pool;
        return pool;
    }
    static std::vector<T> Take() {
        auto& pool = Pool();
        if (pool.empty()) return {};
        std::vector<T> v = std::move(pool.back());
        pool.pop_back();
        return v;
    }
    std::vector<T> items_;
};

} // namespace Qel::Engine
