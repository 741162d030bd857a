/*
 * Writes sorted key and value records as one key tree block, moves such a block to other key and
 * child starts, and reads it back for prefix searches and walks in key order. While writing, each
 * finished node yields a header, and its keys, values and child numbers go to lists that the nodes
 * share; the node table comes last and its offset is patched into the first word. CLookupBTree
 * loads that table on opening and fetches headers on demand through Node, which checks and caches
 * them for searching, stepping and key access. CListCursor builds on those steps.
 */
#include "engine/geocode/keytree/KeyTreeFile.h"

#include <algorithm>
#include <utility>

#include "engine/core/io/Coding.h"
#include "engine/geocode/storages/StorageCodings.h"

namespace geocode {

// The codec is built on the first call and shared by later ones, so callers may keep the
// reference. A block must be read with the same codec that wrote it.
const SIntListCodec& FileNodeTableLists() {
    static const SIntListCodec lists{
        [](CLookupFileWriter& w, const std::vector<std::uint32_t>& v) { WriteIntArray(w, v); },
        [](CLookupFileReader& r, const char* what) { return ReadIntArray(r, what); }};
    return lists;
}

namespace {
constexpr const char* kTree = "key tree";
}

// Feeds the streaming overload one record at a time in the given order, so the records must
// already be sorted. The list is this function's own, which lets each record be moved out as it is
// handed on.
std::uint32_t WriteKeyTree(CLookupFileWriter& w, std::vector<SKeyValue> records, std::uint32_t f,
                           std::vector<std::u16string>& keys, std::vector<std::uint32_t>& values,
                           std::vector<std::uint32_t>& children, const SIntListCodec& lists) {
    std::size_t i = 0;
    const std::function<bool(SKeyValue&)> next = [&](SKeyValue& r) {
        if (i >= records.size()) return false;
        r = std::move(records[i++]);
        return true;
    };
    return WriteKeyTree(
        w, records.size(), next, f, keys.size(), [&](const std::u16string& k) { keys.push_back(k); }, values, children,
        lists);
}

namespace {

// A key tree's node table, after its nodes: the nodes' ids and positions,
// the root's position and the first and last ids.
void WriteNodeTable(CLookupFileWriter& w, const std::vector<std::uint32_t>& ids,
                    const std::vector<std::uint32_t>& positions, std::uint32_t root, std::uint32_t firstId,
                    std::uint32_t lastId, const SIntListCodec& lists) {
    lists.write(w, ids);
    lists.write(w, positions);
    w.VU(root, 5);
    w.VU(firstId, 5);
    w.VU(lastId, 5);
    // Pads the block to a whole number of words; RelocateKeyTree counts on this when it copies the
    // table word by word.
    w.Align();
}

}  // namespace

std::uint32_t WriteKeyTree(CLookupFileWriter& w, std::size_t n, const std::function<bool(SKeyValue&)>& next,
                           std::uint32_t f, std::size_t keyCount,
                           const std::function<void(const std::u16string&)>& addKey, std::vector<std::uint32_t>& values,
                           std::vector<std::uint32_t>& children, const SIntListCodec& lists,
                           SKeyTreeNodes* nodes) {
    const std::uint32_t start = w.Align();
    // Holds the place of the node table offset, which is known only after the last node has been
    // written.
    w.U32(0);
    if (nodes) *nodes = SKeyTreeNodes();
    const auto write = [&](const SKeyTreeNode<SKeyValue>& node) {
        const std::uint32_t at = w.Align() - start;
        SNodeHeader h;
        h.value1 = node.id;
        h.value2 = node.parent;
        // Both starts are taken before this node's entries are appended. With 10 keys and 5 child
        // numbers already listed, a node of 3 keys and 4 children gets starts 10 and 5, and the
        // next node gets 13 and 9.
        h.start1 = static_cast<std::uint32_t>(keyCount);
        h.start2 = static_cast<std::uint32_t>(children.size());
        h.count1 = static_cast<std::uint32_t>(node.records.size());
        h.count2 = static_cast<std::uint32_t>(node.children.size());
        WriteNodeHeader(w, h);
        if (nodes) nodes->headers.push_back(h);
        for (const SKeyValue& r : node.records) {
            addKey(r.key);
            values.push_back(r.value);
        }
        keyCount += node.records.size();
        children.insert(children.end(), node.children.begin(), node.children.end());
        return at;
    };
    const SKeyTreeTrailer t = BuildKeyTree<SKeyValue>(n, next, f, write);
    const std::uint32_t table = w.Align() - start;
    WriteNodeTable(w, t.ids, t.positions, t.rootPosition, t.firstId, t.lastId, lists);
    w.PatchU32(start, table);
    if (nodes) {
        nodes->ids = t.ids;
        nodes->positions = t.positions;
        nodes->table = table;
        nodes->rootPosition = t.rootPosition;
        nodes->firstId = t.firstId;
        nodes->lastId = t.lastId;
    }
    return start;
}

// Checks each position before reading the header there. Headers, ids and positions share one
// index, and RelocateKeyTree depends on that pairing.
SKeyTreeNodes ReadKeyTreeNodes(const std::uint8_t* block, std::size_t size, const SIntListCodec& lists) {
    CLookupFileReader r(block, size, kTree);
    SKeyTreeNodes out;
    r.Seek(0, 4, kTree);
    out.table = r.U32(kTree);
    if (out.table % 4 != 0 || out.table >= size)
        r.Fail(kTree, "node table offset " + std::to_string(out.table) + " outside the tree");
    r.Seek(out.table, 1, kTree);
    out.ids = lists.read(r, kTree);
    out.positions = lists.read(r, kTree);
    out.rootPosition = r.VU(5, kTree);
    out.firstId = r.VU(5, kTree);
    out.lastId = r.VU(5, kTree);
    if (out.ids.size() != out.positions.size()) r.Fail(kTree, "node table of unequal lists");
    for (std::size_t i = 0; i < out.positions.size(); ++i) {
        const std::uint32_t at = out.positions[i];
        // Positions must rise strictly and stay below the table: 4, 12, 20 passes with a table at
        // 28, while 4, 12, 12 fails at the second 12.
        if (at % 4 != 0 || at >= out.table || (i && at <= out.positions[i - 1]))
            r.Fail(kTree, "node position " + std::to_string(at) + " out of writing order");
        r.Seek(at, 1, kTree);
        out.headers.push_back(ReadNodeHeader(r, kTree));
    }
    return out;
}

// Node numbers, and with them the parent links and the first and last ids, stay as they are; only
// the starts and the positions that follow from them change.
std::uint32_t RelocateKeyTree(CLookupFileWriter& w, const SKeyTreeNodes& nodes, const std::uint8_t* block,
                              std::size_t size, std::uint32_t keyBase, std::uint32_t childBase,
                              const SIntListCodec& lists) {
    const std::uint32_t start = w.Align();
    w.U32(0);
    std::vector<std::uint32_t> moved;
    moved.reserve(nodes.headers.size());
    std::uint32_t root = nodes.rootPosition;
    for (std::size_t i = 0; i < nodes.headers.size(); ++i) {
        SNodeHeader h = nodes.headers[i];
        h.start1 += keyBase;
        h.start2 += childBase;
        // A larger start can take more bytes in its variable-length coding and push later nodes
        // on, so positions are taken afresh from the writer.
        moved.push_back(w.Align() - start);
        // The root is recognised by its old position. If positions 4, 12, 20 become 4, 12, 24 and
        // the root was at 20, the new root position is 24.
        if (nodes.positions[i] == nodes.rootPosition) root = moved.back();
        WriteNodeHeader(w, h);
    }
    const std::uint32_t table = w.Align() - start;
    // Positions are relative to the block start, so when neither a node nor the table has moved,
    // the old table words still hold wherever the block now lies.
    if (table == nodes.table && moved == nodes.positions) {
        if (size > table) w.WordBytes(block + table, (size - table) / 4);
    } else {
        WriteNodeTable(w, nodes.ids, moved, root, nodes.firstId, nodes.lastId, lists);
    }
    w.PatchU32(start, table);
    return start;
}

CLookupBTree::CLookupBTree(CLookupFileReader& r, std::uint32_t position, CTextStorageI& keys, CValueStorageI* values,
                           CValueStorageI& children, const SIntListCodec& lists)
    : m_reader(r), m_keys(keys), m_values(values), m_children(children), m_start(position) {
    r.Seek(position, 4, kTree);
    const std::uint32_t table = r.U32(kTree);
    // The sum is made in 64 bits so that a large offset cannot wrap round and pass the test.
    if (static_cast<std::uint64_t>(position) + table >= r.Length())
        r.Fail(kTree, "node table offset " + std::to_string(table) + " lies past the end of the file");
    r.Seek(static_cast<std::uint64_t>(position) + table, 1, kTree);
    const std::vector<std::uint32_t> ids = lists.read(r, kTree);
    const std::vector<std::uint32_t> positions = lists.read(r, kTree);
    if (ids.size() != positions.size())
        r.Fail(kTree, "node table of " + std::to_string(ids.size()) + " numbers and " +
                          std::to_string(positions.size()) + " positions");
    m_rootPosition = r.VU(5, kTree);
    m_firstId = r.VU(5, kTree);
    m_lastId = r.VU(5, kTree);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint64_t at = static_cast<std::uint64_t>(position) + positions[i];
        if (positions[i] % 4 != 0 || at >= r.Length() || positions[i] >= table)
            r.Fail(kTree, "node position " + std::to_string(positions[i]) + " outside the tree");
        // The file stores positions relative to the block; the map keeps absolute ones, so Node
        // can seek to them directly.
        m_table[ids[i]] = static_cast<std::uint32_t>(at);
        if (positions[i] == m_rootPosition) m_rootId = ids[i];
    }
    // An empty table is a valid empty tree. The root, first and last checks below apply only when
    // there are nodes.
    if (ids.empty()) return;
    // m_rootId is still 0 when no listed node stands at the root position, so 0 cannot serve as
    // the root's number.
    if (m_rootId == 0 || !m_table.count(m_firstId) || !m_table.count(m_lastId))
        r.Fail(kTree, "root, first or last node not in the node table");
    // This first use of Node also checks the root's header and key and child ranges while the tree
    // is being opened.
    if (Node(m_rootId).value2 != m_rootId) r.Fail(kTree, "the root is not its own parent");
}

