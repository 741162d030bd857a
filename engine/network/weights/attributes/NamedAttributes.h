// A provider of fixed attributes: named items whose value is the same for
// every element (the turn attribute "TurnRestriction").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/weights/attributes/AttributeSet.h"

class CNamedAttributeList final : public CAttributeProviderI {
public:
    void Add(const std::u16string& name, std::uint32_t kind, float value, std::uint32_t usage);
    // The value of item i; false beyond the count.
    bool GetItemValue(std::uint32_t i, float* value) const;

    std::uint32_t GetAttributeCount() override { return static_cast<std::uint32_t>(m_items.size()); }
    // The first item of the name (case ignored).
    bool FindAttribute(const char16_t* name, std::uint32_t* i) override;
    bool GetAttributeKind(std::uint32_t i, std::uint32_t* kind) override;
    bool GetAttributeName(std::uint32_t i, std::u16string* name) override;
    bool GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) override;
    // The item's value made non-negative.
    bool GetAttributeScale(std::uint32_t i, float* scale) override;
    bool CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) override;
    bool CreateTurnAccessor(std::uint32_t, CMyUnkPtr<CTurnValueAccessorI>&) override { return false; }
    bool SelectElement(std::uint32_t) override { return true; }
    bool SelectRange(std::uint32_t, std::uint32_t* first, std::uint32_t* count) override {
        *first = 0;
        *count = 0xFFFFFFFFu;
        return true;
    }
    void ReleaseElement() override {}

private:
    struct Item {
        std::u16string name;
        std::uint32_t kind;
        float value;
        std::uint32_t usage;
    };
    std::vector<Item> m_items;
};

// Item i of a list (held with one reference): its value for every element,
// never null.
class CNamedAttributeAccessor final : public CValueAccessorI {
public:
    CNamedAttributeAccessor(CNamedAttributeList* owner, std::uint32_t item) : m_owner(owner), m_item(item) {}
    bool GetValueEx(std::uint32_t, float* value, int* isNull) override {
        if (!m_owner->GetItemValue(m_item, value)) return false;
        *isNull = 0;
        return true;
    }
    bool GetValue(std::uint32_t, float* value) override { return m_owner->GetItemValue(m_item, value); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CNamedAttributeAccessor> m_member{this, FALSE};
    CVirtualRef<CNamedAttributeList> m_owner;
    std::uint32_t m_item;
};
