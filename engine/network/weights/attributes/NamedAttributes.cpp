/*
 * Answers the provider calls by position in a vector that only grows at its end, so an index stays
 * valid once given. An index at or past the size gets false and leaves the output untouched.
 * Accessors keep a list reference and the index and read the value back through the list on each
 * call.
 */
#include "engine/network/weights/attributes/NamedAttributes.h"

#include <cmath>

#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"

void CNamedAttributeList::Add(const std::u16string& name, std::uint32_t kind, float value, std::uint32_t usage) {
    m_items.push_back({name, kind, value, usage});
}

bool CNamedAttributeList::GetItemValue(std::uint32_t i, float* value) const {
    if (i >= m_items.size()) return false;
    *value = m_items[i].value;
    return true;
}

// A linear search from the front: with duplicate names the earliest added wins, and later ones are
// reached by index alone.
bool CNamedAttributeList::FindAttribute(const char16_t* name, std::uint32_t* i) {
    if (!name) return false;
    for (std::uint32_t k = 0; k < m_items.size(); ++k) {
        if (WideStrCompareNoCase(m_items[k].name.c_str(), name) == 0) {
            *i = k;
            return true;
        }
    }
    return false;
}

bool CNamedAttributeList::GetAttributeKind(std::uint32_t i, std::uint32_t* kind) {
    if (i >= m_items.size()) return false;
    *kind = m_items[i].kind;
    return true;
}

bool CNamedAttributeList::GetAttributeName(std::uint32_t i, std::u16string* name) {
    if (i >= m_items.size()) return false;
    *name = m_items[i].name;
    return true;
}

bool CNamedAttributeList::GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) {
    if (i >= m_items.size()) return false;
    *usage = m_items[i].usage;
    return true;
}

// The sign is dropped here only; a value of -2.5 gives scale 2.5, while GetItemValue still gives
// -2.5.
bool CNamedAttributeList::GetAttributeScale(std::uint32_t i, float* scale) {
    if (i >= m_items.size()) return false;
    *scale = std::fabs(m_items[i].value);
    return true;
}

bool CNamedAttributeList::CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) {
    if (i >= m_items.size()) return false;
    try {
        CreateCounted<CNamedAttributeAccessor>(out, this, i);
    } catch (CException* e) {
        // MFC exceptions caught by pointer must be released with Delete; the caller sees just
        // false.
        e->Delete();
        return false;
    }
    return true;
}
