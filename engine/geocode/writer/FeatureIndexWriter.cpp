/*
 * Builds a key tree over sorted records as a separate block, optionally with a prefix tree that
 * leads into it, and writes the pair out as one index. Both BuildTreeBlock overloads wrap their
 * key container (a plain list or a compact pool) in a reader and an append callback, then share
 * BuildBlock. BuildBlock writes the tree first and afterwards reads it back from its own bytes to
 * build the prefix tree. Keys, values and child numbers go to lists shared between indexes, so a
 * block's entries start wherever the lists ended before it.
 */
#include "engine/geocode/writer/FeatureIndexWriter.h"

#include <algorithm>
#include <stdexcept>

#include "engine/geocode/keytree/KeyTreeFile.h"
#include "engine/geocode/storages/StorageCodings.h"
#include "engine/geocode/writer/PrefixTrieBuilder.h"

namespace geocode {

namespace {

// Read access to the lists while the index is written.
class CListTexts final : public CTextStorageI {
public:
    explicit CListTexts(const std::vector<std::u16string>& v) : m_v(v) {}
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(m_v.size()); }
    const char16_t* Get(std::uint32_t i) override { return m_v.at(i).c_str(); }

private:
    // Held by reference because the reader is made before the block's keys are appended; GetCount
    // and Get then see the grown list, even after it has moved in memory.
    const std::vector<std::u16string>& m_v;
};

class CPoolTexts final : public CTextStorageI {
public:
    explicit CPoolTexts(const SKeyPool& p) : m_p(p) {}
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(m_p.size()); }
    const char16_t* Get(std::uint32_t i) override {
        // The pool indexes its starts unchecked, so a number past the end is stopped here.
        if (i >= m_p.size()) throw std::out_of_range("key pool");
        m_p.Read(i, m_text);
        return m_text.c_str();
    }

private:
    const SKeyPool& m_p;
    // Holds the last key decoded, so a pointer from Get lasts only until the next Get.
    std::u16string m_text;
};

class CListValues final : public CValueStorageI {
public:
    explicit CListValues(const std::vector<std::uint32_t>& v) : m_v(v) {}
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(m_v.size()); }
    std::uint32_t Get(std::uint32_t i) override { return m_v.at(i); }

private:
    const std::vector<std::uint32_t>& m_v;
};

