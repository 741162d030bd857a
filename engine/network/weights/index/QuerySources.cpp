/*
 * Answers queries for record numbers with iterators, from two sources: one works on the numbers
 * themselves and needs just the record count, the other asks an index reader for the records of a
 * key. Restricted queries run the plain query first and then intersect it with the caller's base
 * set. The index source also turns field values into keys: values bound by name run through the
 * index's key formula, the resulting keys go to the list query, and its records pass a subset
 * filter if one was kept. Attach or Open must succeed once before a source answers.
 */
#include "engine/network/weights/index/QuerySources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"

// ---- named values ------------------------------------------------------------

std::ptrdiff_t CNamedHandleTable::Find(const WCHAR* name) const {
    // A null name is looked up as the empty name, and Set stores it that way too, so both reach
    // the same entry.
    const std::u16string_view n(name ? name : u"");
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (std::u16string_view(m_entries[i].first.GetString()) == n) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

bool CNamedHandleTable::Get(const WCHAR* name, CFieldValuePtr& out) const {
    const std::ptrdiff_t i = Find(name);
    if (i < 0) return false;
    out = m_entries[static_cast<std::size_t>(i)].second;
    return true;
}

void CNamedHandleTable::Set(const WCHAR* name, const CFieldValuePtr& value) {
    // Going through Find keeps at most one entry per name, which is why the first match in Find is
    // also the sole one.
    const std::ptrdiff_t i = Find(name);
    if (i >= 0) m_entries[static_cast<std::size_t>(i)].second = value;
    else m_entries.emplace_back(CWideString(name ? name : u""), value);
}

// ---- the filter over a record set --------------------------------------------

void CIdFilterIterator::Step() {
    // Reads one record ahead: m_current holds the next record that passes the set, so IsEnd is
    // already right before Next is called.
    std::uint32_t id = 0;
    while (m_input->Next(&id))
        if (m_set->Bits().Test(id)) {
            m_current = id;
            m_done = false;
            return;
        }
    m_done = true;
}

// The constructor does not step and m_done starts true, so the iterator looks finished until Reset
// has run. Step must follow the input's own Reset to load the first passing record.
bool CIdFilterIterator::Reset() {
    if (!m_input->Reset()) {
        m_done = true;
        return false;
    }
    Step();
    return true;
}

bool CIdFilterIterator::Next(std::uint32_t* out) {
    if (m_done) return false;
    *out = m_current;
    // The value has to be handed out before this call, which overwrites m_current.
    Step();
    return true;
}

// Moves forward only and relies on the input ascending. The record found stays pending: with 3, 7
// and 9 passing, Seek(5) after Reset stops at 7, and the following Next returns 7. An id at or
// below the current record moves nothing.
bool CIdFilterIterator::Seek(std::uint32_t id) {
    while (!m_done && m_current < id) Step();
    return !m_done;
}

// ---- shared query forms ------------------------------------------------------

bool CNetworkQuerySource::Within(CMyUnkPtr<IRecordIterator> result, const CMyUnkPtr<IRecordIterator>& base,
                                 CMyUnkPtr<IRecordIterator>& out) {
    // A missing base is a failure, not a query without restriction.
    if (base.IsEmpty()) return false;
    return Guarded(
        [&] {
            // Built in a local pointer first, so out keeps its old value if the creation raises.
            CMyUnkPtr<IRecordIterator> both;
            CreateCounted<CIdSetCombination>(both, CIdSetCombination::Kind::Intersection, std::move(result), base);
            out = both;
            return true;
        },
        [] { return false; });
}

bool CNetworkQuerySource::QueryEqualWithin(std::uint64_t key, const CMyUnkPtr<IRecordIterator>& base,
                                           CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) {
    CMyUnkPtr<IRecordIterator> result;
    return QueryEqual(key, result, error) && Within(std::move(result), base, out);
}

bool CNetworkQuerySource::QueryList(const std::vector<std::uint64_t>& keys, CMyUnkPtr<IRecordIterator>& out,
                                    CIMErrorInfo* error) {
    if (keys.empty()) return false;
    std::vector<std::uint32_t> ids;
    for (std::uint64_t key : keys) {
        CMyUnkPtr<IRecordIterator> one;
        // One key that cannot be asked fails the whole union, and out is left untouched.
        if (!QueryEqual(key, one, error)) return false;
        std::uint32_t id = 0;
        // Reset comes first because an iterator may start out unpositioned, as CIdFilterIterator
        // does.
        for (one->Reset(); one->Next(&id);) ids.push_back(id);
    }
    // Records arrive key by key, so they can be out of order and repeated. If one key gives 2, 9
    // and the next 2, 4, the list 2, 9, 2, 4 becomes 2, 4, 9.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return Guarded(
        [&] {
            CreateCounted<CIdListIterator>(out, std::move(ids));
            return true;
        },
        [] { return false; });
}

