// The derived edge attributes of a level ("FromX" .. "Time2", then the
// level's weight names), read from its derived-attribute blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The fields of a level's source table as attributes, with the fields that
// attribute definitions add to it.
class CStoredAttributeSet final : public CAttributeSetI {
public:
    // Keeps the level and the loader. The fields the level has now take
    // kind 99 (none); a level without a source table has nothing to load
    // ahead: SelectElement then only answers true.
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
    // Usage 0 and scale 0.
    bool GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) override;
    bool GetAttributeScale(std::uint32_t i, float* scale) override;
    bool CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) override;
    bool CreateTurnAccessor(std::uint32_t, CMyUnkPtr<CTurnValueAccessorI>&) override { return false; }
    bool SelectElement(std::uint32_t e) override;
    void ReleaseElement() override {}
    // AddAttribute with the request's name, field kind (first), field size
    // (second), kind and accessor.
    bool Refresh(SAttributeRefresh& request) override;

    // Field i of record e; *isNull is cleared first.
    bool Read(std::uint32_t e, std::uint32_t i, float* value, int* isNull);

private:
    bool Split(std::uint32_t e, std::uint32_t* block, std::uint32_t* position);

    CVirtualRef<CLevelData> m_level;
    CVirtualRef<CLevelBlockLoader> m_loader;
    std::int64_t m_memoElement = -1;
    std::uint32_t m_memoBlock = 0, m_memoPosition = 0;
    bool m_noSelect = true;
    std::vector<std::uint32_t> m_kinds;
};

class CStoredAttributeAccessor final : public CValueAccessorI {
public:
    CStoredAttributeAccessor(CStoredAttributeSet* set, std::uint32_t i) : m_set(set), m_index(i) {}
    bool GetValueEx(std::uint32_t element, float* value, int* isNull) override {
        return m_set->Read(element, m_index, value, isNull);
    }
    bool GetValue(std::uint32_t element, float* value) override {
        int isNull = 0;
        return m_set->Read(element, m_index, value, &isNull) && !isNull;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CStoredAttributeAccessor> m_member{this, FALSE};
    CVirtualRef<CStoredAttributeSet> m_set;
    std::uint32_t m_index;
};