// Looks first at the node asked for last, then among the loaded nodes, and only then reads the
// file. A header enters the cache after its checks, so callers need not repeat them.
const SNodeHeader& CLookupBTree::Node(std::uint32_t id) {
    if (m_lastNode && m_lastNode->value1 == id) return *m_lastNode;
    auto it = m_nodes.find(id);
    if (it != m_nodes.end()) return *(m_lastNode = &it->second);
    auto t = m_table.find(id);
    if (t == m_table.end()) m_reader.Fail(kTree, "node " + std::to_string(id) + " is not in the node table");
    m_reader.Seek(t->second, 1, kTree);
    const SNodeHeader h = ReadNodeHeader(m_reader, kTree);
    if (h.value1 != id) m_reader.Fail(kTree, "node " + std::to_string(id) + " holds number " + std::to_string(h.value1));
    // A node without keys is refused, which lets Search take a non-empty key range for granted and
    // Last subtract 1 from count1. Values are parallel to keys and must cover the same range when
    // present.
    if (h.count1 == 0 || static_cast<std::uint64_t>(h.start1) + h.count1 > m_keys.GetCount() ||
        (m_values && static_cast<std::uint64_t>(h.start1) + h.count1 > m_values->GetCount()))
        m_reader.Fail(kTree, "keys of node " + std::to_string(id) + " outside the key storage");
    // A node is a leaf, has a child before each key, or has one more after its last key. With 3
    // keys, 0, 3 or 4 children pass and 2 fails.
    if (static_cast<std::uint64_t>(h.start2) + h.count2 > m_children.GetCount() ||
        (h.count2 != 0 && h.count2 != h.count1 && h.count2 != h.count1 + 1))
        m_reader.Fail(kTree, "children of node " + std::to_string(id) + " outside the child storage");
    // Map entries stay in place when others are added, so this pointer and the references handed
    // out earlier remain valid.
    m_lastNode = &m_nodes.emplace(id, h).first->second;
    return *m_lastNode;
}

