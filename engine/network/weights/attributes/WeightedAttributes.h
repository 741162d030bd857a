// A level's attributes read record by record from its cached attribute
// blocks: the derived edge attributes ("FromX" .. "Time2", then the
// level's weight names) and the stored fields of its source table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/weights/attributes/AttributeSet.h"
#include "engine/network/weights/levels/LevelData.h"

// Names of the derived attributes in index order.
inline constexpr const char16_t* kDerivedAttributeNames[] = {u"FromX",       u"FromY",     u"ToX",  u"ToY",
                                                             u"FromAzimuth", u"ToAzimuth", u"Time", u"Time2"};

// What both sets share: the level, its loader, one kind of attribute block
// and a one-element memo of the record split. Usage and scale are 0 for
// every attribute; there are no turn accessors.
class CLevelRecordAttributes : public CAttributeSetI {
public:
    bool GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) override;
    bool GetAttributeScale(std::uint32_t i, float* scale) override;
    // Reads through Read; false past the count.
    bool CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) override;
    bool CreateTurnAccessor(std::uint32_t, CMyUnkPtr<CTurnValueAccessorI>&) override { return false; }
    // Loads the element's block ahead; false when it cannot be loaded. A
    // level without a source table has nothing to load: always true. The
    // blocks loaded so are not asked for again while they stay in the
    // cache, nor until ReleaseElement.
    bool SelectElement(std::uint32_t e) override {
        std::uint32_t first = 0, count = 0;
        return SelectRange(e, &first, &count);
    }
    // The range is the block's records (every record without a source
    // table).
    bool SelectRange(std::uint32_t e, std::uint32_t* first, std::uint32_t* count) override;
    void ReleaseElement() override {
        m_selected = kNoBlock;
        m_selectedCount = 0;
        m_present.clear();
    }

    // Attribute i of record e; false when it cannot be read.
    virtual bool Read(std::uint32_t e, std::uint32_t i, float* value, int* isNull) = 0;
    // Record splits done (the memo's misses).
    std::uint32_t GetSplitCount() const { return m_splits; }

protected:
    void Bind(CLevelData* level, CLevelBlockLoader* loader, ELevelBlock blocks);
    // The block of record e, with its position in it.
    CVirtualRef<CCachedBlock> LoadBlockOf(std::uint32_t e, std::uint32_t* position);

    CVirtualRef<CLevelData> m_level;
    CVirtualRef<CLevelBlockLoader> m_loader;

private:
    static constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;
    bool Split(std::uint32_t e, std::uint32_t* block, std::uint32_t* position);

    ELevelBlock m_blocks = ELevelBlock::Attributes;
    std::uint32_t m_selected = kNoBlock;
    // The records of block m_selected: [first, first + count).
    std::uint32_t m_selectedFirst = 0, m_selectedCount = 0;
    // By block number: loaded by SelectElement and in the cache table
    // since, while the table's generation is m_generation.
    std::vector<bool> m_present;
    std::uint64_t m_generation = 0;
    std::int64_t m_memoElement = -1;
    std::uint32_t m_memoBlock = 0, m_memoPosition = 0;
    std::uint32_t m_splits = 0;
    bool m_noSelect = true;
};

// One attribute of a set per edge; GetValue is false for a null.
class CRecordAttributeAccessor final : public CValueAccessorI {
public:
    CRecordAttributeAccessor(CLevelRecordAttributes* set, std::uint32_t i) : m_set(set), m_index(i) {}
    bool GetValueEx(std::uint32_t element, float* value, int* isNull) override {
        return m_set->Read(element, m_index, value, isNull);
    }
    bool GetValue(std::uint32_t element, float* value) override {
        int isNull = 0;
        return m_set->Read(element, m_index, value, &isNull) && !isNull;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CRecordAttributeAccessor> m_member{this, FALSE};
    CVirtualRef<CLevelRecordAttributes> m_set;
    std::uint32_t m_index;
};

class CWeightedAttributeSet final : public CLevelRecordAttributes {
public:
    // Keeps the level (which then makes its derived blocks over these
    // names), the names and the loader.
    void Init(CLevelData* level, const CMyUnkPtr<CWeightNameList>& names, CLevelBlockLoader* loader);

    // The derived attributes, then one per weight name.
    std::uint32_t GetAttributeCount() override;
    bool FindAttribute(const char16_t* name, std::uint32_t* i) override;
    // Kind 99 for every attribute.
    bool GetAttributeKind(std::uint32_t i, std::uint32_t* kind) override;
    bool GetAttributeName(std::uint32_t i, std::u16string* name) override;
    // No attribute can be added.
    bool Refresh(SAttributeRefresh&) override { return false; }
    bool Read(std::uint32_t e, std::uint32_t i, float* value, int* isNull) override;

private:
    CMyUnkPtr<CWeightNameList> m_names;
    std::uint32_t m_derived = 6;
};

// The fields of a level's source table as attributes, with the fields that
// attribute definitions add to it.
class CStoredAttributeSet final : public CLevelRecordAttributes {
public:
    // Keeps the level and the loader; the fields the level has now take
    // kind 99 (none).
    void Attach(CLevelData* level, CLevelBlockLoader* loader);
    // Adds a field (its kind and size) to the level's source table and
    // records the attribute's kind; the accessor of the new attribute goes
    // to *accessor when given. False when the level refuses the field, or
    // when the kinds fall out of step with the level's fields.
    bool AddAttribute(const std::u16string& name, int fieldKind, int fieldSize, std::uint32_t kind,
                      CMyUnkPtr<CValueAccessorI>* accessor);

    // The level's fields in order.
    std::uint32_t GetAttributeCount() override;
    bool FindAttribute(const char16_t* name, std::uint32_t* i) override;
    bool GetAttributeKind(std::uint32_t i, std::uint32_t* kind) override;
    bool GetAttributeName(std::uint32_t i, std::u16string* name) override;
    // AddAttribute with the request's name, field kind (first), field size
    // (second), kind and accessor.
    bool Refresh(SAttributeRefresh& request) override;
    // *isNull is cleared first.
    bool Read(std::uint32_t e, std::uint32_t i, float* value, int* isNull) override;

private:
    std::vector<std::uint32_t> m_kinds;
};
