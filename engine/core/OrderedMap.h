#pragma once
// A dictionary that iterates in the order its keys were first added. Erasing keeps the
// order of the rest.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Errors.h"

namespace Qel::Engine {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>> class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // Room for n keys without growing.
    void reserve(std::size_t n) {
        items_.reserve(n);
        index_.reserve(n);
    }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const value_type& at_index(std::size_t i) const { return items_.at(i); }

    bool contains(const K& key) const { return index_.count(key) != 0; }

    V* find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const V* find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    V& at(const K& key) {
        if (V* v = find(key)) return *v;
        throw KeyNotFoundError("The given key was not present in the dictionary.");
    }
    const V& at(const K& key) const {
        if (const V* v = find(key)) return *v;
        throw KeyNotFoundError("The given key was not present in the dictionary.");
    }
    // The value of key, added at the end (default-constructed) when absent.
    V& operator[](const K& key) {
        auto it = index_.find(key);
        if (it != index_.end()) return items_[it->second].second;
        index_.emplace(key, items_.size());
        items_.emplace_back(key, V{});
        return items_.back().second;
    }
    // Sets the value; a new key goes at the end, an existing one keeps its place.
    void set(const K& key, V value) { (*this)[key] = std::move(value); }
    // Adds only when absent; true when added.
    bool try_add(const K& key, V value) {
        if (contains(key)) return false;
        index_.emplace(key, items_.size());
        items_.emplace_back(key, std::move(value));
        return true;
    }
    bool erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        std::size_t at = it->second;
        index_.erase(it);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        for (auto& [k, i] : index_)
            if (i > at) --i;
        return true;
    }
    void clear() {
        items_.clear();
        index_.clear();
    }

private:
    std::vector<value_type> items_;
    std::unordered_map<K, std::size_t, Hash, Eq> index_;
};

} // namespace Qel::Engine