// The block of n records from next, its keys handed to addKey after the
// keyCount listed before and read back through texts (and, by list index,
// unitAt) for the trie.
STreeBlock BuildBlock(std::size_t n, const KeyRecordSource& next, std::uint32_t f, std::uint32_t trieThreshold,
                      const CCharMap& map, bool caseSensitive, std::size_t keyCount,
                      const std::function<void(const std::u16string&)>& addKey, CTextStorageI& texts,
                      const CPrefixTrieBuilder::UnitAt& unitAt, std::vector<std::uint32_t>& values,
                      std::vector<std::uint32_t>& children, const SIntListCodec& nodeTable,
                      const std::function<void()>& valuesListed) {
    STreeBlock out;
    CLookupFileWriter block;
    // Grows to at least double, so that many small blocks appended in turn don't each move the
    // whole list: with 1000 values in a full list and n = 10, room is made for 2000, not 1010.
    if (values.capacity() < values.size() + n) values.reserve(std::max(values.size() + n, 2 * values.size()));
    const bool trie = trieThreshold != 0 && n != 0;
    if (!trie) {
        WriteKeyTree(block, n, next, f, keyCount, addKey, values, children, nodeTable, &out.nodes);
        out.bytes = block.Finish();
        // The records went in with their own values here, so the list is already final.
        if (valuesListed) valuesListed();
        return out;
    }
    // While the tree is written each record's value is its rank, so the
    // values list tells where the tree put the key of each rank (the
    // trie's key order); then the values are put back.
    const std::size_t first = values.size();
    std::vector<std::uint32_t> ranked;
    ranked.reserve(n);
    // Swaps each record's value for its rank as the tree writer pulls it: values 70, 12, 45 go in
    // as 0, 1, 2 and ranked keeps {70, 12, 45}.
    const KeyRecordSource rank = [&](SKeyValue& r) {
        if (!next(r)) return false;
        ranked.push_back(r.value);
        r.value = static_cast<std::uint32_t>(ranked.size() - 1);
        return true;
    };
    WriteKeyTree(block, n, rank, f, keyCount, addKey, values, children, nodeTable, &out.nodes);
    out.bytes = block.Finish();
    // The loop below looks up ranked by what the list holds, and the trie asks for n ranks, so
    // both counts must match first.
    if (ranked.size() != n || values.size() != first + n) throw std::logic_error("the key tree took another count of keys");
    // Where the list holds the key of each rank, as runs of ranks listed one
    // after another (a node's keys are consecutive ranks): {first rank, its
    // index in the list}, by rank.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    std::uint32_t following = 0;  // the rank that goes on the last run
    // Key and value lists may differ in length, hence keyCount + (j - first) for the key's index.
    // With keyCount 100 and listed ranks 2, 0, 1, 3, 4, the runs are {2, 100}, {0, 101}, {3, 103}.
    for (std::size_t j = first; j < values.size(); ++j) {
        const std::uint32_t rank = values[j];
        if (runs.empty() || rank != following) runs.emplace_back(rank, static_cast<std::uint32_t>(keyCount + (j - first)));
        following = rank + 1;
        values[j] = ranked[rank];
    }
    // Assigning a new vector gives the memory back before the trie is built; clear() would keep
    // it.
    ranked = std::vector<std::uint32_t>();
    if (valuesListed) valuesListed();
    // Sorted by first rank for the binary search in listed: {0, 101}, {2, 100}, {3, 103} in the
    // example above.
    std::sort(runs.begin(), runs.end());
    std::size_t run = 0;  // the run of the last rank asked for: the trie asks in runs of ranks
    const auto listed = [&](std::size_t rank) {
        // Searches only when the rank leaves the current run. UINT32_MAX as second member puts the
        // bound after a run that starts exactly at the rank: rank 2 finds {3, 103} and steps back
        // to {2, 100}, giving index 100; rank 4 gives 103 + 1 = 104.
        if (rank < runs[run].first || (run + 1 < runs.size() && rank >= runs[run + 1].first))
            run = static_cast<std::size_t>(
                std::upper_bound(runs.begin(), runs.end(), std::pair<std::uint32_t, std::uint32_t>(
                                                                static_cast<std::uint32_t>(rank), UINT32_MAX)) -
                runs.begin() - 1);
        return runs[run].second + (rank - runs[run].first);
    };
    CLookupFileReader r(out.bytes.data(), out.bytes.size(), "key tree");
    CListValues childList(children);
    // Reads the finished block from its position 0, so out.bytes must stay unchanged until the
    // trie is built. No value storage is passed, which is why the values may be handed on before
    // this.
    CLookupBTree tree(r, 0, texts, nullptr, childList, nodeTable);
    CPrefixTrieBuilder builder(map, caseSensitive);
    out.trie = builder.BuildOver(
        n, [&](std::size_t i, std::size_t at) { return unitAt(listed(i), at); }, trieThreshold, tree.First(),
        TreeSearch(tree, map, caseSensitive));
    return out;
}

// The index of a block at the writer's next word.
std::uint32_t WriteIndexBlock(CLookupFileWriter& w, const STreeBlock& block) {
    const std::uint32_t start = w.Align();
    // Holds the place of the prefix tree's offset, which is known only after the block is written.
    // It stays as it is when the trie is empty or a lone root.
    w.U32(kAbsentPosition);
    AppendBlock(w, block.bytes);
    if (block.trie.size() > 1) {
        const std::uint32_t at = WritePrefixTree(w, block.trie);
        // Stored relative to the index's start: an index at 4000 with its prefix tree at 4900 gets
        // 900.
        w.PatchU32(start, at - start);
    }
    return start;
}

}  // namespace

std::uint32_t WriteKeyStorage(CLookupFileWriter& w, const SKeyPool& keys, std::uint32_t perBlock) {
    return WriteKeyStorage(w, keys, perBlock, TextBlockCoder());
}

