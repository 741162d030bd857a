/*
 * Answers filter texts over a table with iterators of record ids, by the cheapest route that fits.
 * A query registered for the filter is tried first, then an index on the field of a plain equality
 * filter, then a scan that tests records one by one. Index answers may be mere candidates, which
 * the scanner re-checks against the filter unless the keys are exact or the caller forbids it; the
 * exact flag tells which was delivered. The evaluator must be attached to a table first, and a
 * scanner prepared before it tests.
 */
#include "engine/network/weights/index/QueryEvaluator.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/weights/index/QuerySources.h"

// ---- the table's fields ------------------------------------------------------

bool CTableFieldsView::FindFieldByGuid(const GUID& id, int* index) const {
    CMyUnkPtr<CTableIdentity> identity;
    return m_table->GetIdentity(identity) && identity->FindLogicalField(id, index);
}

// An index without a field entry gives an empty name, not a failure.
CWideString CTableFieldsView::GetFieldName(int index) const {
    CMyUnkPtr<CFieldEntry> entry;
    return m_table->GetFieldEntry(index, entry) ? entry->Name() : CWideString();
}

bool CTableConditionFields::GetName(LONG index, CWideString& out) {
    CMyUnkPtr<CFieldEntry> entry;
    if (!m_table->GetFieldEntry(static_cast<int>(index), entry)) return false;
    out = entry->Name();
    return true;
}

// A field's id is its index, so only the range needs checking.
bool CTableConditionFields::GetId(LONG index, LONG& out) {
    if (index < 0 || index >= GetCount()) return false;
    out = index;
    return true;
}

bool CTableConditionFields::GetType(LONG index, LONG& out) {
    CMyUnkPtr<CFieldEntry> entry;
    if (!m_table->GetFieldEntry(static_cast<int>(index), entry)) return false;
    switch (entry->Kind()) {
    case kValueKindText: out = 1; break;
    case kValueKindDate: out = 2; break;
    default: out = 0; break;
    }
    return true;
}

// ---- the scan ----------------------------------------------------------------

namespace {

// Offers the filter as class 0 and nothing else, so a match later shows as class 0. It keeps the
// pointer without copying, so the text must outlive it.
class COneCondition final : public expr::CFilterConditionSourceI {
public:
    explicit COneCondition(const WCHAR* text) : m_text(text) {}
    bool GetCondition(LONG filterClass, CWideString& out) override {
        if (filterClass != 0) return false;
        out = m_text;
        return true;
    }

private:
    const WCHAR* m_text;
};

// The used fields' values of one record, read through a block's lookup.
class CLookupRecord final : public expr::CConditionRecordI {
public:
    CRecordValues* values = nullptr;
    CMyUnknownI* owner = nullptr;
    // The position counts the filter's used fields, not the table's: the lookup was created from
    // m_used in the same order. The value is attached with the lookup as its owner, not copied.
    bool GetValue(LONG position, CFieldValuePtr& out) override {
        const CFieldValue& v = values->Read(static_cast<int>(position));
        out.Reset();
        out.Attach(const_cast<CFieldValue*>(&v), owner);
        return true;
    }
};

}  // namespace

// Must succeed before any test. It parses the filter, finds its fields in the table and opens the
// record numbering and the cursor, raising -16 for a filter that cannot be used and -5 when the
// table cannot be read.
void CConditionScanner::Prepare(CRoutingTableBase& table, const WCHAR* filter) {
    m_table = &table;
    m_filter = std::make_unique<expr::CRecordFilter>();
    CMyUnkPtr<expr::CConditionFieldListI> fields;
    CreateCounted<CTableConditionFields>(fields, table);
    COneCondition condition(filter);
    try {
        m_filter->Prepare(fields, condition);
    } catch (const expr::CRecordFilterError& e) {
        ThrowIMException(-16, filter, e.message.GetString());
    }
    if (m_filter->GetClassCount() != 1) ThrowIMException(-16, filter);
    m_used.clear();
    for (LONG i = 0; i < m_filter->GetFieldCount(); ++i) {
        int number = -1;
        // Names are compared without regard to case, and the first field that matches wins. The
        // result lands at the filter's own position i, which GetValue depends on.
        for (int f = 0; f < table.GetDictionaryFieldCount() && number < 0; ++f) {
            CMyUnkPtr<CFieldEntry> entry;
            if (table.GetFieldEntry(f, entry) && entry->Name().CompareNoCase(m_filter->GetFieldName(i).GetString()) == 0)
                number = f;
        }
        if (number < 0) ThrowIMException(-16, filter);
        m_used.push_back(number);
    }
    m_numbers.Reset();
    m_cursor.Reset();
    m_block.Reset();
    m_lookup.Reset();
    // Marks that no block is loaded, so the first test fetches one.
    m_loaded = ~0u;
    if (!table.GetRecordNumbers(m_numbers) || !table.CreateCursor(2, m_cursor)) ThrowIMException(-5);
}