bool CNetworkQuerySource::QueryListWithin(const std::vector<std::uint64_t>& keys,
                                          const CMyUnkPtr<IRecordIterator>& base, CMyUnkPtr<IRecordIterator>& out,
                                          CIMErrorInfo* error) {
    CMyUnkPtr<IRecordIterator> result;
    return QueryList(keys, result, error) && Within(std::move(result), base, out);
}

// ---- object ids ----------------------------------------------------------------

bool COidQuerySource::Attach(std::uint32_t recordCount) {
    if (m_attached) return false;
    m_count = recordCount;
    m_attached = true;
    return true;
}

bool COidQuerySource::QueryEqual(std::uint64_t key, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo*) {
    SOidValue v;
    v.kind = SOidValue::Kind::Integer;
    // A key of 0x100000003 therefore asks for record 3. A number at or past the record count gives
    // an empty iterator, not a failure.
    v.integer = static_cast<std::uint32_t>(key);
    return QueryOperator(0, {v}, out);
}

// Turns a strict comparison into an inclusive bound: greater than 7 gives 8, less than 7 gives 6.
// False means that no id can satisfy the value, as with less than 0.
bool COidQuerySource::Bound(int op, const SOidValue& value, std::int64_t* out) {
    if (value.kind == SOidValue::Kind::Null) return false;
    if (value.kind == SOidValue::Kind::Integer) {
        const std::int64_t v = value.integer;
        if (op == 1) {
            if (v >= 0xFFFFFFFFll) return false;
            *out = v + 1;
        } else if (op == 2) {
            if (v <= 0) return false;
            *out = v - 1;
        } else {
            *out = v;
        }
        return true;
    }
    const double d = value.real;
    // A NaN would fail both clamping comparisons below and reach the integer cast, whose result is
    // undefined for it.
    if (!std::isfinite(d)) return false;
    // A whole number must be stepped past to be excluded, while rounding a fraction already
    // excludes it: greater than 7 and greater than 7.5 both start at 8, less than 7.5 ends at 7.
    const bool whole = std::floor(d) == d;
    double b = 0;
    if (op == 1) b = whole ? d + 1 : std::ceil(d);
    else if (op == 2) b = whole ? d - 1 : std::floor(d);
    else b = std::trunc(d);
    if (op == 2 && b < 0) return false;
    // Bounds beyond the id range clamp to it.
    *out = b < -1.0 ? -1 : b > 4294967296.0 ? 4294967296ll : static_cast<std::int64_t>(b);
    return true;
}

