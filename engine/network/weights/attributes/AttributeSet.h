// Edge and turn attributes of a level by number or by name: the value
// accessor, the attribute provider and attribute set interfaces, and the
// set that joins several providers into one numbering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/weights/levels/BlockCache.h"

// Reads one attribute per element (a record number for edge attributes, a
// turn number for turn attributes). Both reads answer false when the value
// cannot be read; GetValue also answers false for a null value.
class CValueAccessorI {
public:
    virtual ~CValueAccessorI() = default;
    // *isNull is 1 for a null value (*value then as the source leaves it).
    virtual bool GetValueEx(std::uint32_t element, float* value, int* isNull) = 0;
    virtual bool GetValue(std::uint32_t element, float* value) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// The value of an element at a time (a date value: days from 1899-12-30,
// the fraction the time of day, in universal time): time-domain conditions
// and the evaluators over them. True with *isNull 1 when the element has
// no value at that time; false when reading fails.
class CTimedValueI {
public:
    virtual ~CTimedValueI() = default;
    virtual bool Evaluate(std::uint32_t element, const double* time, float* value, int* isNull) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// Reads one attribute per turn from edge a onto edge b.
class CTurnValueAccessorI {
public:
    virtual ~CTurnValueAccessorI() = default;
    virtual bool GetTurnValueEx(std::uint32_t a, std::uint32_t b, float* value, int* isNull) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// The level reader's catalogue of a level's attributes, in order, as the
// formulas of a level read them.
class CAttributeCatalogI {
public:
    virtual std::uint32_t GetCount() = 0;
    virtual bool GetName(std::uint32_t i, std::u16string* name) = 0;
    // The edge accessor (never empty on success) and the turn accessor
    // (empty when the attribute has none) of the attribute of that name.
    virtual bool GetAccessors(const std::u16string& name, CMyUnkPtr<CValueAccessorI>& edge,
                              CMyUnkPtr<CTurnValueAccessorI>& turn) = 0;

protected:
    ~CAttributeCatalogI() = default;
};

// What a principal provider's Refresh receives: the catalogue the new
// attribute is defined in, its name, kind (0-3; 2 a formula) and value text
// (a formula's text), the kind and size of the stored field it takes, and
// an out accessor.
struct SAttributeRefresh {
    CAttributeCatalogI* definer = nullptr;
    std::u16string name;
    std::int32_t kind = 0;
    std::u16string text;
    std::int32_t first = 0;
    std::int32_t second = 0;
    CMyUnkPtr<CValueAccessorI>* accessor = nullptr;
};

// A numbered list of attributes (i local to the provider). Every indexed
// query answers false, its out value untouched, for an index not below the
// count.
class CAttributeProviderI : public virtual CVirtualRefCount {
public:
    virtual std::uint32_t GetAttributeCount() = 0;
    // Names compare ignoring case.
    virtual bool FindAttribute(const char16_t* name, std::uint32_t* i) = 0;
    virtual bool GetAttributeKind(std::uint32_t i, std::uint32_t* kind) = 0;
    virtual bool GetAttributeName(std::uint32_t i, std::u16string* name) = 0;
    // For weights, the attribute flag of the weights file.
    virtual bool GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) = 0;
    // The factor from the stored value to the attribute's value.
    virtual bool GetAttributeScale(std::uint32_t i, float* scale) = 0;
    // An accessor reading the attribute per edge (per turn); false when the
    // provider has none for i.
    virtual bool CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) = 0;
    virtual bool CreateTurnAccessor(std::uint32_t i, CMyUnkPtr<CTurnValueAccessorI>& out) = 0;
    // Prepares the provider for element e; true when it can answer for e.
    virtual bool SelectElement(std::uint32_t e) = 0;
    // SelectElement(e), and on success the elements [*first, *first +
    // *count), e among them, that SelectElement then answers true for
    // without work until ReleaseElement or Refresh. The default: e alone;
    // a provider that selects every element gives them all.
    virtual bool SelectRange(std::uint32_t e, std::uint32_t* first, std::uint32_t* count) {
        if (!SelectElement(e)) return false;
        *first = e;
        *count = 1;
        return true;
    }
    // Drops what SelectElement or the reads kept.
    virtual void ReleaseElement() = 0;
};

// A provider that can take new attributes.
class CAttributeSetI : public CAttributeProviderI {
public:
    virtual bool Refresh(SAttributeRefresh& request) = 0;
};

// Providers in order, their attributes numbered one after the other.
class CAttributeSet final : public CAttributeSetI {
public:
    // Appends the provider (one reference) with its count as it is now.
    void Add(CAttributeProviderI* provider);
    // The provider that receives Refresh (one reference); it is not added
    // to the list by this.
    void SetPrincipal(CAttributeSetI* provider);
    std::uint32_t GetProviderCount() const { return static_cast<std::uint32_t>(m_providers.size()); }

