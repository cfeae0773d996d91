#pragma once
// A contiguous list that grows at both ends in amortised constant time: it keeps spare room
// before its first element as well as after its last, so that a list kept newest first takes
// each new element without moving the others. Erasing moves the shorter side.
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace Qel::Engine {

template <class T> class FrontList {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    FrontList() = default;
    explicit FrontList(std::span<const T> items) : items_(items.begin(), items.end()) {}
    FrontList& operator=(std::span<const T> items) {
        items_.assign(items.begin(), items.end());
        first_ = 0;
        return *this;
    }

    std::size_t size() const { return items_.size() - first_; }
    bool empty() const { return size() == 0; }
    T* data() { return items_.data() + first_; }
    const T* data() const { return items_.data() + first_; }
    iterator begin() { return data(); }
    iterator end() { return items_.data() + items_.size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return items_.data() + items_.size(); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& front() { return *begin(); }
    const T& front() const { return *begin(); }
    T& back() { return items_.back(); }
    const T& back() const { return items_.back(); }

    void push_front(T item) {
        if (first_ == 0) Open();
        items_[--first_] = std::move(item);
    }
    void push_back(T item) { items_.push_back(std::move(item)); }
    // The element after the erased one.
    iterator erase(const_iterator at) {
        const auto i = static_cast<std::size_t>(at - data());
        T* start = data();
        if (i < size() / 2) {
            std::move_backward(start, start + i, start + i + 1);
            items_[first_++] = T();
            return data() + i;
        }
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(first_ + i));
        return data() + i;
    }
    void clear() {
        items_.clear();
        first_ = 0;
    }

    friend bool operator==(const FrontList& a, std::span<const T> b) { return std::ranges::equal(a, b); }

private:
    // Room before the first element for as many elements again as the list holds.
    void Open() {
        const std::size_t room = std::max<std::size_t>(8, size());
        std::vector<T> grown;
        grown.reserve(room + size() + room);
        grown.resize(room);
        grown.insert(grown.end(), std::make_move_iterator(begin()), std::make_move_iterator(end()));
        items_ = std::move(grown);
        first_ = room;
    }

    std::vector<T> items_;
    std::size_t first_ = 0;
};

} // namespace Qel::Engine
