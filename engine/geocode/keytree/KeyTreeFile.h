// FILE FORMAT: a key tree block (settled: S2, see design/geocoding.md).
//
//   start   W32 offset of the node table, relative to the block start
//   nodes   one node header after another (NodeStorages.h), each
//           word-aligned, in the order the nodes were finished
//   table   (word-aligned) the node numbers in writing order, then the node
//           positions (relative to the block start) in the same order: two
//           integer lists of equal length
//           VU(5) root position, VU(5) first node number (1), VU(5) number
//           of the node holding the last key
//
// The node table is written after the nodes because variable-length values
// placed before them would move the positions they record. The integer lists
// are coded by the integer-list codec the caller gives (the storages' integer
// arrays).
//
// CLookupBTree reads such a block over the key, value and child storages,
// finds the first key that starts with a text, and walks keys in order.
// Positions are {node number, key index in the node}. Everything read is
// checked: node numbers and positions against the table and the file, key
// and child ranges against their storages.
//
// The keys of inner nodes, about one in f of all, are copied on their first
// read (up to kInnerKeyUnits code units in all): every search passes them,
// and an in-order walk comes back to them after each child, so they would
// otherwise keep their storage blocks coming back into a small cache.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/geocode/collation/CharMap.h"
#include "engine/geocode/keytree/KeyTreeBuilder.h"
#include "engine/geocode/keytree/NodeStorages.h"

namespace geocode {

struct SIntListCodec {
    std::function<void(CLookupFileWriter&, const std::vector<std::uint32_t>&)> write;
    // Reads one list; its length is bounded by the file (the codec checks).
    std::function<std::vector<std::uint32_t>(CLookupFileReader&, const char* structure)> read;
};

// The file's node-table coding: two integer arrays (storages/StorageCodings.h).
const SIntListCodec& FileNodeTableLists();

struct SKeyValue {
    std::u16string key;
    std::uint32_t value = 0;
};

// The nodes of a key tree block (size bytes at block) as its node table
// lists them, read so that the block can be coded again at other key and
// child starts (RelocateKeyTree).
struct SKeyTreeNodes {
    std::vector<SNodeHeader> headers;  // in the table's (writing) order
    std::vector<std::uint32_t> ids, positions;
    std::uint32_t table = 0, rootPosition = 0, firstId = 0, lastId = 0;
};
// Writes the key tree of sorted records at fan-out f as one block at the
// writer's next word; keys, values (parallel to keys) and child numbers are
// appended to the three lists (the keys move there from the records). The
// block's start position.
std::uint32_t WriteKeyTree(CLookupFileWriter& w, std::vector<SKeyValue> records, std::uint32_t f,
                           std::vector<std::u16string>& keys, std::vector<std::uint32_t>& values,
                           std::vector<std::uint32_t>& children, const SIntListCodec& lists);
// The same over n sorted records that next hands out in order; each key
// goes to addKey, keyCount being the number of keys listed before. nodes
// (may be null) receives the block's nodes as ReadKeyTreeNodes reads them
// from the block's start.
std::uint32_t WriteKeyTree(CLookupFileWriter& w, std::size_t n, const std::function<bool(SKeyValue&)>& next,
                           std::uint32_t f, std::size_t keyCount,
                           const std::function<void(const std::u16string&)>& addKey, std::vector<std::uint32_t>& values,
                           std::vector<std::uint32_t>& children, const SIntListCodec& lists,
                           SKeyTreeNodes* nodes = nullptr);

SKeyTreeNodes ReadKeyTreeNodes(const std::uint8_t* block, std::size_t size, const SIntListCodec& lists);

// Codes again at the writer's next word the key tree block read into
// nodes, its keys and child numbers listed from keyBase and childBase
// instead of 0: the node starts move by those, and the node positions and
// table follow the new headers (the table's words are kept when no node
// moved). The new block's start.
std::uint32_t RelocateKeyTree(CLookupFileWriter& w, const SKeyTreeNodes& nodes, const std::uint8_t* block,
                              std::size_t size, std::uint32_t keyBase, std::uint32_t childBase,
                              const SIntListCodec& lists);

struct STreePosition {
    std::uint32_t node = 0;
    std::uint32_t index = 0;
    bool operator==(const STreePosition& o) const { return node == o.node && index == o.index; }
    bool operator!=(const STreePosition& o) const { return !(*this == o); }
};

class CLookupBTree {
public:
    // Opens the block at position; values may be null (filter trees). Fails
    // with CLookupFileError naming "key tree".
    CLookupBTree(CLookupFileReader& r, std::uint32_t position, CTextStorageI& keys, CValueStorageI* values,
                 CValueStorageI& children, const SIntListCodec& lists);

    static constexpr std::size_t kInnerKeyUnits = std::size_t{1} << 20;

    bool IsEmpty() const { return m_table.empty(); }
    STreePosition First() const { return {m_firstId, 0}; }
    STreePosition Last();
    const char16_t* Key(const STreePosition& p);
    std::uint32_t Value(const STreePosition& p);
    // The next / previous key in key order; false at the end / start.
    bool Next(STreePosition& p);
    bool Prev(STreePosition& p);
    // The first key in key order that the matcher accepts (starts with
    // text); false when none does.
    bool Search(const char16_t* text, const CMatcher<const char16_t*>& matcher, STreePosition& out);

private:
    const SNodeHeader& Node(std::uint32_t id);
    std::uint32_t ChildIndex(const SNodeHeader& parent, std::uint32_t child);
    // Key storage entry start1 + index of node h.
    const char16_t* NodeKey(const SNodeHeader& h, std::uint32_t index);

    CLookupFileReader& m_reader;
    CTextStorageI& m_keys;
    CValueStorageI* m_values;
    CValueStorageI& m_children;
    std::uint32_t m_start = 0;
    std::uint32_t m_rootPosition = 0;
    std::uint32_t m_firstId = 1;
    std::uint32_t m_lastId = 0;
    std::uint32_t m_rootId = 0;
    std::map<std::uint32_t, std::uint32_t> m_table;  // node number -> absolute position
    std::map<std::uint32_t, SNodeHeader> m_nodes;     // loaded nodes
    const SNodeHeader* m_lastNode = nullptr;          // the node asked for last (walks stay in one)
    std::unordered_map<std::uint32_t, std::u16string> m_innerKeys;  // by key storage entry
    std::size_t m_innerUnits = 0;
};

// Walks keys in order from a start position, up to and including an
// optional end position, or while its stop test (if any) accepts the key
// (settled: S16).
class CListCursor {
public:
    CListCursor(CLookupBTree& tree, STreePosition start, std::optional<STreePosition> end = {},
                std::function<bool(const char16_t*)> accepts = {});
    bool IsAtEnd() const { return m_atEnd; }
    // The current position, then advances; false at the end.
    bool Next(STreePosition& out);

private:
    CLookupBTree& m_tree;
    STreePosition m_current;
    std::optional<STreePosition> m_end;
    std::function<bool(const char16_t*)> m_accepts;
    bool m_atEnd = false;
};

}  // namespace geocode
