// The key tree writer: sorted records distributed over a B-tree of fan-out f
// in one pass, each node written once, when it fills up or takes the last
// record.
//
// Node identifiers are given in the order in which nodes receive their first
// record, from 1 (the leftmost leaf). A parent not yet open is named by the
// identifier it will receive; when everything left fits under one record the
// tree restarts its tail there, so the tree fills from the left without
// empty nodes. Nodes are written in the order they are finished (a node's
// last child and a restarted tail may follow their parent), so readers use
// the identifier-to-position table, never the writing order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace geocode {

// What a node codec receives: the node's identifier, its parent's (the root
// is its own parent), its records (at most f - 1) and child identifiers
// (none, as many as records, or one more).
template <class T>
struct SKeyTreeNode {
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    std::vector<T> records;
    std::vector<std::uint32_t> children;
};

// The trailer of a tree: identifiers and positions in writing order, the
// root's position, the first (1) and the last record's node.
struct SKeyTreeTrailer {
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> positions;
    std::uint32_t rootPosition = 0;
    std::uint32_t firstId = 1;
    std::uint32_t lastId = 0;
};

// Levels of a tree of fan-out f holding r records.
std::uint32_t KeyTreeLevels(std::uint64_t r, std::uint32_t f);

// Builds the tree of records (sorted) at fan-out f >= 2. writeNode writes a
// node and answers its position; the trailer is the result. n = 0 gives no
// node. f < 2 raises std::invalid_argument.
template <class T>
SKeyTreeTrailer BuildKeyTree(const std::vector<T>& records, std::uint32_t f,
                             const std::function<std::uint32_t(const SKeyTreeNode<T>&)>& writeNode);
// The same over n records that next hands out in order (false: no record,
// which raises std::runtime_error).
template <class T>
SKeyTreeTrailer BuildKeyTree(std::uint64_t n, const std::function<bool(T&)>& next, std::uint32_t f,
                             const std::function<std::uint32_t(const SKeyTreeNode<T>&)>& writeNode);

// ---- implementation ----

namespace keytree_detail {
inline std::uint64_t Power(std::uint32_t f, std::int64_t e) {
    std::uint64_t p = 1;
    for (std::int64_t i = 0; i < e; ++i) p *= f;
    return p;
}
// 1 + f + ... + f^m (0 for m < 0).
inline std::uint64_t GeometricSum(std::uint32_t f, std::int64_t m) {
    std::uint64_t s = 0, p = 1;
    for (std::int64_t i = 0; i <= m; ++i, p *= f) s += p;
    return s;
}
}  // namespace keytree_detail

inline std::uint32_t KeyTreeLevels(std::uint64_t r, std::uint32_t f) {
    std::uint32_t count = 0;
    std::uint64_t d = f - 1;
    while (r > 0) {
        r -= std::min(r, d);
        ++count;
        d *= f;
    }
    return count;
}

template <class T>
SKeyTreeTrailer BuildKeyTree(const std::vector<T>& records, std::uint32_t f,
                             const std::function<std::uint32_t(const SKeyTreeNode<T>&)>& writeNode) {
    std::size_t i = 0;
    const std::function<bool(T&)> next = [&](T& r) {
        if (i >= records.size()) return false;
        r = records[i++];
        return true;
    };
    return BuildKeyTree<T>(records.size(), next, f, writeNode);
}