// Callers take the result as an index within the parent's child list: child i lies before key i,
// so it can be compared with key indexes directly.
std::uint32_t CLookupBTree::ChildIndex(const SNodeHeader& parent, std::uint32_t child) {
    auto at = [&](std::int64_t i) { return m_children.Get(static_cast<std::uint32_t>(i)); };
    const std::int64_t i = FindValueIndex(child, at, parent.start2, parent.count2);
    if (i < 0) m_reader.Fail(kTree, "node " + std::to_string(child) + " is not a child of its parent");
    return static_cast<std::uint32_t>(i);
}

// A leaf key comes straight from the storage and lasts only until the next Get there. A copied
// inner key lasts as long as the tree, since the map does not move its strings when it grows.
const char16_t* CLookupBTree::NodeKey(const SNodeHeader& h, std::uint32_t index) {
    const std::uint32_t entry = h.start1 + index;
    if (h.count2 == 0) return m_keys.Get(entry);
    auto it = m_innerKeys.find(entry);
    if (it != m_innerKeys.end()) return it->second.c_str();
    const char16_t* key = m_keys.Get(entry);
    // The limit is tested before copying, so the last key admitted may carry the total past it.
    // Later inner keys are then read from the storage each time.
    if (m_innerUnits >= kInnerKeyUnits) return key;
    auto& copy = m_innerKeys.emplace(entry, key).first->second;
    m_innerUnits += copy.size() + 1;
    return copy.c_str();
}

