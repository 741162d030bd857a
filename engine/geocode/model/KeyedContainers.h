// Keyed containers of the lookup-index model, each an ordered tree
// (containers/SortedTree.h) under its own order, and the holder of a single
// owned object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/geocode/collation/CharMap.h"
#include "engine/geocode/containers/SortedTree.h"
#include "engine/geocode/model/AliasMap.h"

namespace geocode {

// Section GUID (its 16 bytes as stored) -> byte position, in byte order.
using CGuidPositionMap = CSortedTree<CGuidBytes, std::uint32_t, CGuidBytesOrder>;

// Symbols (characters: a supplementary one as its code point), ascending.
using CCharSet = CSortedSet<char32_t, CCodePointOrder>;

// One field of the fields section as the model keeps it.
struct LookupFieldDesc {
    std::uint32_t reserved = 0;
    std::uint32_t required = 0;
    std::uint32_t number = 0;  // position in the fields section
    CMyUnkPtr<CAliasMap> aliasMap;
    std::vector<std::u16string> sources;
};

struct CFieldNameOrder {
    int operator()(const std::u16string& a, const std::u16string& b) const { return CompareCodeUnits(a.c_str(), b.c_str()); }
};
using CLookupFieldMap = CSortedTree<std::u16string, LookupFieldDesc, CFieldNameOrder>;

struct LookupIndexEntry {
    std::uint32_t featurePosition = 0;
    std::uint32_t postingPosition = 0;
    std::uint32_t filterBase = 0;
    std::uint32_t filterNumber = 0;
    std::vector<std::uint32_t> tokenIdStorages;  // one per key field
};
// Field-number list -> entry, in the byte order of the lists.
using CLookupIndexMap = CSortedTree<std::vector<std::uint32_t>, LookupIndexEntry, CIntArrayBytesOrder>;

// {owns, pointer} holder of one object. Assignment from h: itself, nothing;
// the same pointer, owned when either owned it; otherwise the old pointer
// is deleted when owned and h's pointer and flag taken. h keeps its pointer
// but no longer owns it.
template <class T>
class COwnedObject {
public:
    COwnedObject() noexcept = default;
    COwnedObject(T* p, bool owns) noexcept : m_owns(owns), m_pointer(p) {}
    COwnedObject(const COwnedObject&) = delete;
    ~COwnedObject() {
        if (m_owns) delete m_pointer;
    }
    COwnedObject& operator=(COwnedObject& h) noexcept {
        if (this == &h) return *this;
        if (m_pointer == h.m_pointer) {
            m_owns = m_owns || h.m_owns;
        } else {
            T* old = m_owns ? m_pointer : nullptr;
            m_pointer = h.m_pointer;
            m_owns = h.m_owns;
            delete old;
        }
        h.m_owns = false;
        return *this;
    }
    T* Get() const noexcept { return m_pointer; }
    T* operator->() const noexcept { return m_pointer; }
    bool Owns() const noexcept { return m_owns; }

private:
    bool m_owns = false;
    T* m_pointer = nullptr;
};

}  // namespace geocode