template <class T>
SKeyTreeTrailer BuildKeyTree(std::uint64_t total, const std::function<bool(T&)>& next, std::uint32_t f,
                             const std::function<std::uint32_t(const SKeyTreeNode<T>&)>& writeNode) {
    using keytree_detail::GeometricSum;
    using keytree_detail::Power;
    if (f < 2) throw std::invalid_argument("key tree fan-out below 2");
    SKeyTreeTrailer trailer;
    std::uint64_t n = total;
    if (n == 0) return trailer;
    if (n < f) {
        // One node, the root: the tree of one level that the walk below
        // would build.
        SKeyTreeNode<T> node;
        node.id = node.parent = 1;
        node.records.resize(static_cast<std::size_t>(n));
        for (T& record : node.records)
            if (!next(record)) throw std::runtime_error("key tree: the source ended before its announced count");
        trailer.ids.push_back(1);
        trailer.rootPosition = writeNode(node);
        trailer.positions.push_back(trailer.rootPosition);
        trailer.lastId = 1;
        return trailer;
    }
    std::int64_t levels = KeyTreeLevels(n, f);
    const std::uint32_t root = static_cast<std::uint32_t>(1 + GeometricSum(f, levels - 2));
    std::vector<SKeyTreeNode<T>> open(static_cast<std::size_t>(levels));
    std::vector<std::uint32_t> lastFinished(static_cast<std::size_t>(levels), 0);
    std::vector<char> awaiting(static_cast<std::size_t>(levels), 0);
    std::map<std::uint32_t, std::uint32_t> pendingParent;
    std::uint64_t c = 0, base = 0, k = 0;

    auto finish = [&](SKeyTreeNode<T>& node) {
        trailer.ids.push_back(node.id);
        const std::uint32_t position = writeNode(node);
        trailer.positions.push_back(position);
        if (node.parent == node.id) trailer.rootPosition = position;
        node = SKeyTreeNode<T>{};
    };
    auto takePending = [&](SKeyTreeNode<T>& node) {
        auto it = pendingParent.find(node.id);
        if (it == pendingParent.end()) return false;
        node.parent = it->second;
        pendingParent.erase(it);
        return true;
    };

    T record{};
    for (std::uint64_t placed = 0; placed < total; ++placed) {
        if (!next(record)) throw std::runtime_error("key tree: the source ended before its announced count");
        std::uint64_t j = c + 1;
        std::int64_t lvl = levels - 1;
        while (j % f == 0) {
            j /= f;
            --lvl;
        }
        SKeyTreeNode<T>& node = open[static_cast<std::size_t>(lvl)];
        if (node.records.empty()) {
            node.id = static_cast<std::uint32_t>(base + k + 1);
            ++k;
        }
        if (lvl != levels - 1) node.children.push_back(lastFinished[static_cast<std::size_t>(lvl + 1)]);
        node.records.push_back(std::move(record));
        const std::uint64_t cap = Power(f, levels - lvl - 1) - 1;
        const std::uint64_t rest = n - c - 1;
        if (rest > 0 && cap >= rest) {
            // Tail restart: everything left goes under this record.
            base += k;
            if (node.id == root) node.parent = root;
            levels = KeyTreeLevels(rest, f);
            const auto top = static_cast<std::uint32_t>(base + 1 + GeometricSum(f, levels - 2));
            node.children.push_back(top);
            pendingParent[top] = node.id;
            takePending(node);
            const std::uint32_t self = node.id;
            finish(node);
            for (std::size_t l = 0; l < open.size(); ++l) {
                open[l] = SKeyTreeNode<T>{};
                awaiting[l] = 0;
            }
            pendingParent[static_cast<std::uint32_t>(base + 1)] =
                levels < 2 ? self : static_cast<std::uint32_t>(base + 2);
            n = rest;
            c = 0;
            k = 0;
            continue;
        }
        if (node.records.size() == f - 1 || rest == 0) {
            if (lvl != levels - 1 && rest > 0)
                node.children.push_back(static_cast<std::uint32_t>(base + k + 1 + GeometricSum(f, levels - lvl - 3)));
            if (rest == 0) trailer.lastId = node.id;
            if (!takePending(node) && lvl > 0) {
                const auto up = static_cast<std::size_t>(lvl - 1);
                if (!open[up].records.empty()) {
                    node.parent = open[up].id;
                } else if (awaiting[up]) {
                    node.parent = lastFinished[up];
                    awaiting[up] = 0;
                } else {
                    node.parent = static_cast<std::uint32_t>(node.id + Power(f, levels - lvl - 1));
                }
            }
            if (node.id == root) node.parent = root;
            const std::uint32_t self = node.id;
            finish(node);
            lastFinished[static_cast<std::size_t>(lvl)] = self;
            awaiting[static_cast<std::size_t>(lvl)] = 1;
        }
        ++c;
    }
    return trailer;
}

}  // namespace geocode
