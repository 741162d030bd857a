// FILE FORMAT: one feature index, at its position P:
//
//   P       W32 offset of its prefix tree from P, or 0xFFFFFFFF for none
//   P + 4   the key tree over the sorted keys (keytree/KeyTreeFile.h),
//           500 keys a node; its keys, values (group numbers) and child
//           numbers continue the index's key, RID and CID lists
//   P + X   the prefix tree (model/PrefixTree.h)
//
// An index of up to 200 keys gets no prefix tree; a larger one gets one at
// threshold 200 when it has more than its root.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geocode/collation/CharMap.h"
#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/keytree/KeyTreeFile.h"
#include "engine/geocode/model/PrefixTree.h"
#include "engine/geocode/storages/BlockedListWriter.h"
#include "engine/geocode/writer/CompactTexts.h"
#include "engine/geocode/writer/FeatureKeys.h"

namespace geocode {

constexpr std::uint32_t kKeyTreeFanOut = 500;
constexpr std::uint32_t kSmallIndexKeys = 200;
constexpr std::uint32_t kKeyTrieThreshold = 200;

// The key, RID and CID lists the feature indexes of one file append to.
struct SIndexLists {
    std::vector<std::u16string> keys;
    std::vector<std::uint32_t> rids;
    std::vector<std::uint32_t> cids;
};

// Keys in one buffer in their compact forms (CompactTexts.h), each with its
// terminator: key i (of those held, from `dropped` on) starts at
// starts[i - dropped] & kOffsetMask, its form above kFormShift (the keys
// held take fewer than 2^30 bytes).
struct SKeyPool {
    static constexpr std::uint32_t kFormShift = 30, kOffsetMask = (1u << kFormShift) - 1;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> starts;
    std::size_t dropped = 0;  // keys let go from the front; their numbers stay taken

    std::size_t size() const { return dropped + starts.size(); }
    // Unit at of key i (0 at its terminator).
    char16_t UnitAt(std::size_t i, std::size_t at) const {
        const std::uint32_t s = starts[i - dropped];
        return CompactUnitAt(bytes.data() + (s & kOffsetMask), static_cast<ECompactForm>(s >> kFormShift), at);
    }
    // Lets go of the keys numbered below n (those held).
    void DropBefore(std::size_t n) {
        if (n <= dropped) return;
        const std::size_t k = std::min(n - dropped, starts.size());
        const std::uint32_t cut = k < starts.size() ? starts[k] & kOffsetMask : static_cast<std::uint32_t>(bytes.size());
        bytes.erase(bytes.begin(), bytes.begin() + cut);
        starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(k));
        for (std::uint32_t& s : starts) s -= cut;
        dropped += k;
    }
    // Key i into out.
    void Read(std::size_t i, std::u16string& out) const {
        out.clear();
        for (std::size_t at = 0;; ++at) {
            const char16_t u = UnitAt(i, at);
            if (!u) return;
            out.push_back(u);
        }
    }
    std::u16string Text(std::size_t i) const {
        std::u16string out;
        Read(i, out);
        return out;
    }
    void Add(std::u16string_view key) {
        const SCompactShape shape = CompactShapeOf(key);
        const std::size_t at = bytes.size();
        if (at + shape.Bytes() > kOffsetMask) throw std::length_error("the keys of a file exceed 2^30 bytes");
        bytes.resize(at + shape.Bytes());
        StoreCompact(bytes.data() + at, key, shape);
        starts.push_back(static_cast<std::uint32_t>(at) | static_cast<std::uint32_t>(shape.form) << kFormShift);
    }
    // The keys of another pool after these.
    void Append(const SKeyPool& more) {
        const std::size_t at = bytes.size();
        if (at + more.bytes.size() > kOffsetMask) throw std::length_error("the keys of a file exceed 2^30 bytes");
        bytes.insert(bytes.end(), more.bytes.begin(), more.bytes.end());
        for (std::uint32_t s : more.starts) starts.push_back(s + static_cast<std::uint32_t>(at));
    }
};

// The key list of a file as a string storage at the writer's next word;
// its position.
std::uint32_t WriteKeyStorage(CLookupFileWriter& w, const SKeyPool& keys, std::uint32_t perBlock);
// The same with its blocks written by coder (which must write what
// TextBlockCoder would).
std::uint32_t WriteKeyStorage(CLookupFileWriter& w, const SKeyPool& keys, std::uint32_t perBlock,
                              BatchCoder<std::u16string> coder);

// Sorted key-tree records one by one (false: none left).
using KeyRecordSource = std::function<bool(SKeyValue&)>;

// A key tree block built apart (its positions are relative to its start),
// and the prefix tree over its keys when one was asked for.
struct STreeBlock {
    std::vector<std::uint8_t> bytes;
    std::vector<SPrefixTreeNode> trie;  // empty, or the root alone: none
    SKeyTreeNodes nodes;                // the tree's, as written
};

// Builds the tree of sorted records at fan-out f; keys, values and child
// numbers continue the three lists. With a trie threshold (0: none) the
// prefix tree over the keys leads into the block.
STreeBlock BuildTreeBlock(std::vector<SKeyValue> records, std::uint32_t f, std::uint32_t trieThreshold,
                          const CCharMap& map, bool caseSensitive, std::vector<std::u16string>& keys,
                          std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& children,
                          const SIntListCodec& nodeTable);

// The same over the n records of next, the keys continuing a pool.
// valuesListed (may be empty) is called once the block's values are in
// values, before its prefix tree is built (which reads none of them).
STreeBlock BuildTreeBlock(std::size_t n, const KeyRecordSource& next, std::uint32_t f, std::uint32_t trieThreshold,
                          const CCharMap& map, bool caseSensitive, SKeyPool& keys, std::vector<std::uint32_t>& values,
                          std::vector<std::uint32_t>& children, const SIntListCodec& nodeTable,
                          const std::function<void()>& valuesListed = {});

// Appends the bytes of a block built apart (a whole number of words).
void AppendBlock(CLookupFileWriter& w, const std::vector<std::uint8_t>& bytes);

// Writes the index of keys (sorted by the index's comparison) at the
// writer's next word; its position. The key tree's node table is coded by
// lists (the file's integer arrays).
std::uint32_t WriteFeatureIndex(CLookupFileWriter& w, std::vector<SFeatureKey> keys, const CCharMap& map,
                                bool caseSensitive, SIndexLists& lists, const SIntListCodec& nodeTable);
// The same over the n sorted key-tree records {key, group number} of
// next, the keys continuing a pool; valuesListed as for BuildTreeBlock.
std::uint32_t WriteFeatureIndex(CLookupFileWriter& w, std::size_t n, const KeyRecordSource& next, const CCharMap& map,
                                bool caseSensitive, SKeyPool& keys, std::vector<std::uint32_t>& rids,
                                std::vector<std::uint32_t>& cids, const SIntListCodec& nodeTable,
                                const std::function<void()>& valuesListed = {});

}  // namespace geocode