const char16_t* CLookupBTree::Key(const STreePosition& p) {
    const SNodeHeader& h = Node(p.node);
    if (p.index >= h.count1) m_reader.Fail(kTree, "key index past its node");
    return NodeKey(h, p.index);
}

std::uint32_t CLookupBTree::Value(const STreePosition& p) {
    const SNodeHeader& h = Node(p.node);
    if (!m_values || p.index >= h.count1) m_reader.Fail(kTree, "no value at this position");
    return m_values->Get(h.start1 + p.index);
}

// Fails on an empty tree, where no node has the last number, so test IsEmpty first.
STreePosition CLookupBTree::Last() {
    const SNodeHeader& h = Node(m_lastId);
    return {m_lastId, h.count1 - 1};
}

// The successor is the first key of the leftmost leaf below the child after the current key, or
// else the next key in the leaf, or else the first ancestor key not yet passed. At the end, p is
// left unchanged.
bool CLookupBTree::Next(STreePosition& p) {
    // A path is at most as long as the tree has nodes.
    std::size_t guard = m_table.size() + 1;
    SNodeHeader h = Node(p.node);
    // Child index + 1 holds the keys between this key and the next. From key 0 of a node with 2
    // keys and 3 children the walk goes down into child 1.
    if (h.count2 > p.index + 1) {
        std::uint32_t id = m_children.Get(h.start2 + p.index + 1);
        for (;;) {
            const SNodeHeader& c = Node(id);
            if (c.count2 == 0) break;
            if (--guard == 0) m_reader.Fail(kTree, "a cycle of child links");
            id = m_children.Get(c.start2);
        }
        p = {id, 0};
        return true;
    }
    if (p.index + 1 < h.count1) {
        ++p.index;
        return true;
    }
    std::uint32_t id = p.node;
    while (id != m_rootId) {
        if (--guard == 0) m_reader.Fail(kTree, "a cycle of parent links");
        const std::uint32_t parentId = Node(id).value2;
        const SNodeHeader& parent = Node(parentId);
        const std::uint32_t ci = ChildIndex(parent, id);
        // Key ci follows child ci. Coming up from child 1 of a parent with 2 keys gives key 1;
        // coming up from child 2 finds no key there and climbs on.
        if (ci < parent.count1) {
            p = {parentId, ci};
            return true;
        }
        id = parentId;
    }
    return false;
}

