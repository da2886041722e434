#pragma once
// Insertion-ordered collection whose elements are stored under unique text keys.
// Keys compare without regard to (8-bit ASCII) letter case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
        const std::uint32_t hash = HashOf(key);
        if (FindSlot(key, hash) != kNone) throw Error("Duplicate key: " + key);
        // Room first: a failure below leaves the collection as it was.
        if ((items_.size() + 1) * 2 > slots_.size()) Grow(items_.size() + 1);
        items_.push_back(Item{std::move(key), std::move(value)});
        Place(hash, static_cast<std::uint32_t>(items_.size() - 1));
        return items_.back().value;
    }
    // Adds every item in order, as Add would one after the other, but all of
    // the index at once: the items are put into the table roughly in the
    // order of their places in it, so that a large batch writes the table
    // stretch by stretch instead of at random. A key already present or given
    // twice refuses the whole batch (nothing is added).
    void AddAll(std::vector<Item> batch) {
        AddEach(batch.size(), [&batch](std::size_t i) { return std::move(batch[i]); });
    }
    // The same for `n` items made by `make(i)` in place (no batch is held apart).
    template <class Make>
    void AddEach(std::size_t n, Make make) {
        const std::size_t before = items_.size();
        const std::size_t total = before + n;
        if (total * 2 > slots_.size()) Grow(total);
        items_.reserve(total);
        std::vector<Slot> order(n), spare(slots_.size() > (std::size_t(1) << kStretchBits) ? n : 0);
        try {
            for (std::size_t i = 0; i < n; ++i) items_.push_back(make(i));
        } catch (...) {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(before), items_.end());
            throw;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = 0; i < n; ++i) order[i] = Slot{HashOf(items_[before + i].key), std::uint32_t(before + i)};
        // One pass by the top bits of the place: each of the 2048 stretches of
        // the table is then written while it is in the cache. Items of one
        // stretch keep their order.
        unsigned bits = 0;
        while ((std::size_t(1) << bits) < slots_.size()) ++bits;
        if (bits > kStretchBits) {
            const unsigned shift = bits - kStretchBits;
            std::vector<std::size_t> count((std::size_t(1) << kStretchBits) + 1);
            for (const Slot& s : order) ++count[((s.hash & mask) >> shift) + 1];
            for (std::size_t b = 1; b < count.size(); ++b) count[b] += count[b - 1];
            for (const Slot& s : order) spare[count[(s.hash & mask) >> shift]++] = s;
            order.swap(spare);
        }
        for (const Slot& s : order) {
            if (FindSlot(items_[s.item].key, s.hash) != kNone) {
                std::string key = items_[s.item].key;
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(before), items_.end());
                PlaceAll();
                throw Error("Duplicate key: " + key);
            }
            Place(s.hash, s.item);
        }
    }
    // False (and nothing added) when the key is already present.
    bool TryAdd(const std::string& key, T value) {
        if (Has(key)) return false;
        Add(key, std::move(value));
        return true;
    }
    bool Has(std::string_view key) const { return FindSlot(key, HashOf(key)) != kNone; }
    T& Get(std::string_view key) {
        T* found = Find(key);
        if (!found) throw Error("No element under the key: " + std::string(key));
        return *found;
    }
    const T& Get(std::string_view key) const { return const_cast<KeyedCollection*>(this)->Get(key); }
    T* Find(std::string_view key) {
        const std::size_t at = FindSlot(key, HashOf(key));
        return at == kNone ? nullptr : &items_[slots_[at].item - 1].value;
    }
    const T* Find(std::string_view key) const { return const_cast<KeyedCollection*>(this)->Find(key); }

    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    void Clear() {
        items_.clear();
        std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    // Room for `n` elements, so filling a large collection moves nothing.
    void Reserve(std::size_t n) {
        items_.reserve(n);
        if (n * 2 > slots_.size()) Grow(n);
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
    // The index: open addressing over the items' own keys, so an element
    // costs one slot of two numbers and no allocation or folded copy of its
    // key. A slot holds the key's hash and the item's position plus one
    // (zero: empty); the table is at most half full.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t item = 0;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr unsigned kStretchBits = 11;

    // FNV-1a over the folded bytes.
    static std::uint32_t HashOf(std::string_view key) {
        std::uint32_t h = 2166136261u;
        for (char c : key) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 16777619u;
        return h;
    }
    std::size_t FindSlot(std::string_view key, std::uint32_t hash) const {
        if (slots_.empty()) return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& s = slots_[at];
            if (s.item == 0) return kNone;
            if (s.hash == hash && EqualsNoCase(items_[s.item - 1].key, key)) return at;
        }
    }
    // `item` is a position in items_.
    void Place(std::uint32_t hash, std::uint32_t item) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at].item != 0) at = (at + 1) & mask;
        slots_[at] = Slot{hash, item + 1};
    }
    // A table for `n` elements at most half full; the items are placed again.
    void Grow(std::size_t n) {
        if (n > 0x7fffffffu) throw Error("Too many elements for one collection.");
        std::size_t size = 16;
        while (size < n * 2) size *= 2;
        std::vector<Slot> fresh(size);
        slots_.swap(fresh);
        PlaceAll();
    }
    // The index made again over the table as it is (allocates nothing).
    void PlaceAll() {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        for (std::size_t i = 0; i < items_.size(); ++i) Place(HashOf(items_[i].key), static_cast<std::uint32_t>(i));
    }

    std::vector<Item> items_;
    std::vector<Slot> slots_;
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
