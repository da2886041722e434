#pragma once
// Insertion-ordered collection whose elements are stored under unique text keys.
// Keys compare without regard to (8-bit ASCII) letter case.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "error.h"
#include "text.h"

namespace kerb {

template <class T>
class KeyedCollection {
public:
    struct Item {
        std::string key;
        T value;
    };

    // Refuses a second element under an existing key.
    T& Add(std::string key, T value) {
        // One lookup: the index takes the key only when it is new.
        auto [it, isNew] = index_.try_emplace(FoldCase(key), items_.size());
        if (!isNew) throw Error("Duplicate key: " + key);
        try {
            items_.push_back(Item{std::move(key), std::move(value)});
        } catch (...) {
            index_.erase(it);
            throw;
        }
        return items_.back().value;
    }
    // False (and nothing added) when the key is already present.
    bool TryAdd(const std::string& key, T value) {
        if (Has(key)) return false;
        Add(key, std::move(value));
        return true;
    }
    bool Has(std::string_view key) const { return index_.count(FoldCase(key)) != 0; }
    T& Get(std::string_view key) {
        auto it = index_.find(FoldCase(key));
        if (it == index_.end()) throw Error("No element under the key: " + std::string(key));
        return items_[it->second].value;
    }
    const T& Get(std::string_view key) const { return const_cast<KeyedCollection*>(this)->Get(key); }
    T* Find(std::string_view key) {
        auto it = index_.find(FoldCase(key));
        return it == index_.end() ? nullptr : &items_[it->second].value;
    }
    const T* Find(std::string_view key) const { return const_cast<KeyedCollection*>(this)->Find(key); }

    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    void Clear() { items_.clear(); index_.clear(); }
    // Room for `n` elements, so filling a large collection moves nothing.
    void Reserve(std::size_t n) {
        items_.reserve(n);
        index_.reserve(n);
    }

    // Position-based access, in insertion order.
    T& At(std::size_t i) { return items_.at(i).value; }
    const T& At(std::size_t i) const { return items_.at(i).value; }
    const std::string& KeyAt(std::size_t i) const { return items_.at(i).key; }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<Item> items_;
    std::unordered_map<std::string, std::size_t> index_;
};

// A collection of texts, each stored under itself.
using TextCollection = KeyedCollection<std::string>;

template <class T>
bool CollectionHasKey(std::string_view key, const KeyedCollection<T>& collection) noexcept {
    try {
        return collection.Has(key);
    } catch (...) {
        return false;
    }
}

}  // namespace kerb
