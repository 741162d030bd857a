// The small objects the lookup-index model hands out: field descriptions,
// conversion maps as pair lists, candidate lists and their enumerators, the
// candidate formatter, and result records with their object-id sets.
//
// All are counted (CMyUnkMember) and handed out as CMyUnkPtr handles. Field
// descriptions point into the model, which outlives them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/geocode/model/AliasMap.h"
#include "engine/geocode/ridsets/RangeSet.h"
#include "engine/geocode/storages/BlockStorages.h"

namespace geocode {

// Token n of a text: after the n-th code 13, before the next (empty past
// the last part).
std::u16string GetToken(const std::u16string& text, std::uint32_t n);
// The same as a view into text.
std::u16string_view TokenOf(std::u16string_view text, std::uint32_t n);

// One field's conversion map: pair j = strings first + 2j, first + 2j + 1
// (key, value) of a string storage shared by all maps of the index.
class CPairListView final {
public:
    CPairListView(std::shared_ptr<CTextStorageI> strings, std::uint32_t first, std::uint32_t last)
        : m_strings(std::move(strings)), m_first(first), m_last(last) {}
    int GetCount() const { return static_cast<int>((static_cast<std::uint64_t>(m_last) - m_first + 1) / 2); }
    // False for i out of range or a failing storage.
    bool GetPair(int i, std::u16string& key, std::u16string& value) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }
    std::uint32_t First() const { return m_first; }
    std::uint32_t Last() const { return m_last; }

private:
    CMyUnkMember<CPairListView> m_member{this, FALSE};
    std::shared_ptr<CTextStorageI> m_strings;
    std::uint32_t m_first, m_last;
};

class CFieldInfo final {
public:
    CFieldInfo(const std::u16string* name, std::uint32_t required, const std::vector<std::u16string>* sources,
               CMyUnkPtr<CAliasListI> aliases, CMyUnkPtr<CPairListView> conversions)
        : m_name(name), m_required(required), m_sources(sources), m_aliases(std::move(aliases)),
          m_conversions(std::move(conversions)) {}
    bool IsRequired() const { return m_required != 0; }
    const char16_t* GetName(std::u16string& out) const {
        out = *m_name;
        return m_name->c_str();
    }
    int GetSourceCount() const { return static_cast<int>(m_sources->size()); }
    bool GetSourceName(int i, std::u16string* out) const;
    bool GetAliasList(CMyUnkPtr<CAliasListI>& out) const;
    bool GetConversionMap(CMyUnkPtr<CPairListView>& out) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CFieldInfo> m_member{this, FALSE};
    const std::u16string* m_name;
    std::uint32_t m_required;
    const std::vector<std::u16string>* m_sources;
    CMyUnkPtr<CAliasListI> m_aliases;
    CMyUnkPtr<CPairListView> m_conversions;
};