    // The sum of the providers' counts as last read.
    std::uint32_t GetAttributeCount() override;
    // The first provider that knows the name gives its number plus the
    // counts before it.
    bool FindAttribute(const char16_t* name, std::uint32_t* n) override;
    bool GetAttributeKind(std::uint32_t n, std::uint32_t* kind) override;
    bool GetAttributeName(std::uint32_t n, std::u16string* name) override;
    bool GetAttributeUsage(std::uint32_t n, std::uint32_t* usage) override;
    bool GetAttributeScale(std::uint32_t n, float* scale) override;
    bool CreateAccessor(std::uint32_t n, CMyUnkPtr<CValueAccessorI>& out) override;
    bool CreateTurnAccessor(std::uint32_t n, CMyUnkPtr<CTurnValueAccessorI>& out) override;
    // Every provider in order, stopping at the first that answers false;
    // the elements every provider answered for with e, and those of the
    // selections before, are then answered without asking them again,
    // until ReleaseElement or Refresh.
    // An element of the bit set is answered without touching the memo;
    // the memo then answers for ranges too wide or too far up for the set.
    bool SelectElement(std::uint32_t e) override {
        if (IsKnown(e) || e - m_selectedFirst < m_selectedCount) return true;
        std::uint32_t first = 0, count = 0;
        return SelectFromProviders(e, &first, &count);
    }
    bool SelectRange(std::uint32_t e, std::uint32_t* first, std::uint32_t* count) override;
    void ReleaseElement() override;
    // Forwarded to the principal provider (false without one or when it
    // fails); then every provider's count is read again.
    bool Refresh(SAttributeRefresh& request) override;

private:
    struct Entry {
        CVirtualRef<CAttributeProviderI> provider;
        std::uint32_t count = 0;
    };
    // The provider whose range holds n and n made local; none past the
    // last range.
    CAttributeProviderI* Locate(std::uint32_t& n) const;
    // SelectRange of an element no selection answered for: every provider
    // asked. Kept out of line, so that the answers from the memo and the
    // bit set save no registers.
    [[gnu::noinline]] bool SelectFromProviders(std::uint32_t e, std::uint32_t* first, std::uint32_t* count);

    // Ranges up to this many elements, below kKnownEnd, go into the bit set.
    static constexpr std::uint32_t kKnownRange = 1u << 16;
    static constexpr std::uint32_t kKnownEnd = 1u << 26;
    bool IsKnown(std::uint32_t e) const {
        return (e >> 6) < m_knownWords && ((m_known[e >> 6] >> (e & 63)) & 1) != 0;
    }
    // Forgets every selection.
    void Forget() {
        m_selectedCount = 0;
        m_known.clear();
        m_knownWords = 0;
    }

    std::vector<Entry> m_providers;
    CVirtualRef<CAttributeSetI> m_principal;
    // The elements the last selection answered for.
    std::uint32_t m_selectedFirst = 0, m_selectedCount = 0;
    // A bit per element the selections so far answered for.
    std::vector<std::uint64_t> m_known;
    std::uint32_t m_knownWords = 0;  // m_known's size, read by every selection
};
