// Small enumerators of the routing reader: a name list sorted by length,
// id arrays with reusable enumerators, and runs of ids grouped by key (a
// selection stream: each run is one key's records).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/model/Selections.h"

// Keys {characters, length} in ascending length and, for equal lengths,
// ascending address. A key of the same address and length is kept once.
class CNameList {
public:
    struct SKey {
        const WCHAR* text;
        std::size_t length;
    };
    void Insert(const WCHAR* text, std::size_t length);
    bool Reset() {
        m_cursor = m_keys.begin();
        return true;
    }
    bool Next(SKey* out);
    bool IsEnd() const { return m_cursor == m_keys.end(); }
    std::size_t Size() const { return m_keys.size(); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CNameList> m_member{this, FALSE};
    std::list<SKey> m_keys;
    std::list<SKey>::iterator m_cursor = m_keys.end();
};

// The ids of an array from the first. Not valid (nothing, at its end)
// until Start.
class CIdArrayEnumerator final : public IRecordIterator {
public:
    // outer: the array that owns the enumerator (its count is held while
    // the enumerator is); embedded: the array's storage, never deleted.
    CIdArrayEnumerator(CMyUnknownI* outer, bool embedded) : m_member(this, outer, embedded ? TRUE : FALSE) {}
    void Start(const std::uint32_t* items, std::size_t count) {
        m_items = items;
        m_count = count;
        m_index = 0;
        m_valid = true;
    }
    bool Reset() override {
        if (!m_valid) return false;
        m_index = 0;
        return true;
    }
    bool Next(std::uint32_t* out) override {
        if (IsEnd()) return false;
        *out = m_items[m_index++];
        return true;
    }
    bool IsEnd() const override { return !m_valid || m_index >= m_count; }
    LONG Holders() const { return m_member.GetCount(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CIdArrayEnumerator> m_member;
    bool m_valid = false;
    std::size_t m_index = 0;
    const std::uint32_t* m_items = nullptr;
    std::size_t m_count = 0;
};

// A key's ids (not owned: they live in the run list or the caller) as a
// selection whose iterators are the array's enumerators.
class CIdArray final : public ISelection {
public:
    CIdArray(CMyUnknownI* outer, bool embedded) : m_member(this, outer, embedded ? TRUE : FALSE) {}
    void Set(std::uint32_t key, const std::uint32_t* items, std::size_t count, std::uint32_t mode);
    // A single id held by the array itself.
    void SetSingle(std::uint32_t key, std::uint32_t id, std::uint32_t mode);
    std::uint32_t GetMode() const { return m_mode; }
    std::size_t GetCount() const { return m_count; }
    // False without items. Reuses the first embedded enumerator that is at
    // its end and held by nobody, else makes a new one.
    bool CreateEnumerator(CMyUnkPtr<IRecordIterator>& out);
    // How many enumerators were made beyond the embedded ones.
    std::size_t ExtraEnumerators() const { return m_extra; }

    void GetKey(std::uint32_t* key) const override { *key = m_key; }
    BOOL IsComplete() const override { return 0; }
    bool GetIterator(CMyUnkPtr<IRecordIterator>& out) override { return CreateEnumerator(out); }
    LONG Holders() const { return m_member.GetCount(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CIdArray> m_member;
    std::uint32_t m_key = 0;
    const std::uint32_t* m_items = nullptr;
    std::size_t m_count = 0;
    std::uint32_t m_mode = 0;
    std::uint32_t m_single = 0;
    std::size_t m_extra = 0;
    CIdArrayEnumerator m_enumerators[3] = {{&m_member, true}, {&m_member, true}, {&m_member, true}};
};

// value -> key and object; false when the value does not resolve.
using CIdLookup = std::function<bool(std::uint32_t value, std::uint32_t* key, std::uint32_t* object)>;

// Runs of ids: without grouping one run per value (key = value); with
// grouping consecutive values of the same key form one run of their
// resolved objects.
class CIdRunList final : public ISelectionStream {
public:
    CIdRunList() = default;
    CIdRunList(CMyUnknownI* outer, bool embedded) : m_member(this, outer, embedded ? TRUE : FALSE) {}
    // False when already built; a value that does not resolve raises the
    // generic exception.
    bool Build(std::size_t count, const CIdLookup& lookup, bool grouping, const std::uint32_t* values);
    std::size_t RunCount() const { return m_runs.size(); }
    std::size_t RunSize(std::size_t i) const { return m_runs[i].count; }

    void First() override { m_index = 0; }
    bool GetNext(CMyUnkPtr<ISelection>& out) override;
    bool IsAtEnd() const override { return !m_built || m_index >= m_runs.size(); }
    // Skips the runs whose key is below key, then as GetNext.
    bool SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    struct SRun {
        std::uint32_t key;
        std::size_t first;  // into m_objects, grouped runs only
        std::size_t count;  // 0: an ungrouped run of its key
    };
    CMyUnkMember<CIdRunList> m_member{this, FALSE};
    bool m_built = false;
    bool m_grouping = false;
    std::size_t m_index = 0;
    std::vector<SRun> m_runs;
    std::vector<std::uint32_t> m_objects;
    CIdArray m_arrays[3] = {{&m_member, true}, {&m_member, true}, {&m_member, true}};
};

// One run list behind the stream operations; empty (at its end) until made.
class CIdRunSource final : public ISelectionStream {
public:
    bool HasRuns() const { return !m_runs.IsEmpty(); }
    void First() override {
        if (HasRuns()) m_runs->First();
    }
    bool GetNext(CMyUnkPtr<ISelection>& out) override { return HasRuns() && m_runs->GetNext(out); }
    bool IsAtEnd() const override { return !HasRuns() || m_runs->IsAtEnd(); }
    bool SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) override { return HasRuns() && m_runs->SeekTo(key, out); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    friend bool CreateIdRunSource(CIdRunSource&, std::size_t, const CIdLookup&, const std::uint32_t*);
    CMyUnkMember<CIdRunSource> m_member{this, FALSE};
    CMyUnkPtr<CIdRunList> m_runs;
    CIdLookup m_lookup;
    std::size_t m_count = 0;
};

// Builds the source's runs with grouping; false when it already has runs
// or the build fails.
bool CreateIdRunSource(CIdRunSource& source, std::size_t count, const CIdLookup& lookup, const std::uint32_t* values);