class CFieldInfoList final {
public:
    void Add(CMyUnkPtr<CFieldInfo> item) { m_items.push_back(std::move(item)); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool GetItem(int i, CMyUnkPtr<CFieldInfo>* out) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CFieldInfoList> m_member{this, FALSE};
    std::vector<CMyUnkPtr<CFieldInfo>> m_items;
};

// Two columns of equal length: field names and their values.
class CCandidateList final {
public:
    void SetNames(const std::vector<std::u16string>& names);
    void SetValue(int i, const std::u16string& text) { m_values.at(static_cast<std::size_t>(i)) = text; }
    int GetCount() const { return static_cast<int>(m_names.size()); }
    // The first row named name.
    bool GetValue(const std::u16string& name, std::u16string& out) const;
    bool GetPair(int i, std::u16string& name, std::u16string& value) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CCandidateList> m_member{this, FALSE};
    std::vector<std::u16string> m_names;
    std::vector<std::u16string> m_values;
};

// The stored texts a candidate enumerator walks (the filter index's result
// cursor).
class CTextCursorI {
public:
    virtual bool Start() = 0;
    // The next text; false at the end or on a failure (then Failed).
    virtual bool Next(std::u16string& text) = 0;
    virtual bool IsDone() const = 0;
    // A read failed: the texts given so far are not all there are.
    virtual bool Failed() const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    virtual ~CTextCursorI() = default;
};

class CCandidateEnumI {
public:
    virtual bool Start() = 0;
    virtual bool Next(CMyUnkPtr<CCandidateList>& out) = 0;
    virtual bool IsDone() const = 0;
    // Next answered false because a read failed, not at the end.
    virtual bool Failed() const = 0;
    virtual ~CCandidateEnumI() = default;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CCandidateEnum final : public CCandidateEnumI {
public:
    bool Init(CMyUnkPtr<CTextCursorI> cursor, const std::vector<std::u16string>& names, std::uint32_t firstToken);
    bool Start() override { return m_ready && m_cursor->Start(); }
    // Value i of the list = token firstToken + i of the next text; the same
    // list object every time.
    bool Next(CMyUnkPtr<CCandidateList>& out) override;
    bool IsDone() const override { return !m_ready || m_cursor->IsDone(); }
    bool Failed() const override { return m_ready && m_cursor->Failed(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CCandidateEnum> m_member{this, FALSE};
    bool m_ready = false;
    CMyUnkPtr<CTextCursorI> m_cursor;
    CMyUnkPtr<CCandidateList> m_list;
    std::uint32_t m_count = 0;
    std::uint32_t m_firstToken = 0;
    std::u16string m_text;
};

class CEmptyCandidateEnum final : public CCandidateEnumI {
public:
    bool Start() override { return true; }
    bool Next(CMyUnkPtr<CCandidateList>&) override { return false; }
    bool IsDone() const override { return true; }
    bool Failed() const override { return false; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CEmptyCandidateEnum> m_member{this, FALSE};
};

class CCandidateEnumFactory final {
public:
    CCandidateEnumFactory& SetNames(const std::vector<std::u16string>& names, std::uint32_t firstToken) {
        m_names = names;
        m_firstToken = firstToken;
        return *this;
    }
    // An enumerator over cursor, or an empty one for an empty handle.
    bool CreateEnum(const CMyUnkPtr<CTextCursorI>& cursor, CMyUnkPtr<CCandidateEnumI>& out) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CCandidateEnumFactory> m_member{this, FALSE};
    std::vector<std::u16string> m_names;
    std::uint32_t m_firstToken = 0;
};

// Display order of a stored composite text: token 1, a space when both are
// non-empty, token 0; later tokens dropped. skip leaves texts unchanged.
class CCandidateFormatter final {
public:
    explicit CCandidateFormatter(bool skip) : m_skip(skip) {}
    virtual ~CCandidateFormatter() = default;
    void Format(std::u16string& text) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CCandidateFormatter> m_member{this, FALSE};
    bool m_skip;
};

// A found entry's record ids grouped by block, through the OID postings and
// the source table's cracker (both outlive the factory).
class COidSetFactory final {
public:
    COidSetFactory(std::shared_ptr<COidPostings> postings, CMyUnkPtr<CIdCrackerI> cracker)
        : m_postings(std::move(postings)), m_cracker(std::move(cracker)) {}
    // Throws when the row cannot be read or an id does not crack.
    void CreateOidSet(std::uint32_t entry, CMyUnkPtr<CBlockIdBrowser>& out) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<COidSetFactory> m_member{this, FALSE};
    std::shared_ptr<COidPostings> m_postings;
    CMyUnkPtr<CIdCrackerI> m_cracker;
};

class CResultRecord final {
public:
    explicit CResultRecord(CMyUnkPtr<COidSetFactory> resolver) : m_resolver(std::move(resolver)) {}
    virtual ~CResultRecord() = default;
    void Set(const std::u16string& text, std::uint32_t entry);
    const char16_t* GetText(const std::u16string** out) const {
        if (out) *out = &m_text;
        return m_text.c_str();
    }
    // The entry's ids, asked of the resolver once per result.
    bool GetOidSet(CMyUnkPtr<CBlockIdBrowser>& out);
    bool IsValid() const { return m_valid; }
    // The found entry (its posting row).
    std::uint32_t Entry() const { return m_entry; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CResultRecord> m_member{this, FALSE};
    bool m_valid = false;
    std::u16string m_text;
    std::uint32_t m_entry = 0;
    CMyUnkPtr<COidSetFactory> m_resolver;
    CMyUnkPtr<CBlockIdBrowser> m_cached;
};

}  // namespace geocode
