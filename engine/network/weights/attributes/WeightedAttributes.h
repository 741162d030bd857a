// The derived edge attributes of a level ("FromX" .. "Time2", then the
// level's weight names), read from its derived-attribute blocks.
#pragma once

#include <cstdint>
#include <string>

#include "engine/network/weights/attributes/AttributeSet.h"
#include "engine/network/weights/levels/LevelData.h"

// Names of the derived attributes in index order.
inline constexpr const char16_t* kDerivedAttributeNames[] = {u"FromX",       u"FromY",     u"ToX",  u"ToY",
                                                             u"FromAzimuth", u"ToAzimuth", u"Time", u"Time2"};

class CWeightedAttributeSet final : public CAttributeSetI {
public:
    // Keeps the level (which then makes its derived blocks over these
    // names), the names and the loader. A level without a source table has
    // nothing to load ahead: SelectElement then only answers true.
    void Init(CLevelData* level, const CMyUnkPtr<CWeightNameList>& names, CLevelBlockLoader* loader);

    // The derived attributes, then one per weight name.
    std::uint32_t GetAttributeCount() override;
    bool FindAttribute(const char16_t* name, std::uint32_t* i) override;
    // Kind 99 for every attribute; usage 0 and scale 0.
    bool GetAttributeKind(std::uint32_t i, std::uint32_t* kind) override;
    bool GetAttributeName(std::uint32_t i, std::u16string* name) override;
    bool GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) override;
    bool GetAttributeScale(std::uint32_t i, float* scale) override;
    bool CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) override;
    bool CreateTurnAccessor(std::uint32_t, CMyUnkPtr<CTurnValueAccessorI>&) override { return false; }
    // Loads the element's block ahead; false when it cannot be loaded.
    bool SelectElement(std::uint32_t e) override;
    void ReleaseElement() override {}
    // No attribute can be added.
    bool Refresh(SAttributeRefresh&) override { return false; }

    // Attribute i of record e; false when it cannot be read.
    bool Read(std::uint32_t e, std::uint32_t i, float* value, int* isNull);
    // Record splits done (the memo's misses).
    std::uint32_t GetSplitCount() const { return m_splits; }

private:
    bool Split(std::uint32_t e, std::uint32_t* block, std::uint32_t* position);

    CVirtualRef<CLevelData> m_level;
    CMyUnkPtr<CWeightNameList> m_names;
    CVirtualRef<CLevelBlockLoader> m_loader;
    std::uint32_t m_derived = 6;
    std::int64_t m_memoElement = -1;
    std::uint32_t m_memoBlock = 0, m_memoPosition = 0;
    std::uint32_t m_splits = 0;
    bool m_noSelect = true;
};

// One derived attribute per edge.
class CWeightedAttributeAccessor final : public CValueAccessorI {
public:
    CWeightedAttributeAccessor(CWeightedAttributeSet* set, std::uint32_t i) : m_set(set), m_index(i) {}
    bool GetValueEx(std::uint32_t element, float* value, int* isNull) override;
    bool GetValue(std::uint32_t element, float* value) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CWeightedAttributeAccessor> m_member{this, FALSE};
    CVirtualRef<CWeightedAttributeSet> m_set;
    std::uint32_t m_index;
};