std::uint32_t WriteKeyStorage(CLookupFileWriter& w, const SKeyPool& keys, std::uint32_t perBlock,
                              BatchCoder<std::u16string> coder) {
    if (perBlock == 0) throw std::invalid_argument("a storage block holds at least one element");
    CBlockedListWriter<std::u16string> list;
    list.Begin(w, std::move(coder), IntArrayCoder(), perBlock);
    // Starts at key 0, so the pool must still hold all its keys, with none let go by DropBefore.
    for (std::size_t i = 0; i < keys.size(); ++i) list.Add(keys.Text(i));
    list.Close();
    return list.Start();
}

STreeBlock BuildTreeBlock(std::vector<SKeyValue> records, std::uint32_t f, std::uint32_t trieThreshold,
                          const CCharMap& map, bool caseSensitive, std::vector<std::u16string>& keys,
                          std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& children,
                          const SIntListCodec& nodeTable) {
    const std::size_t n = records.size();
    // Room for the keys at once: a list that grows by doubling holds up to
    // twice its keys while it moves.
    if (keys.capacity() < keys.size() + n) keys.reserve(std::max(keys.size() + n, 2 * keys.size()));
    std::size_t i = 0;
    const KeyRecordSource next = [&](SKeyValue& r) {
        if (i >= n) return false;
        // Each record is moved out, so the source can be run through only once.
        r = std::move(records[i++]);
        return true;
    };
    CListTexts texts(keys);
    // keys.size() is taken here, before any key is added, and becomes the index of the block's
    // first key. Past a key's end the unit is 0, as the pool's UnitAt gives at a terminator.
    return BuildBlock(
        n, next, f, trieThreshold, map, caseSensitive, keys.size(), [&](const std::u16string& k) { keys.push_back(k); },
        texts,
        [&](std::size_t i, std::size_t at) { return at < keys[i].size() ? keys[i][at] : char16_t(0); }, values, children,
        nodeTable, {});
}

STreeBlock BuildTreeBlock(std::size_t n, const KeyRecordSource& next, std::uint32_t f, std::uint32_t trieThreshold,
                          const CCharMap& map, bool caseSensitive, SKeyPool& keys, std::vector<std::uint32_t>& values,
                          std::vector<std::uint32_t>& children, const SIntListCodec& nodeTable,
                          const std::function<void()>& valuesListed) {
    // The pool's size counts dropped keys too, so new keys keep numbering on from those let go.
    CPoolTexts texts(keys);
    return BuildBlock(
        n, next, f, trieThreshold, map, caseSensitive, keys.size(), [&](const std::u16string& k) { keys.Add(k); }, texts,
        [&](std::size_t i, std::size_t at) { return keys.UnitAt(i, at); }, values, children, nodeTable, valuesListed);
}

void AppendBlock(CLookupFileWriter& w, const std::vector<std::uint8_t>& bytes) {
    w.WordBytes(bytes.data(), bytes.size() / 4);
}

std::uint32_t WriteFeatureIndex(CLookupFileWriter& w, std::vector<SFeatureKey> keys, const CCharMap& map,
                                bool caseSensitive, SIndexLists& lists, const SIntListCodec& nodeTable) {
    std::vector<SKeyValue> records;
    records.reserve(keys.size());
    for (SFeatureKey& k : keys) records.push_back({std::move(k.text), k.group});
    // Taken before keys is emptied, as the choice of threshold below depends on it.
    const std::size_t n = keys.size();
    keys = {};
    return WriteIndexBlock(w, BuildTreeBlock(std::move(records), kKeyTreeFanOut, n > kSmallIndexKeys ? kKeyTrieThreshold : 0,
                                             map, caseSensitive, lists.keys, lists.rids, lists.cids, nodeTable));
}

std::uint32_t WriteFeatureIndex(CLookupFileWriter& w, std::size_t n, const KeyRecordSource& next, const CCharMap& map,
                                bool caseSensitive, SKeyPool& keys, std::vector<std::uint32_t>& rids,
                                std::vector<std::uint32_t>& cids, const SIntListCodec& nodeTable,
                                const std::function<void()>& valuesListed) {
    // The block is complete before the writer is touched, so valuesListed runs before any of this
    // index is written, and an exception while building leaves w as it was.
    return WriteIndexBlock(w, BuildTreeBlock(n, next, kKeyTreeFanOut, n > kSmallIndexKeys ? kKeyTrieThreshold : 0, map,
                                             caseSensitive, keys, rids, cids, nodeTable, valuesListed));
}

}  // namespace geocode
