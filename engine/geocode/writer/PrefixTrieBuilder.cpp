#include "engine/geocode/writer/PrefixTrieBuilder.h"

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

// Place 0 is a sentinel; places 1 .. n hold the queue. Priority: the key
// count of the candidate's parent.
class CCandidateQueue {
public:
    explicit CCandidateQueue(const std::vector<SPrefixTreeNode>& nodes) : m_nodes(nodes), m_places(1) {}
    bool IsEmpty() const { return m_places.size() <= 1; }
    void Push(const CandidatePtr& c) {
        m_places.push_back(c);
        m_places[0] = c;
        std::size_t i = m_places.size() - 1;
        while (Priority(*m_places[i / 2]) < Priority(*c)) {
            m_places[i] = m_places[i / 2];
            i /= 2;
        }
        m_places[i] = c;
    }
    CandidatePtr Pop() {
        CandidatePtr top = m_places[1];
        CandidatePtr last = m_places.back();
        m_places.pop_back();
        if (m_places.size() > 1) m_places[1] = last;
        return top;
    }

private:
    std::uint32_t Priority(const SCandidate& c) const { return m_nodes[c.parent].first; }
    const std::vector<SPrefixTreeNode>& m_nodes;  // .first holds a node's key count while building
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
    // While building, a node's first holds its key count.
    std::vector<SPrefixTreeNode> nodes(1);
    nodes[0].first = static_cast<std::uint32_t>(count);
    std::vector<std::uint32_t> depth{0};
    std::vector<std::u16string> prefixes{u""};
    auto less = [this](char16_t a, char16_t b) { return CompareUnits(a, b) < 0; };
    using Groups = std::map<char16_t, CandidatePtr, decltype(less)>;
    CCandidateQueue queue(nodes);

    auto group = [&](std::size_t from, std::uint32_t count, std::uint32_t at, std::uint32_t parent) {
        Groups groups(less);
        for (std::size_t k = from; k < from + count; ++k) {
            const char16_t symbol = unitAt(k, at);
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
        if (nodes[c->parent].first <= threshold) continue;
        const auto id = static_cast<std::uint32_t>(nodes.size());
        SPrefixTreeNode n;
        n.symbol = c->symbol;
        n.first = c->count;
        nodes.push_back(n);
        depth.push_back(c->depth);
        prefixes.push_back(prefixes[c->parent] + c->symbol);
        nodes[c->parent].children.push_back(id);
        group(c->firstKey, c->count, c->depth, id);
    }

    for (std::size_t i = 0; i < nodes.size(); ++i) {
        STreePosition p{};
        if (i == 0) {
            p = rootPosition;
        } else if (!search(prefixes[i], p)) {
            p = {};
        }
        nodes[i].first = p.node;
        nodes[i].second = p.index;
    }
    return nodes;
}

std::uint32_t CPrefixTrieBuilder::BuildAndWrite(const std::vector<std::u16string>& keys, std::uint32_t threshold,
                                                STreePosition rootPosition, const Search& search,
                                                CLookupFileWriter& w, std::uint32_t* position) {
    const std::vector<SPrefixTreeNode> nodes = Build(keys, threshold, rootPosition, search);
    if (nodes.size() > 1) {
        const std::uint32_t at = WritePrefixTree(w, nodes);
        if (position) *position = at;
    }
    return static_cast<std::uint32_t>(nodes.size());
}

CPrefixTrieBuilder::Search TreeSearch(CLookupBTree& tree, const CCharMap& map, bool caseSensitive) {
    return [&tree, &map, caseSensitive](const std::u16string& prefix, STreePosition& out) {
        const CPrefixMatcher matcher(map, !caseSensitive);
        return tree.Search(prefix.c_str(), matcher, out);
    };
}

}  // namespace geocode
