// Ordered containers of the lookup index and its builder.
//
// CSortedTree<K, V, Order> is an ordered map over a three-way ordering
// (Order()(a, b) < 0 when a sorts first). Equal keys are kept in insertion
// order (a later duplicate goes right of the earlier ones), Find returns the
// first of equal keys, Set replaces the value of the first. The tree is the
// standard library's balanced tree; element handles stay valid until their
// element is erased.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace geocode {

template <class K, class V, class Order>
class CSortedTree {
    struct Less {
        Order order;
        bool operator()(const K& a, const K& b) const { return order(a, b) < 0; }
    };
    using Map = std::multimap<K, V, Less>;

public:
    using Node = typename Map::iterator;
    using ConstNode = typename Map::const_iterator;

    CSortedTree() = default;
    explicit CSortedTree(Order order) : m_map(Less{std::move(order)}) {}

    // A new element after every element with an equal key.
    Node Insert(const K& key, V value) { return m_map.emplace(key, std::move(value)); }
    // The first element with an equal key, or End().
    Node Find(const K& key) {
        auto it = m_map.lower_bound(key);
        return (it != m_map.end() && !m_map.key_comp()(key, it->first)) ? it : m_map.end();
    }
    ConstNode Find(const K& key) const {
        auto it = m_map.lower_bound(key);
        return (it != m_map.end() && !m_map.key_comp()(key, it->first)) ? it : m_map.end();
    }
    // Replaces the value of the first equal element, or inserts.
    Node Set(const K& key, V value) {
        Node it = Find(key);
        if (it == m_map.end()) return Insert(key, std::move(value));
        it->second = std::move(value);
        return it;
    }
    // The value slot of key, inserted with V{} when missing.
    V& operator[](const K& key) {
        Node it = Find(key);
        if (it == m_map.end()) it = Insert(key, V{});
        return it->second;
    }
    void Erase(Node node) { m_map.erase(node); }
    void RemoveAll() { m_map.clear(); }
    std::int32_t GetCount() const { return static_cast<std::int32_t>(m_map.size()); }
    bool IsEmpty() const { return m_map.empty(); }

    Node begin() { return m_map.begin(); }
    Node end() { return m_map.end(); }
    ConstNode begin() const { return m_map.begin(); }
    ConstNode end() const { return m_map.end(); }
    Node End() { return m_map.end(); }
    ConstNode End() const { return m_map.end(); }

private:
    Map m_map;
};

// An ordered set: a tree without values.
struct SNoValue {};
template <class K, class Order>
class CSortedSet : public CSortedTree<K, SNoValue, Order> {
public:
    using Base = CSortedTree<K, SNoValue, Order>;
    using Base::Base;
    // Find; when found the stored key is replaced by the argument (an equal
    // key that may differ, e.g. in case); otherwise Insert.
    typename Base::Node FindOrInsert(const K& key) {
        auto it = this->Find(key);
        if (it == this->End()) return this->Insert(key, SNoValue{});
        const_cast<K&>(it->first) = key;  // equal under the order: position unchanged
        return it;
    }
};

// Three-way orders of the plain key types.
struct CUnsignedOrder {
    int operator()(std::uint32_t a, std::uint32_t b) const { return a < b ? -1 : (a > b ? 1 : 0); }
};
struct CCodeUnitOrder {
    int operator()(char16_t a, char16_t b) const { return static_cast<int>(a) - static_cast<int>(b); }
};
struct CCodePointOrder {
    int operator()(char32_t a, char32_t b) const { return a < b ? -1 : (a > b ? 1 : 0); }
};
// memcmp of 16 bytes (a GUID as it stands in a file).
struct CGuidBytes {
    std::uint8_t bytes[16];
};
struct CGuidBytesOrder {
    int operator()(const CGuidBytes& a, const CGuidBytes& b) const { return std::memcmp(a.bytes, b.bytes, 16); }
};

// Compares the first min(|a|, |b|) elements as raw little-endian bytes, then
// the shorter array first: {256} sorts before {1}, {1} before {1, 0}.
int CompareIntArrays(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
struct CIntArrayBytesOrder {
    int operator()(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) const {
        return CompareIntArrays(a, b);
    }
};

}  // namespace geocode
