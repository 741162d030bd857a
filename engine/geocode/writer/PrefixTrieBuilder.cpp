/*
 * Builds a trie over the leading code units of ordered keys and ties each node to a key-tree
 * position. A run of keys is split by its next unit into candidates. A candidate taken from the
 * queue becomes a node when its parent holds more keys than the threshold, and its own run is then
 * split one unit deeper. A last pass turns the compact nodes into SPrefixTreeNode and runs the
 * search once per prefix. Keys must come in the order CompareUnits gives, because a run is kept
 * only as its first key and a count.
 */
#include "engine/geocode/writer/PrefixTrieBuilder.h"

#include <algorithm>
#include <map>
#include <memory>

namespace geocode {

namespace {

struct SCandidate {
    char16_t symbol = 0;
    std::uint32_t depth = 0;
    std::size_t firstKey = 0;  // index of the first key with this prefix
    std::uint32_t count = 0;
    std::uint32_t parent = 0;  // node index
};
using CandidatePtr = std::shared_ptr<SCandidate>;

// A node while the trie is built: its children are the later nodes
// naming it as parent, in order.
struct SBuiltNode {
    char16_t symbol = 0;
    std::uint32_t count = 0;  // keys with its prefix
    std::uint32_t parent = 0;
};

// Place 0 is a sentinel; places 1 .. n hold the queue. Priority: the key
// count of the candidate's parent.
class CCandidateQueue {
public:
    // The reference is to the vector and not to its elements, so nodes appended later may
    // reallocate it; the vector must outlive the queue.
    explicit CCandidateQueue(const std::vector<SBuiltNode>& nodes) : m_nodes(nodes), m_places(1) {}
    bool IsEmpty() const { return m_places.size() <= 1; }
    void Push(const CandidatePtr& c) {
        m_places.push_back(c);
        // With c itself in place 0 the climb ends there at the latest, since no priority is less
        // than itself. Equal priorities leave the earlier candidate above.
        m_places[0] = c;
        std::size_t i = m_places.size() - 1;
        while (Priority(*m_places[i / 2]) < Priority(*c)) {
            m_places[i] = m_places[i / 2];
            i /= 2;
        }
        m_places[i] = c;
    }
    // Needs a non-empty queue; BuildOver tests IsEmpty before each call.
    CandidatePtr Pop() {
        CandidatePtr top = m_places[1];
        CandidatePtr last = m_places.back();
        m_places.pop_back();
        if (m_places.size() > 1) m_places[1] = last;
        return top;
    }

private:
    std::uint32_t Priority(const SCandidate& c) const { return m_nodes[c.parent].count; }
    const std::vector<SBuiltNode>& m_nodes;
    std::vector<CandidatePtr> m_places;
};

}  // namespace

std::vector<SPrefixTreeNode> CPrefixTrieBuilder::Build(const std::vector<std::u16string>& keys,
                                                      std::uint32_t threshold, STreePosition rootPosition,
                                                      const Search& search) {
    return BuildOver(
        keys.size(), [&keys](std::size_t i, std::size_t at) { return at < keys[i].size() ? keys[i][at] : char16_t(0); },
        threshold, rootPosition, search);
}

std::vector<SPrefixTreeNode> CPrefixTrieBuilder::BuildOver(std::size_t count, const UnitAt& unitAt,
                                                          std::uint32_t threshold, STreePosition rootPosition,
                                                          const Search& search) {
    // The nodes are built compactly and given their children and key-tree
    // positions at the end: the trie's arrays are made once, at their sizes.
    std::vector<SBuiltNode> built(1);
    built[0].count = static_cast<std::uint32_t>(count);
    // The keys of a group share their units before the one compared.
    struct SLess {
        const CPrefixTrieBuilder* builder;
        char16_t previous;
        bool operator()(char16_t a, char16_t b) const { return builder->CompareUnits(previous, a, b) < 0; }
    };
    using Groups = std::map<char16_t, CandidatePtr, SLess>;
    CCandidateQueue queue(built);

    // Splits one run by the unit at index at. Units the comparer holds equal share one candidate,
    // whose symbol is the first one met. The previous unit is read from the run's first key, and
    // not at all for an empty run or at index 0.
    auto group = [&](std::size_t from, std::uint32_t count, std::uint32_t at, std::uint32_t parent) {
        Groups groups(SLess{this, at && count ? unitAt(from, at - 1) : char16_t(0)});
        for (std::size_t k = from; k < from + count; ++k) {
            const char16_t symbol = unitAt(k, at);
            // A key that ends here still counts for its parent but leads to no child.
            if (!symbol) continue;
            auto it = groups.find(symbol);
            if (it != groups.end()) {
                ++it->second->count;
                continue;
            }
            auto c = std::make_shared<SCandidate>();
            c->symbol = symbol;
            c->depth = at + 1;
            c->firstKey = k;
            c->count = 1;
            c->parent = parent;
            groups.emplace(symbol, c);
        }
        for (auto& [symbol, c] : groups) queue.Push(c);
    };

    group(0, static_cast<std::uint32_t>(count), 0, 0);
    while (!queue.IsEmpty()) {
        const CandidatePtr c = queue.Pop();
        // Dropping a candidate drops all below it, as only a built node is split further. Keys a,
        // ab, ac with threshold 2: the root holds 3, so a gets a node; a holds 3, so ab and ac get
        // theirs. With threshold 3 only the root remains.
        if (built[c->parent].count <= threshold) continue;
        const auto id = static_cast<std::uint32_t>(built.size());
        built.push_back({c->symbol, c->count, c->parent});
        group(c->firstKey, c->count, c->depth, id);
    }

    std::vector<SPrefixTreeNode> nodes(built.size());
    // The field second serves as a child counter here so that each children array is reserved
    // once; it is cleared below and finally takes the position's index.
    for (std::size_t i = 1; i < built.size(); ++i) ++nodes[built[i].parent].second;  // child counts
    for (SPrefixTreeNode& n : nodes) {
        n.children.reserve(n.second);
        n.second = 0;
    }
    std::u16string prefix;
    for (std::size_t i = 0; i < built.size(); ++i) {
        STreePosition p{};
        if (i == 0) {
            p = rootPosition;
        } else {
            nodes[built[i].parent].children.push_back(static_cast<std::uint32_t>(i));
            prefix.clear();
            // A parent is built before its children, so the climb goes to ever lower indices and
            // ends at the root, giving the units last to first.
            for (std::size_t j = i; j != 0; j = built[j].parent) prefix.push_back(built[j].symbol);
            std::reverse(prefix.begin(), prefix.end());
            // A failed search gives {0, 0} whatever it left in p.
            if (!search(prefix, p)) p = {};
        }
        nodes[i].symbol = built[i].symbol;
        nodes[i].first = p.node;
        nodes[i].second = p.index;
    }
    return nodes;
}

std::uint32_t CPrefixTrieBuilder::BuildAndWrite(const std::vector<std::u16string>& keys, std::uint32_t threshold,
                                                STreePosition rootPosition, const Search& search,
                                                CLookupFileWriter& w, std::uint32_t* position) {
    const std::vector<SPrefixTreeNode> nodes = Build(keys, threshold, rootPosition, search);
    // For a root alone nothing is written and position keeps its old value.
    if (nodes.size() > 1) {
        const std::uint32_t at = WritePrefixTree(w, nodes);
        if (position) *position = at;
    }
    return static_cast<std::uint32_t>(nodes.size());
}

// The returned function holds references, so tree and map must outlive it.
CPrefixTrieBuilder::Search TreeSearch(CLookupBTree& tree, const CCharMap& map, bool caseSensitive) {
    return [&tree, &map, caseSensitive](const std::u16string& prefix, STreePosition& out) {
        const CPrefixMatcher matcher(map, !caseSensitive);
        return tree.Search(prefix.c_str(), matcher, out);
    };
}

}  // namespace geocode