bool COidQuerySource::QueryOperator(int op, const std::vector<SOidValue>& values, CMyUnkPtr<IRecordIterator>& out) {
    if (!m_attached || op < 0 || op > 4) return false;
    return Guarded(
        [&] {
            if (op == 0) {
                std::vector<std::uint32_t> ids;
                for (const SOidValue& v : values) {
                    if (v.kind == SOidValue::Kind::Null) continue;
                    // One double refuses the whole list; SelectOid converts its value to an
                    // integer before coming here.
                    if (v.kind != SOidValue::Kind::Integer) return false;
                    // Ids outside the table are dropped without failing: with 10 records, the list
                    // 3, 12, 3 yields just record 3.
                    if (v.integer >= 0 && v.integer < m_count) ids.push_back(static_cast<std::uint32_t>(v.integer));
                }
                std::sort(ids.begin(), ids.end());
                ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
                CreateCounted<CIdListIterator>(out, std::move(ids));
                return true;
            }
            // The values act as alternatives, so the widest bound wins: the smallest for operators
            // 1 and 3, the largest for 2 and 4. Greater than 5 or 9 gives bounds 6 and 10 and
            // keeps 6; with 20 records that is 6 to 19.
            const bool lower = op == 1 || op == 3;
            bool any = false;
            std::int64_t bound = 0;
            for (const SOidValue& v : values) {
                std::int64_t b = 0;
                if (!Bound(op, v, &b)) continue;
                if (!any || (lower ? b < bound : b > bound)) bound = b;
                any = true;
            }
            // Signed 64-bit arithmetic lets an empty table give last = -1 instead of wrapping
            // around.
            std::int64_t first = 0, last = static_cast<std::int64_t>(m_count) - 1;
            // When no value gave a bound the answer is empty, not the whole table.
            if (!any) last = -1;
            else if (lower) first = std::max<std::int64_t>(bound, 0);
            else last = std::min(bound, last);
            // The empty case must be split off before the unsigned casts, since last can be -1
            // here.
            if (first > last) CreateCounted<CIdListIterator>(out, std::vector<std::uint32_t>{});
            else
                CreateCounted<CIdRange>(out, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
            return true;
        },
        [] { return false; });
}

bool COidQuerySource::SelectOid(const SOidValue& value, CMyUnkPtr<IRecordIterator>& out) {
    // A null fails here, whereas operator 0 would skip it and succeed with an empty list.
    if (value.kind == SOidValue::Kind::Null) return false;
    SOidValue v = value;
    if (v.kind == SOidValue::Kind::Double) {
        if (!std::isfinite(v.real)) return false;
        v.kind = SOidValue::Kind::Integer;
        // Clamping comes before the cast because a double outside the integer's range has no
        // defined conversion. Both limits lie outside the possible ids, so operator 0 drops them;
        // 7.9 selects record 7.
        v.integer = static_cast<std::int64_t>(std::trunc(std::clamp(v.real, -1.0, 4294967296.0)));
    }
    return QueryOperator(0, {v}, out);
}

// ---- attribute indexes -------------------------------------------------------

bool CAttributeIndexSource::Open(const WCHAR* path, std::uint32_t defaultWord, std::uint32_t encoderArgument,
                                 const CTableIdentity& table, const INetworkTableFields& fields,
                                 std::size_t cacheCapacity, CMyUnkPtr<CBitSetSelection> subset, CIMErrorInfo* error) {
    if (m_opened) return false;
    return Guarded(
        [&] {
            // The reader stays local until it has opened and shown an encoder, so a failed attempt
            // leaves the source closed and Open can be called again.
            CMyUnkPtr<CNetworkIndexReader> reader;
            CreateCounted<CNetworkIndexReader>(reader);
            const std::uint32_t argument[2] = {4, 0};
            int result = 0;
            if (!reader->Open(path, defaultWord, encoderArgument, table, fields, cacheCapacity, argument, &result,
                              error))
                return false;
            // The input and key methods use the encoder without checking it, so an index lacking
            // one is refused here.
            if (reader->GetEncoder().IsEmpty()) return false;
            m_reader = reader;
            m_flags = reader->Flags();
            // A subset with all bits set would remove nothing, so it is not kept and answers skip
            // the filter.
            if (result == 0 && !subset.IsEmpty() && subset->Bits().Population() != subset->Bits().BitCount())
                m_subset = std::move(subset);
            m_opened = true;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

int CAttributeIndexSource::GetFlag() const { return (m_flags & 1) != 0 ? 1 : 0; }

bool CAttributeIndexSource::Filtered(CMyUnkPtr<IRecordIterator> result, CMyUnkPtr<IRecordIterator>& out) {
    if (m_subset.IsEmpty()) {
        out = std::move(result);
        return true;
    }
    return Guarded(
        [&] {
            CreateCounted<CIdFilterIterator>(out, std::move(result), m_subset);
            return true;
        },
        [] { return false; });
}

bool CAttributeIndexSource::QueryEqual(std::uint64_t key, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) {
    if (!m_opened) return false;
    CMyUnkPtr<CIdListIterator> ids;
    // A single key goes through the reader's list lookup as a list of one.
    if (!m_reader->LookupList({key}, ids, error)) return false;
    CMyUnkPtr<IRecordIterator> result;
    result.AssignFrom(ids);
    return Filtered(std::move(result), out);
}

bool CAttributeIndexSource::QueryList(const std::vector<std::uint64_t>& keys, CMyUnkPtr<IRecordIterator>& out,
                                      CIMErrorInfo* error) {
    if (!m_opened) return false;
    CMyUnkPtr<CIdListIterator> ids;
    // Replaces the base class's query per key with one lookup for the whole list. An empty list is
    // not refused here, and QueryFormulaList deals with that case before calling.
    if (!m_reader->LookupList(keys, ids, error)) return false;
    CMyUnkPtr<IRecordIterator> result;
    result.AssignFrom(ids);
    return Filtered(std::move(result), out);
}

bool CAttributeIndexSource::QueryRange(std::uint64_t low, std::uint64_t high, CMyUnkPtr<IRecordIterator>& out,
                                       CIMErrorInfo* error) {
    if (!m_opened) return false;
    CMyUnkPtr<CIdListIterator> ids;
    // Both limits are handed on unchanged, without the StoredKey conversion that ComputeKeys
    // applies to its keys.
    if (!m_reader->LookupRange(low, high, ids, error)) return false;
    CMyUnkPtr<IRecordIterator> result;
    result.AssignFrom(ids);
    return Filtered(std::move(result), out);
}

LONG CAttributeIndexSource::GetInputCount() const { return m_opened ? m_reader->GetEncoder()->GetParameterCount() : 0; }

bool CAttributeIndexSource::GetInputName(LONG index, CWideString& out) const {
    return m_opened && m_reader->GetEncoder()->GetParameterName(index, out);
}

bool CAttributeIndexSource::ComputeKeys(CNamedHandleTable& values, std::vector<std::uint64_t>& keys) {
    if (!m_opened) return false;
    expr::CKeyFieldWriter& program = *m_reader->GetEncoder();
    // Every input must have a value before anything is bound; names the formula does not use are
    // ignored by this check.
    for (LONG i = 0; i < program.GetParameterCount(); ++i) {
        CWideString name;
        if (!program.GetParameterName(i, name) || values.Find(name.GetString()) < 0) return false;
    }
    if (!program.BindParameters(values) || !program.EvaluateFirst()) return false;
    ULONGLONG key = 0;
    while (program.NextKey64(key)) keys.push_back(m_reader->StoredKey(key));
    return true;
}

bool CAttributeIndexSource::QueryFormula(const CFieldValuePtr& value, std::vector<std::uint64_t>& keys) {
    if (GetInputCount() != 1) return false;
    CWideString name;
    if (!GetInputName(0, name)) return false;
    CNamedHandleTable values;
    values.Set(name.GetString(), value);
    return ComputeKeys(values, keys);
}

bool CAttributeIndexSource::QueryFormulaList(const std::vector<CFieldValuePtr>& values,
                                             CMyUnkPtr<IRecordIterator>& out, int* exact) {
    if (GetInputCount() != 1) return false;
    std::vector<std::uint64_t> keys;
    for (const CFieldValuePtr& v : values)
        if (!QueryFormula(v, keys)) return false;
    // Values that yield no key, or an empty value list, match no records and count as a successful
    // empty answer.
    if (keys.empty()) {
        CreateCounted<CIdListIterator>(out, std::vector<std::uint32_t>{});
    } else if (!QueryList(keys, out, nullptr)) {
        return false;
    }
    // Written on success only; callers that do not need it may pass null.
    if (exact) *exact = GetFlag();
    return true;
}