// Mirrors Next: the child before the current key comes first, then the previous key in the leaf,
// then the climb. At the start, p is left unchanged.
bool CLookupBTree::Prev(STreePosition& p) {
    std::size_t guard = m_table.size() + 1;
    const SNodeHeader h = Node(p.node);
    if (h.count2 > p.index) {
        std::uint32_t id = m_children.Get(h.start2 + p.index);
        for (;;) {
            const SNodeHeader& c = Node(id);
            if (c.count2 == 0) {
                p = {id, c.count1 - 1};
                return true;
            }
            if (--guard == 0) m_reader.Fail(kTree, "a cycle of child links");
            id = m_children.Get(c.start2 + c.count2 - 1);
        }
    }
    if (p.index > 0) {
        --p.index;
        return true;
    }
    std::uint32_t id = p.node;
    while (id != m_rootId) {
        if (--guard == 0) m_reader.Fail(kTree, "a cycle of parent links");
        const std::uint32_t parentId = Node(id).value2;
        const std::uint32_t ci = ChildIndex(Node(parentId), id);
        // Key ci - 1 precedes child ci, so a climb out of child 2 gives key 1, while child 0 has
        // no key before it in this parent.
        if (ci > 0) {
            p = {parentId, ci - 1};
            return true;
        }
        id = parentId;
    }
    return false;
}

// Goes down one path from the root and overwrites out whenever a node accepts an earlier key, so
// the deepest hit is the first in key order. If none is found, out is untouched.
bool CLookupBTree::Search(const char16_t* text, const CMatcher<const char16_t*>& matcher, STreePosition& out) {
    if (IsEmpty()) return false;
    // In a node the search finds its first accepted key b; any earlier
    // accepted key lies under child b, so the walk goes on there.
    bool found = false;
    std::uint32_t id = m_rootId;
    for (std::size_t depth = 0; depth <= m_table.size(); ++depth) {
        const SNodeHeader h = Node(id);
        auto key = [&](std::int64_t i) { return NodeKey(h, static_cast<std::uint32_t>(i)); };
        const auto b = static_cast<std::uint32_t>(
            FindFirstMatch<const char16_t*>(text, key, 0, static_cast<std::int64_t>(h.count1) - 1, matcher));
        // Read again, because the comparisons above may have ended the life of an earlier pointer
        // to this key.
        const char16_t* k = NodeKey(h, b);
        std::uint32_t child;
        if (matcher.Accepts(text, k)) {
            out = {id, b};
            found = true;
            child = b;
        } else {
            // Without a match, b may stand on either side of the text. For text c between keys ba
            // and da, b = 0 gives child 0 + 1 and b = 1 gives child 1, the same child.
            child = matcher.LessOrEqual(text, k) ? b : b + 1;
        }
        // Ends the search at a leaf, which has no children, and also after the last key of an
        // inner node that has no child there.
        if (child >= h.count2) return found;
        id = m_children.Get(h.start2 + child);
    }
    m_reader.Fail(kTree, "a cycle of child links");
}

CListCursor::CListCursor(CLookupBTree& tree, STreePosition start, std::optional<STreePosition> end,
                         std::function<bool(const char16_t*)> accepts)
    : m_tree(tree), m_current(start), m_end(end), m_accepts(std::move(accepts)) {
    // The empty test comes first, since Key would fail on a tree without nodes. A start key that
    // the stop test refuses makes an empty walk.
    m_atEnd = tree.IsEmpty() || (m_accepts && !m_accepts(tree.Key(start)));
}

bool CListCursor::Next(STreePosition& out) {
    if (m_atEnd) return false;
    out = m_current;
    // The end is matched by equality and must not lie before the start, or it will not stop the
    // walk. With keys A, B, C and end B, the calls give A, then B, then false.
    if (m_end && m_current == *m_end) {
        m_atEnd = true;
        return true;
    }
    // Looks one key ahead, so IsAtEnd is already true once the last position has been handed out,
    // although that call still returns true.
    if (!m_tree.Next(m_current) || (m_accepts && !m_accepts(m_tree.Key(m_current)))) m_atEnd = true;
    return true;
}

}  // namespace geocode
