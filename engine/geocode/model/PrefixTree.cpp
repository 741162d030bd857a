/*
 * Loads a tree of code units into a flat node array and walks it by typed text, giving the units
 * that may follow and a start entry. Read works out the folded unit of the nodes in advance, so
 * Find folds only the typed side. Nodes refer to one another by index, in the file as in memory.
 */
#include "engine/geocode/model/PrefixTree.h"

#include <exception>

namespace geocode {

namespace {
constexpr std::uint32_t kGroup = 5;
constexpr const char* kStructure = "prefix tree";
}  // namespace

bool CPrefixTree::Read(CLookupFileReader& r, std::uint32_t position) {
    m_nodes.clear();
    m_loaded = true;
    try {
        r.Seek(position, 4, kStructure);
        const std::uint32_t n = r.U32(kStructure);
        // Every node takes at least five VU(5) values of six bits.
        r.CheckCount(n, 5 * (kGroup + 1), kStructure);
        m_nodes.resize(n);
        for (SPrefixTreeNode& node : m_nodes) {
            node.symbol = r.VU(kGroup, kStructure);
            const std::uint32_t c = r.VU(kGroup, kStructure);
            r.CheckCount(c, kGroup + 1, kStructure);
            node.children.resize(c);
            for (std::uint32_t& child : node.children) {
                child = r.VU(kGroup, kStructure);
                // The second pass and Find index m_nodes by child without a check, so the range is
                // settled here.
                if (child >= n) r.Fail(kStructure, "child node " + std::to_string(child) + " of " + std::to_string(n));
            }
            node.first = r.VU(kGroup, kStructure);
            node.second = r.VU(kGroup, kStructure);
            node.folded = Folded(0, static_cast<char16_t>(node.symbol & 0xFFFF));
        }
        // A child's unit follows its parent's.
        for (const SPrefixTreeNode& node : m_nodes)
            for (std::uint32_t child : node.children) {
                // Needs its own pass: a child stored after its parent has no symbol yet while the
                // parent is read.
                SPrefixTreeNode& c = m_nodes[child];
                c.folded = Folded(static_cast<char16_t>(node.symbol & 0xFFFF), static_cast<char16_t>(c.symbol & 0xFFFF));
            }
    } catch (const std::exception&) {
        m_nodes.clear();
        m_loaded = false;
    }
    return m_loaded;
}

bool CPrefixTree::Find(const char16_t* text, std::vector<char16_t>& nextSymbols, std::uint32_t entry[2]) const {
    if (m_nodes.empty()) return false;
    std::size_t len = 0;
    while (text[len]) ++len;
    const SPrefixTreeNode* node = &m_nodes[0];
    std::size_t k = 0;
    while (!node->children.empty() && k < len) {
        const SPrefixTreeNode* next = nullptr;
        // The previous unit is passed unfolded, as Read passes the parent's raw symbol; both sides
        // must fold alike for equal text to match.
        const char16_t unit = Folded(k ? text[k - 1] : 0, text[k]);
        for (std::uint32_t child : node->children) {
            const SPrefixTreeNode& c = m_nodes[child];
            if (c.folded == unit) {
                next = &c;
                break;
            }
        }
        if (!next) break;
        node = next;
        ++k;
    }
    // Units are left over when a leaf was reached or no child matched. Empty text uses none and
    // answers from the root.
    if (k < len) return false;
    try {
        for (std::uint32_t child : node->children) nextSymbols.push_back(static_cast<char16_t>(m_nodes[child].symbol & 0xFFFF));
    } catch (const std::exception&) {
        return false;
    }
    // Written after the push_back that may throw, so a false answer leaves entry as it was.
    entry[0] = node->first;
    entry[1] = node->second;
    return true;
}

std::uint32_t WritePrefixTree(CLookupFileWriter& w, const std::vector<SPrefixTreeNode>& nodes) {
    const std::uint32_t at = w.Align();
    w.U32(static_cast<std::uint32_t>(nodes.size()));
    for (const SPrefixTreeNode& node : nodes) {
        w.VU(node.symbol, kGroup);
        w.VU(node.children.size(), kGroup);
        for (std::uint32_t child : node.children) w.VU(child, kGroup);
        w.VU(node.first, kGroup);
        w.VU(node.second, kGroup);
    }
    return at;
}

}  // namespace geocode
