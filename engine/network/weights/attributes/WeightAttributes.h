// The attributes of a level's weights file as an attribute provider, read
// block by block through the level block loader, and their accessors.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/weights/attributes/AttributeSet.h"
#include "engine/network/weights/levels/WeightsBlocks.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"

class CWeightAttributes final : public CAttributeProviderI {
public:
    static constexpr std::uint32_t kEdgeWeights = 1;
    static constexpr std::uint32_t kTurnWeights = 2;

    // kind 1 edge weights, 2 turn weights: the loader's blocks of that kind
    // hold the file's blocks. The loader is held (one reference).
    CWeightAttributes(const CMyUnkPtr<netweights::CWeightsFileI>& file, std::uint32_t kind, CLevelBlockLoader* loader);
    ~CWeightAttributes() override;
    CWeightAttributes(const CWeightAttributes&) = delete;
    CWeightAttributes& operator=(const CWeightAttributes&) = delete;

    // Operations 0 to 5 of the weights file; the usage word is the file's
    // attribute flag.
    std::uint32_t GetAttributeCount() override { return m_file->GetAttributeCount(); }
    bool FindAttribute(const char16_t* name, std::uint32_t* i) override { return m_file->FindAttribute(name, i); }
    bool GetAttributeKind(std::uint32_t i, std::uint32_t* kind) override;
    bool GetAttributeName(std::uint32_t i, std::u16string* name) override;
    bool GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) override;
    bool GetAttributeScale(std::uint32_t i, float* scale) override { return m_file->GetAttributeScale(i, scale); }
    // A CWeightAccessor for i; false for i not below the count.
    bool CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) override;
    bool CreateTurnAccessor(std::uint32_t, CMyUnkPtr<CTurnValueAccessorI>&) override { return false; }
    bool SelectElement(std::uint32_t) override { return true; }
    bool SelectRange(std::uint32_t, std::uint32_t* first, std::uint32_t* count) override {
        *first = 0;
        *count = 0xFFFFFFFFu;
        return true;
    }
    // Drops the block memos.
    void ReleaseElement() override;

    // The value of attribute a for element d from the weights block that
    // holds it (isNull null: the plain read, false for a null value). False
    // when d cannot be split or its block cannot be loaded.
    bool Read(std::uint32_t d, std::uint32_t a, float* value, int* isNull) {
        // The plain read from the values of the block held.
        if (!isNull && a == m_plainAttribute && d - m_plain.first < m_plain.count) {
            const std::uint32_t i = d - m_plain.first;
            if (m_plain.ok && !m_plain.ok[i]) return false;
            *value = m_plain.values[i];
            return true;
        }
        return ReadBlock(d, a, value, isNull);
    }

private:
    // Read from another block: from the plain table when it holds d's
    // block, else through ReadLoaded.
    bool ReadBlock(std::uint32_t d, std::uint32_t a, float* value, int* isNull);
    // Out of line, so that the answers from the plain table save no
    // registers.
    [[gnu::noinline]] bool ReadLoaded(std::uint32_t d, std::uint32_t a, float* value, int* isNull);

    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    // A block's values of one attribute at once: its records [first,
    // first + count), ok null when every value reads.
    struct SPlainBlock {
        const float* values = nullptr;
        const std::uint8_t* ok = nullptr;
        std::uint32_t first = 0, count = 0;
    };
    ELevelBlock Kind() const { return m_kind == kEdgeWeights ? ELevelBlock::EdgeWeights : ELevelBlock::TurnWeights; }
    // Block n through the direct table, else from the loader.
    CWeightsCachedBlock* FindBlock(std::uint32_t n);
    // Empties the plain table unless it holds attribute a at the
    // generation now.
    void SyncPlainTable(std::uint32_t a);

    CMyUnkPtr<netweights::CWeightsFileI> m_file;
    std::uint32_t m_perBlock;  // the file's records per block, 0 unknown
    std::uint32_t m_perBlockShift = 32;  // its log2 when a power of two
    std::uint32_t m_kind;
    CVirtualRef<CLevelBlockLoader> m_loader;
    // The cache table's generation counter for the kind.
    const std::uint64_t* m_generationNow = nullptr;
    // The block last used (none when the loader had none for its number)
    // and its number.
    CVirtualRef<CWeightsCachedBlock> m_block;
    std::uint32_t m_blockNumber = kNone;
    // Blocks found in the cache table by number, plain pointers that hold
    // while the table's generation is m_generation (none taken out since).
    std::vector<CWeightsCachedBlock*> m_direct;
    std::uint64_t m_generation = 0;
    // By block number, the plain values of attribute m_tableAttribute of
    // the cache table's blocks read so far, while its generation is
    // m_tableGeneration; m_tableUsed the numbers filled.
    std::vector<SPlainBlock> m_plainTable;
    std::vector<std::uint32_t> m_tableUsed;
    std::uint32_t m_tableAttribute = kNone;
    std::uint64_t m_tableGeneration = 0;
    // The plain values of attribute m_plainAttribute of the block held or
    // of a block of the plain table (count 0: none). The cache table sets
    // the count to 0 when it takes out any block.
    std::uint32_t m_plainAttribute = kNone;
    SPlainBlock m_plain;
};

// One attribute of a CWeightAttributes (held with one reference).
class CWeightAccessor final : public CValueAccessorI {
public:
    CWeightAccessor(CWeightAttributes* owner, std::uint32_t attribute)
        : m_owner(owner), m_attribute(attribute) {}
    bool GetValueEx(std::uint32_t element, float* value, int* isNull) override {
        return m_owner->Read(element, m_attribute, value, isNull);
    }
    bool GetValue(std::uint32_t element, float* value) override {
        return m_owner->Read(element, m_attribute, value, nullptr);
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CWeightAccessor> m_member{this, FALSE};
    CVirtualRef<CWeightAttributes> m_owner;
    std::uint32_t m_attribute;
};
