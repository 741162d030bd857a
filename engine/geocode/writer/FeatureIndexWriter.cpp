#include "engine/geocode/writer/FeatureIndexWriter.h"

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

std::uint32_t WriteFeatureIndex(CLookupFileWriter& w, const std::vector<SFeatureKey>& keys, const CCharMap& map,
                                bool caseSensitive, SIndexLists& lists, const SIntListCodec& nodeTable) {
    std::vector<SKeyValue> records;
    records.reserve(keys.size());
    for (const SFeatureKey& k : keys) records.push_back({k.text, k.group});
    // The tree block is position-independent: written apart, then copied.
    CLookupFileWriter block;
    WriteKeyTree(block, records, kKeyTreeFanOut, lists.keys, lists.rids, lists.cids, nodeTable);
    const std::vector<std::uint8_t> bytes = block.Finish();

    std::vector<SPrefixTreeNode> trie;
    if (keys.size() > kSmallIndexKeys) {
        CLookupFileReader r(bytes.data(), bytes.size(), "key tree");
        CListTexts texts(lists.keys);
        CListValues values(lists.rids), children(lists.cids);
        CLookupBTree tree(r, 0, texts, &values, children, nodeTable);
        std::vector<std::u16string> sorted;
        sorted.reserve(keys.size());
        for (const SFeatureKey& k : keys) sorted.push_back(k.text);
        CPrefixTrieBuilder builder(map, caseSensitive);
        trie = builder.Build(sorted, kKeyTrieThreshold, tree.First(), TreeSearch(tree, map, caseSensitive));
    }

    const std::uint32_t start = w.Align();
    w.U32(kAbsentPosition);
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        w.U32(static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
              static_cast<std::uint32_t>(bytes[i + 2]) << 16 | static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    if (trie.size() > 1) {
        const std::uint32_t at = WritePrefixTree(w, trie);
        w.PatchU32(start, at - start);
    }
    return start;
}

}  // namespace geocode