// A record that the numbering cannot locate counts as not matching.
bool CConditionScanner::TestRecord(std::uint32_t record) {
    std::uint32_t block = 0, offset = 0;
    return m_numbers->Locate(record, &block, &offset) && Test(block, offset);
}

bool CConditionScanner::Test(std::uint32_t block, std::uint32_t offset) {
    // The block and its lookup are kept between calls, so tests that stay within one block load it
    // once. Visiting records block by block is therefore much cheaper than jumping about.
    if (block != m_loaded) {
        CIMErrorInfo inner;
        if (!m_cursor->GetBlock(block, m_block, &inner) ||
            !m_block->CreateRecordLookup(m_used.data(), static_cast<int>(m_used.size()), m_lookup, &inner))
            ThrowIMException(inner.Code() != 0 ? inner.Code() : -16, inner.Text1(), inner.Text2());
        m_loaded = block;
    }
    CLookupRecord record;
    CIMErrorInfo inner;
    if (!m_lookup->Find(offset, &record.values, &inner))
        ThrowIMException(inner.Code() != 0 ? inner.Code() : -16, inner.Text1(), inner.Text2());
    record.owner = m_lookup->GetCountedMember();
    // Any start value but 0 would do: only class 0, set by a successful Classify, is a match.
    LONG c = 3;
    return m_filter->Classify(record, c) && c == 0;
}

std::uint32_t CConditionScanner::BlockRecordCount(std::uint32_t block) {
    std::uint32_t count = 0;
    return m_table->GetBlockRecords(&count, block) ? count : 0;
}

bool CConditionScanner::ToRecord(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) const {
    return m_numbers->ToRecord(block, offset, record);
}

