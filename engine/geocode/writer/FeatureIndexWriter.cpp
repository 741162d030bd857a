#include "engine/geocode/writer/FeatureIndexWriter.h"

#include <algorithm>

#include "engine/geocode/keytree/KeyTreeFile.h"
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
    const std::vector<std::u16string>& m_v;
};

class CListValues final : public CValueStorageI {
public:
    explicit CListValues(const std::vector<std::uint32_t>& v) : m_v(v) {}
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(m_v.size()); }
    std::uint32_t Get(std::uint32_t i) override { return m_v.at(i); }

private:
    const std::vector<std::uint32_t>& m_v;
};

}  // namespace

STreeBlock BuildTreeBlock(std::vector<SKeyValue> records, std::uint32_t f, std::uint32_t trieThreshold,
                          const CCharMap& map, bool caseSensitive, std::vector<std::u16string>& keys,
                          std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& children,
                          const SIntListCodec& nodeTable) {
    STreeBlock out;
    CLookupFileWriter block;
    const std::size_t n = records.size();
    // Room for the keys at once: a list that grows by doubling holds up to
    // twice its keys while it moves.
    if (keys.capacity() < keys.size() + n) keys.reserve(std::max(keys.size() + n, 2 * keys.size()));
    if (values.capacity() < values.size() + n) values.reserve(std::max(values.size() + n, 2 * values.size()));
    WriteKeyTree(block, std::move(records), f, keys, values, children, nodeTable);
    out.bytes = block.Finish();
    if (trieThreshold == 0 || n == 0) return out;
    CLookupFileReader r(out.bytes.data(), out.bytes.size(), "key tree");
    CListTexts texts(keys);
    CListValues valueList(values), childList(children);
    CLookupBTree tree(r, 0, texts, &valueList, childList, nodeTable);
    // The trie reads the keys where the key list holds them, in the tree's order.
    std::vector<std::u16string_view> sorted;
    sorted.reserve(n);
    STreePosition p = tree.First();
    do sorted.emplace_back(tree.Key(p));
    while (tree.Next(p));
    CPrefixTrieBuilder builder(map, caseSensitive);
    out.trie = builder.BuildOver(sorted, trieThreshold, tree.First(), TreeSearch(tree, map, caseSensitive));
    return out;
}

void AppendBlock(CLookupFileWriter& w, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        w.U32(static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
              static_cast<std::uint32_t>(bytes[i + 2]) << 16 | static_cast<std::uint32_t>(bytes[i + 3]) << 24);
}

std::uint32_t WriteFeatureIndex(CLookupFileWriter& w, std::vector<SFeatureKey> keys, const CCharMap& map,
                                bool caseSensitive, SIndexLists& lists, const SIntListCodec& nodeTable) {
    std::vector<SKeyValue> records;
    records.reserve(keys.size());
    for (SFeatureKey& k : keys) records.push_back({std::move(k.text), k.group});
    keys = {};
    return WriteFeatureIndexRecords(w, std::move(records), map, caseSensitive, lists, nodeTable);
}

std::uint32_t WriteFeatureIndexRecords(CLookupFileWriter& w, std::vector<SKeyValue> records, const CCharMap& map,
                                       bool caseSensitive, SIndexLists& lists, const SIntListCodec& nodeTable) {
    const std::size_t n = records.size();
    const STreeBlock block = BuildTreeBlock(std::move(records), kKeyTreeFanOut, n > kSmallIndexKeys ? kKeyTrieThreshold : 0,
                                            map, caseSensitive, lists.keys, lists.rids, lists.cids, nodeTable);
    const std::uint32_t start = w.Align();
    w.U32(kAbsentPosition);
    AppendBlock(w, block.bytes);
    if (block.trie.size() > 1) {
        const std::uint32_t at = WritePrefixTree(w, block.trie);
        w.PatchU32(start, at - start);
    }
    return start;
}

}  // namespace geocode
