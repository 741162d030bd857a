/*
 * Keeps a sorted name list and serves ids grouped by key as selections. Build turns values into
 * runs, GetNext lends a run out through a CIdArray, and that array lends its ids out through
 * enumerators. Arrays and enumerators come from three embedded slots first, with a new counted
 * object when no slot is free. Grouped arrays point into m_objects, so the runs must stay
 * unchanged while selections are in use.
 */
#include "engine/network/weights/index/IdRuns.h"

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

void CNameList::Insert(const WCHAR* text, std::size_t length) {
    auto it = m_keys.begin();
    // std::less orders pointers into different arrays consistently, which a plain < does not
    // guarantee.
    while (it != m_keys.end() && (it->length < length || (it->length == length && std::less<>()(it->text, text))))
        ++it;
    if (it != m_keys.end() && it->length == length && it->text == text) return;
    m_keys.insert(it, SKey{text, length});
}

bool CNameList::Next(SKey* out) {
    if (IsEnd()) return false;
    *out = *m_cursor++;
    return true;
}

void CIdArray::Set(std::uint32_t key, const std::uint32_t* items, std::size_t count, std::uint32_t mode) {
    m_key = key;
    m_items = items;
    m_count = count;
    m_mode = mode;
}

void CIdArray::SetSingle(std::uint32_t key, std::uint32_t id, std::uint32_t mode) {
    m_single = id;
    Set(key, &m_single, 1, mode);
}

bool CIdArray::CreateEnumerator(CMyUnkPtr<IRecordIterator>& out) {
    if (m_count == 0) return false;
    for (CIdArrayEnumerator& e : m_enumerators)
        if (e.IsEnd() && e.Holders() == 0) {
            e.Start(m_items, m_count);
            out.Reset();
            out.Attach(&e, e.GetCountedMember());
            return true;
        }
    // A fresh one holds the array while it lives.
    CIdArrayEnumerator* e = CreateCounted<CIdArrayEnumerator>(out, &m_member, false);
    e->Start(m_items, m_count);
    ++m_extra;
    return true;
}

bool CIdRunList::Build(std::size_t count, const CIdLookup& lookup, bool grouping, const std::uint32_t* values) {
    if (m_built) return false;
    m_runs.clear();
    m_objects.clear();
    m_runs.reserve(grouping ? 0 : count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!grouping) {
            m_runs.push_back({values[i], 0, 0});
            continue;
        }
        std::uint32_t key = 0, object = 0;
        if (!lookup || !lookup(values[i], &key, &object)) AfxThrowPlainException();
        // Only neighbours merge: keys 7, 7, 9, 7 give the runs {7, 0, 2}, {9, 2, 1} and {7, 3, 1}.
        // A run stores an index into m_objects, not a pointer, because the vector may move as it
        // grows.
        if (m_runs.empty() || m_runs.back().key != key) m_runs.push_back({key, m_objects.size(), 0});
        m_objects.push_back(object);
        ++m_runs.back().count;
    }
    m_grouping = grouping;
    m_index = 0;
    m_built = true;
    return true;
}

bool CIdRunList::GetNext(CMyUnkPtr<ISelection>& out) {
    if (IsAtEnd()) return false;
    const SRun& run = m_runs[m_index];
    CIdArray* array = nullptr;
    for (CIdArray& a : m_arrays)
        if (a.Holders() == 0) {
            array = &a;
            out.Reset();
            out.Attach(array, array->GetCountedMember());
            break;
        }
    if (array == nullptr) array = CreateCounted<CIdArray>(out, &m_member, false);
    if (m_grouping) array->Set(run.key, m_objects.data() + run.first, run.count, 1);
    else array->SetSingle(run.key, run.key, 0);
    ++m_index;
    return true;
}

// Moves only forward and relies on ascending keys: from the start of keys 2, 5, 9 a seek to 6
// returns the run of 9, and a seek to 10 returns false at the end.
bool CIdRunList::SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) {
    while (!IsAtEnd() && m_runs[m_index].key < key) ++m_index;
    return GetNext(out);
}

bool CreateIdRunSource(CIdRunSource& source, std::size_t count, const CIdLookup& lookup, const std::uint32_t* values) {
    if (source.HasRuns()) return false;
    return Guarded(
        [&] {
            CMyUnkPtr<CIdRunList> runs;
            CreateCounted<CIdRunList>(runs);
            runs->Build(count, lookup, true, values);
            // Stored only after Build has returned, so a value that does not resolve leaves the
            // source without runs.
            source.m_runs = runs;
            source.m_lookup = lookup;
            source.m_count = count;
            return true;
        },
        [](CException*) { return false; });
}