// The ids come out ascending and without repeats. When the result is false, out may hold the
// matches found before the failure and must not be used.
bool ScanTable(CRoutingTableBase& table, const WCHAR* filter, IRecordIterator* candidates,
               std::vector<std::uint32_t>& out, CIMErrorInfo* error) {
    out.clear();
    return Guarded(
        [&] {
            CConditionScanner scanner;
            scanner.Prepare(table, filter);
            if (candidates != nullptr) {
                std::uint32_t r = 0;
                for (candidates->Reset(); candidates->Next(&r);)
                    if (scanner.TestRecord(r)) out.push_back(r);
                // Candidates may arrive in any order and more than once; the full scan below needs
                // no sorting, since it counts upwards.
                std::sort(out.begin(), out.end());
                out.erase(std::unique(out.begin(), out.end()), out.end());
            } else {
                for (std::uint32_t r = 0; r < table.GetRecordCount(); ++r)
                    if (scanner.TestRecord(r)) out.push_back(r);
            }
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

// Accepts only a name, an equals sign and a quoted text, with spaces or tabs between them. Road =
// "A1" gives Road and A1; anything after the closing quote, such as a second condition, gives
// false. A null filter is treated as empty and refused. The outputs are written only on success.
bool SplitEqualityFilter(const WCHAR* filter, CWideString& field, CWideString& value) {
    const std::u16string_view t(filter ? filter : u"");
    std::size_t i = 0;
    auto spaces = [&] {
        while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
    };
    spaces();
    const std::size_t nameStart = i;
    while (i < t.size() && (t[i] == u'_' || (t[i] >= u'0' && t[i] <= u'9') || (t[i] >= u'A' && t[i] <= u'Z') ||
                            (t[i] >= u'a' && t[i] <= u'z')))
        ++i;
    if (i == nameStart) return false;
    // Copied because a view has no terminating null, which c_str() below must supply.
    const std::u16string name(t.substr(nameStart, i - nameStart));
    spaces();
    if (i >= t.size() || t[i] != u'=') return false;
    ++i;
    spaces();
    if (i >= t.size() || t[i] != u'"') return false;
    // There is no escape for a quote: the first one after the opening ends the text.
    const std::size_t close = t.find(u'"', i + 1);
    if (close == std::u16string_view::npos) return false;
    const std::u16string text(t.substr(i + 1, close - i - 1));
    i = close + 1;
    spaces();
    if (i != t.size()) return false;
    field = name.c_str();
    value = text.c_str();
    return true;
}

// ---- the evaluator -------------------------------------------------------------

namespace {

// The value of a comparison in the field's kind: a whole number for
// number fields when the text is one, else the text.
CFieldValuePtr FilterValue(CRoutingTableBase& table, const WCHAR* field, const WCHAR* text) {
    CFieldValuePtr value;
    for (int f = 0; f < table.GetDictionaryFieldCount(); ++f) {
        CMyUnkPtr<CFieldEntry> entry;
        if (!table.GetFieldEntry(f, entry) || entry->Name().CompareNoCase(field) != 0) continue;
        if (entry->Kind() != kValueKindInt && entry->Kind() != kValueKindTextInt) break;
        const std::u16string_view t(text);
        std::int64_t n = 0;
        // Ten characters, sign included, hold any positive 32-bit number and keep the sum well
        // within 64 bits. "3000000000" passes here but fails the range test below and stays a
        // text.
        bool digits = !t.empty() && t.size() <= 10;
        for (std::size_t i = t[0] == u'-' ? 1 : 0; digits && i < t.size(); ++i) {
            digits = t[i] >= u'0' && t[i] <= u'9';
            n = n * 10 + (t[i] - u'0');
        }
        // A lone minus passes the loop, having no characters left to test, so it is excluded by
        // name.
        if (!digits || t == u"-") break;
        if (t[0] == u'-') n = -n;
        if (n < INT32_MIN || n > INT32_MAX) break;
        CreateCountedValue<CIntFieldValue>(value)->SetValue(static_cast<LONG>(n));
        return value;
    }
    CreateCountedValue<CStringFieldValue>(value)->SetText(text);
    return value;
}

}  // namespace

// Works once: a second call or an empty table pointer changes nothing and gives false.
bool CQueryEvaluator::Attach(const CMyUnkPtr<CRoutingTableBase>& table) {
    if (m_attached || table.IsEmpty()) return false;
    m_table = table;
    m_attached = true;
    return true;
}

// Uses m_table without checking, so callers must test m_attached first.
bool CQueryEvaluator::Scan(const WCHAR* filter, IRecordIterator* candidates, CMyUnkPtr<IRecordIterator>& out,
                           CIMErrorInfo* error) {
    std::vector<std::uint32_t> ids;
    if (!ScanTable(*m_table, filter, candidates, ids, error)) return false;
    CreateCounted<CIdListIterator>(out, std::move(ids));
    return true;
}

// The encoder's parameter is taken as the field's number, whose name is compared without regard to
// case. Readers without an encoder or parameter are passed over, and the first match wins.
bool CQueryEvaluator::FindFieldIndex(const WCHAR* field, CMyUnkPtr<CNetworkIndexReader>& out) {
    CMyUnkPtr<CAttributeIndexCatalog> catalog;
    if (!m_table->GetIndexCatalog(catalog)) return false;
    CTableFieldsView fields(*m_table);
    for (std::size_t i = 0; i < catalog->GetCount(); ++i) {
        CMyUnkPtr<CNetworkIndexReader> reader;
        ULONG param = 0;
        if (!catalog->GetIndexReader(i, reader) || reader->GetEncoder().IsEmpty() ||
            !reader->GetEncoder()->GetParam(param))
            continue;
        if (fields.GetFieldName(static_cast<int>(param)).CompareNoCase(field) == 0) {
            out = reader;
            return true;
        }
    }
    return false;
}

// Runs the index's own key program on the value and looks up the keys it yields. False means that
// the index cannot answer, not that no record matches; exact is set only on success.
bool CQueryEvaluator::IndexCandidates(const WCHAR* field, const CFieldValuePtr& value, CMyUnkPtr<IRecordIterator>& out,
                                      bool* exact, CIMErrorInfo* error) {
    CMyUnkPtr<CNetworkIndexReader> reader;
    if (!FindFieldIndex(field, reader)) return false;
    expr::CKeyFieldWriter& program = *reader->GetEncoder();
    CNamedHandleTable input;
    CWideString name;
    // The single value can fill only one parameter, so programs with more are refused. It is bound
    // under whatever name the program gives that parameter.
    if (program.GetParameterCount() != 1 || !program.GetParameterName(0, name)) return false;
    input.Set(name.GetString(), value);
    if (!program.BindParameters(input) || !program.EvaluateFirst()) return false;
    std::vector<std::uint64_t> keys;
    ULONGLONG key = 0;
    while (program.NextKey64(key)) keys.push_back(reader->StoredKey(key));
    // A value without a key is not in the index: the index cannot answer.
    if (keys.empty()) return false;
    CMyUnkPtr<CIdListIterator> ids;
    if (!reader->LookupList(keys, ids, error)) return false;
    out.AssignFrom(ids);
    // Keys that are the values themselves over record ids need no check.
    CWideString text;
    // Both conditions are needed: a program that does more than pass its input on may give
    // different values the same key, so its ids are only candidates.
    program.GetText(text);
    *exact = (reader->Flags() & 1) != 0 && text == u"\"$Input\"";
    return true;
}

bool CQueryEvaluator::Evaluate(const WCHAR* filter, bool allowScan, CMyUnkPtr<IRecordIterator>& out, bool* exact,
                               CIMErrorInfo* error) {
    if (!m_attached) return false;
    bool ok = Guarded(
        [&] {
            // A query registered for the filter: its index lists the records
            // for which the formula holds under its keys other than 0.
            CMyUnkPtr<CQueryCache> cache;
            CMyUnkPtr<IRegisteredQuery> registered;
            if (m_table->CreateQueryCache(cache) && cache->FindSelection(filter, registered)) {
                // Only this reader type offers the range lookup; for another type, or when the
                // lookup fails, the routes below are tried.
                auto* reader = dynamic_cast<CNetworkIndexReader*>(registered.Object());
                CMyUnkPtr<CIdListIterator> ids;
                if (reader != nullptr && reader->LookupRange(1, ~0ull, ids, error)) {
                    // With record ids the answer is exact as it stands. Without them, allowScan
                    // decides: a full scan gives an exact answer, else the ids are handed out with
                    // exact false.
                    const bool records = (reader->Flags() & 1) != 0;
                    if (!records && allowScan) {
                        if (!Scan(filter, nullptr, out, error)) return false;
                        m_route = Route::Scanned;
                    } else {
                        out.AssignFrom(ids);
                        m_route = Route::Registered;
                    }
                    *exact = records || allowScan;
                    return true;
                }
            }
            CWideString field, text;
            // Nulls are not indexed but compare equal to an empty text: the
            // index answers only non-empty values.
            if (SplitEqualityFilter(filter, field, text) && !text.IsEmpty()) {
                CFieldValuePtr value = FilterValue(*m_table, field.GetString(), text.GetString());
                CMyUnkPtr<IRecordIterator> candidates;
                bool keysExact = false;
                if (IndexCandidates(field.GetString(), value, candidates, &keysExact, error)) {
                    // Stays set when the candidates are re-checked below, since the index still
                    // narrowed the search.
                    m_route = Route::Indexed;
                    if (keysExact || !allowScan) {
                        out = candidates;
                        *exact = keysExact;
                        return true;
                    }
                    *exact = true;
                    // Only the candidates are tested against the filter, not the whole table.
                    return Scan(filter, candidates.Object(), out, error);
                }
            }
            // This last route reads every record, whichever value allowScan has.
            if (!Scan(filter, nullptr, out, error)) return false;
            m_route = Route::Scanned;
            *exact = true;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
    return ok;
}

bool CQueryEvaluator::EvaluateOrAll(const WCHAR* filter, bool allowScan, const CMyUnkPtr<IRecordIterator>& restriction,
                                    CMyUnkPtr<IRecordIterator>& out, bool* exact, CIMErrorInfo* error) {
    if (!m_attached || restriction.IsEmpty()) return false;
    return Guarded(
        [&] {
            CMyUnkPtr<IRecordIterator> answer;
            bool answerExact = false;
            // The error is dropped on purpose of the fallback: when no answer comes, all records
            // stand in as inexact candidates.
            if (!Evaluate(filter, false, answer, &answerExact, nullptr)) {
                answerExact = false;
                CreateCounted<CIdRange>(answer, 0u, m_table->GetRecordCount() - 1);
                // With no records, count - 1 above wraps round to a huge last id, so the range is
                // replaced by an empty list.
                if (m_table->GetRecordCount() == 0) CreateCounted<CIdListIterator>(answer, std::vector<std::uint32_t>{});
            }
            CMyUnkPtr<IRecordIterator> both;
            CreateCounted<CIdSetCombination>(both, CIdSetCombination::Kind::Intersection, answer, restriction);
            // The scan runs after the intersection, so records outside the restriction are never
            // tested.
            if (!answerExact && allowScan) {
                if (!Scan(filter, both.Object(), out, error)) return false;
                *exact = true;
                return true;
            }
            out = both;
            *exact = answerExact;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

// An empty restriction means none is applied.
bool CQueryEvaluator::EvaluateIndexed(const WCHAR* field, const CFieldValuePtr& value, bool allowScan,
                                      CMyUnkPtr<IRecordIterator>& out, bool* exact, CIMErrorInfo* error) {
    return EvaluateIndexedWithin(field, value, allowScan, CMyUnkPtr<IRecordIterator>(), out, exact, error);
}

// Unlike Evaluate, this does not fall back to a full scan when the index cannot answer, and it
// leaves m_route as it was.
bool CQueryEvaluator::EvaluateIndexedWithin(const WCHAR* field, const CFieldValuePtr& value, bool allowScan,
                                            const CMyUnkPtr<IRecordIterator>& restriction,
                                            CMyUnkPtr<IRecordIterator>& out, bool* exact, CIMErrorInfo* error) {
    if (!m_attached) return false;
    return Guarded(
        [&] {
            CMyUnkPtr<IRecordIterator> candidates;
            bool keysExact = false;
            if (!IndexCandidates(field, value, candidates, &keysExact, error)) return false;
            // Narrowing comes before the check, so the scan below tests fewer records.
            if (!restriction.IsEmpty()) {
                CMyUnkPtr<IRecordIterator> both;
                CreateCounted<CIdSetCombination>(both, CIdSetCombination::Kind::Intersection, candidates, restriction);
                candidates = both;
            }
            if (keysExact || !allowScan) {
                out = candidates;
                *exact = keysExact;
                return true;
            }
            // The field compared with the value's text, on the candidates.
            std::u16string text;
            // Builds the text to compare with: a text value as it is, a number by its digits. A
            // null or a value of another type leaves it empty.
            LPCWSTR t = nullptr;
            if (auto* s = dynamic_cast<CTextFieldValue*>(value.Object()); s != nullptr && s->GetText(t) && t)
                text = t;
            else if (auto* n = dynamic_cast<CIntFieldValue*>(value.Object()); n != nullptr && !n->IsNull())
                for (char c : std::to_string(n->GetValue())) text += static_cast<char16_t>(c);
            // The filter form has no way to write a quote inside a text, so such a value is
            // refused without a reported error.
            if (text.find(u'"') != std::u16string::npos) return false;
            // For a field Lanes and the number 4 this gives Lanes = "4".
            const std::u16string f = std::u16string(field) + u" = \"" + text + u"\"";
            *exact = true;
            return Scan(f.c_str(), candidates.Object(), out, error);
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}
