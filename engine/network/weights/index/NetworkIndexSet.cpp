/*
 * Finds the records of field values in name index files and in indexes added by the caller.
 * CNameIndexReader turns a value into a key, splits it, fetches the entry of the quotient and
 * reads the record list of the remainder. CKeyQuery passes a value to its reader whole, or word by
 * word. CNetworkIndexSet must be opened from its settings before anything is added or asked for.
 * It numbers added indexes first, then segments, then pairs, and opens a segment's file anew for
 * each request.
 */
#include "engine/network/weights/index/NetworkIndexSet.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace {

// Sorting comes first because unique removes only neighbouring duplicates. It has no failure
// result; an exception has to be caught by the caller, which is why the calls stand inside
// Guarded.
bool IdsOut(std::vector<std::uint32_t> ids, CMyUnkPtr<IRecordIterator>& out) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    CreateCounted<CIdListIterator>(out, std::move(ids));
    return true;
}

// Takes over a but shares base with the caller. A missing base gives false, not the unrestricted
// result.
bool Intersect(CMyUnkPtr<IRecordIterator> a, const CMyUnkPtr<IRecordIterator>& base, CMyUnkPtr<IRecordIterator>& out) {
    if (base.IsEmpty()) return false;
    return Guarded(
        [&] {
            CreateCounted<CIdSetCombination>(out, CIdSetCombination::Kind::Intersection, std::move(a), base);
            return true;
        },
        [] { return false; });
}

}  // namespace

// ---- name index readers ------------------------------------------------------

bool CNameIndexReader::Open(const WCHAR* path, std::uint32_t encoder, std::size_t cacheLimit, CIMErrorInfo* error) {
    if (m_opened) return false;
    return Guarded(
        [&] {
            CMyUnkPtr<CBitStream> stream;
            CreateCounted<CBitStream>(stream, 1);
            stream->Open(path, 1024);
            CIMErrorInfo inner;
            // The inner error is raised as an exception so that every failure reaches the one
            // handler below; a failure without a code becomes -16.
            if (!OpenNimsIndex(stream, 0, m_index, &inner))
                ThrowIMException(inner.Code() != 0 ? inner.Code() : -16, path, inner.Text2());
            CreateKeyMaker(encoder, m_keys);
            m_stream = stream;
            // A limit of 0 is raised to 1.
            m_limit = cacheLimit == 0 ? 1 : cacheLimit;
            // Set last, so a reader whose Open failed still refuses look-ups with -5 and may be
            // opened again.
            m_opened = true;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CNameIndexReader::LookupEntry(const CFieldValue& value, CMyUnkPtr<CIndexEntry>& out, CIMErrorInfo* error) {
    if (!m_opened) {
        ReportErrorCode(error, -5);
        return false;
    }
    std::uint64_t key = 0;
    // A value that cannot be made into a key is reported as -1, apart from a key the index lacks.
    if (!m_keys->MakeKey(value, &key)) {
        ReportErrorCode(error, -1);
        return false;
    }
    // A hit does not move the entry, so the list stays in order of insertion and the eviction
    // below goes by age, not by last use.
    for (const CMyUnkPtr<CIndexEntry>& e : m_cache)
        if (e->Key() == key) {
            out = e;
            return true;
        }
    // Only the quotient is needed to fetch the entry. With divisor 256, key 0x1234 gives quotient
    // 0x12 and remainder 0x34. The cache holds the full key, so 0x1235 gets an entry of its own
    // though its quotient is the same.
    std::uint64_t quotient = key, remainder = key;
    m_index->GetSplitter().Split(key, &quotient, &remainder);
    CMyUnkPtr<CNimsEntry> entry;
    if (!m_index->GetList(quotient, entry, error)) return false;
    return Guarded(
        [&] {
            CMyUnkPtr<CIndexEntry> made;
            CreateCounted<CIndexEntry>(made, key, entry);
            // A full cache lets go of its oldest entry that nobody else holds.
            if (m_cache.size() >= m_limit)
                for (auto it = m_cache.end(); it != m_cache.begin();) {
                    --it;
                    // One holder means the cache alone. The new entry is not in the list yet and
                    // cannot be chosen; if all others are in use, the cache grows past the limit.
                    if ((*it)->Holders() == 1) {
                        m_cache.erase(it);
                        break;
                    }
                }
            m_cache.push_front(made);
            out = made;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

// Appends to out without clearing it, so callers can gather several entries in one vector. The
// splitter must be that of the reader the entry came from, or the remainder would select another
// list.
bool CNameIndexReader::EntryRecords(CIndexEntry& entry, const CKeySplitter& splitter, std::vector<std::uint32_t>& out,
                                    CIMErrorInfo* error) {
    std::uint64_t quotient = entry.Key(), remainder = entry.Key();
    splitter.Split(entry.Key(), &quotient, &remainder);
    CMyUnkPtr<IRecordIterator> list;
    // The entry covers a whole quotient; the remainder, split off again from its key, picks the
    // list inside it.
    if (!entry.Entry().GetSubList(static_cast<std::uint32_t>(remainder), list, error)) return false;
    std::uint32_t id = 0;
    for (list->Reset(); list->Next(&id);) out.push_back(id);
    return true;
}

bool CNameIndexReader::QueryOne(const CFieldValue& value, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) {
    CMyUnkPtr<CIndexEntry> entry;
    std::vector<std::uint32_t> ids;
    if (!LookupEntry(value, entry, error) || !EntryRecords(*entry, Splitter(), ids, error)) return false;
    // An exception while the result is built gives false without filling error, unlike a failed
    // look-up.
    return Guarded([&] { return IdsOut(std::move(ids), out); }, [] { return false; });
}

bool CNameIndexReader::QueryOneWithin(const CFieldValue& value, const CMyUnkPtr<IRecordIterator>& base,
                                      CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) {
    CMyUnkPtr<IRecordIterator> one;
    // The restriction runs only after the query has succeeded; a failure there returns false with
    // no error report.
    return QueryOne(value, one, error) && Intersect(std::move(one), base, out);
}

bool CNameIndexReader::QueryMany(const std::vector<const CFieldValue*>& values, CMyUnkPtr<IRecordIterator>& out,
                                 CIMErrorInfo* error) {
    // An empty list of values or an unopened reader gives false with no report.
    if (values.empty() || !m_opened) return false;
    std::vector<std::uint32_t> ids;
    for (const CFieldValue* v : values) {
        CMyUnkPtr<CIndexEntry> entry;
        // Null values and values without an entry are passed over, so a query that matches nothing
        // succeeds with an empty iterator.
        if (v == nullptr || !LookupEntry(*v, entry, nullptr)) continue;
        // An entry that was found but cannot be read ends the whole query, so ids gathered so far
        // are not returned as if complete.
        if (!EntryRecords(*entry, Splitter(), ids, error)) return false;
    }
    return Guarded([&] { return IdsOut(std::move(ids), out); }, [] { return false; });
}

bool CNameIndexReader::QueryManyWithin(const std::vector<const CFieldValue*>& values,
                                       const CMyUnkPtr<IRecordIterator>& base, CMyUnkPtr<IRecordIterator>& out,
                                       CIMErrorInfo* error) {
    CMyUnkPtr<IRecordIterator> many;
    return QueryMany(values, many, error) && Intersect(std::move(many), base, out);
}

// ---- key queries ---------------------------------------------------------------

std::vector<std::u16string> CKeyQuery::Words(std::u16string_view text) {
    // "Jean-Paul  B." gives Jean, Paul and B: a run of separators yields no empty words.
    std::vector<std::u16string> words;
    std::u16string word;
    for (char16_t c : text) {
        if (c == u' ' || c == u'-' || c == u'.' || c == u',') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no separator after it and is added here.
    if (!word.empty()) words.push_back(word);
    return words;
}

bool CKeyQuery::Query(const CFieldValue& value, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) {
    if (!m_words) return m_reader->QueryOne(value, out, error);
    return Guarded(
        [&] {
            LPCWSTR text = nullptr;
            // Word queries need a text value; any other type, or a text that cannot be had, fails
            // as a bad index.
            const auto* t = dynamic_cast<const CTextFieldValue*>(&value);
            if (t == nullptr || !t->GetText(text) || text == nullptr)
                AfxThrowArchiveException(CArchiveException::badIndex);
            std::vector<std::uint32_t> ids;
            bool found = false;
            // The ids of all words go into one vector, so the result holds the records of any
            // word, not only those that match every word.
            for (const std::u16string& w : Words(text)) {
                CFieldValuePtr word;
                CreateCountedValue<CStringFieldValue>(word)->SetText(w.c_str());
                CMyUnkPtr<CIndexEntry> entry;
                // Words the index lacks are skipped without a report, as long as another one is
                // found.
                if (!m_reader->LookupEntry(*word, entry, nullptr)) continue;
                found = true;
                CIMErrorInfo inner;
                if (!CNameIndexReader::EntryRecords(*entry, m_reader->Splitter(), ids, &inner)) ThrowIMException(-7);
            }
            // Unlike QueryMany, finding nothing is a failure here. A text made only of separators
            // has no words and ends here too.
            if (!found) AfxThrowArchiveException(CArchiveException::badIndex);
            return IdsOut(std::move(ids), out);
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

// ---- the index set ---------------------------------------------------------------

bool CNetworkIndexSet::Open(const WCHAR* settingsPath, CIMErrorInfo* error) {
    if (m_opened) return false;
    if (!m_settings.Load(settingsPath, error)) {
        // Clearing what was partly loaded lets a later Open start from empty settings.
        m_settings.Reset();
        return false;
    }
    m_opened = true;
    const std::size_t s = m_settings.Segments().Size();
    for (std::size_t i = 0; i < m_settings.Pairs().Size(); ++i) {
        SIndexPair pair;
        if (!m_settings.Pairs().GetAt(i, pair)) break;
        m_catalogue.emplace_back(pair.key, s + i);
    }
    return true;
}

bool CNetworkIndexSet::AddIndex(SAdded added) {
    // Adding before Open is refused. Each index added later takes the next number among the added
    // ones and moves all segments and pairs up by one.
    if (!m_opened) return false;
    m_added.push_back(std::move(added));
    return true;
}

std::size_t CNetworkIndexSet::GetIndexCount() const {
    // With 2 added indexes, 3 segments and 4 pairs the count is 9: numbers 0 and 1 are added, 2 to
    // 4 segments, 5 to 8 pairs.
    return m_opened ? m_added.size() + m_settings.Segments().Size() + m_settings.Pairs().Size() : 0;
}

// Opens a new reader for each call, with a cache of one entry. out is set only after the file has
// opened, so a failure leaves it as it was.
bool CNetworkIndexSet::OpenSegment(const SIndexSegment& s, CMyUnkPtr<CNameIndexReader>& out, CIMErrorInfo* error) {
    return Guarded(
        [&] {
            CMyUnkPtr<CNameIndexReader> reader;
            CreateCounted<CNameIndexReader>(reader);
            if (!reader->Open(s.path.GetString(), s.encoder, 1, error)) return false;
            out = reader;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CNetworkIndexSet::GetIndex(std::size_t n, CMyUnkPtr<IRegisteredQuery>& out, CIMErrorInfo* error) {
    if (!m_opened) return false;
    if (n < m_added.size()) {
        out = m_added[n].index;
        return !out.IsEmpty();
    }
    SIndexSegment s;
    // The added indexes come off the number first. Pairs are not looked up here: they have a name,
    // but this call gives them no index.
    if (!m_settings.Segments().GetAt(n - m_added.size(), s)) return false;
    CMyUnkPtr<CNameIndexReader> reader;
    if (!OpenSegment(s, reader, error)) return false;
    out.AssignFrom(reader);
    return true;
}

bool CNetworkIndexSet::GetIndexName(std::size_t n, CWideString& out) const {
    out = CWideString();
    const std::size_t first = m_added.size() + m_settings.Segments().Size();
    SIndexPair pair;
    // Only pairs have names. The test n < first must come before the subtraction, which would wrap
    // round for a smaller n.
    if (!m_opened || n < first || !m_settings.Pairs().GetAt(n - first, pair)) return false;
    out = pair.key;
    return true;
}

// Here i counts segments alone, so callers that start from an overall number subtract the added
// indexes first.
bool CNetworkIndexSet::SegmentQuery(std::size_t i, CMyUnkPtr<CKeyQuery>& out, CIMErrorInfo* error) {
    SIndexSegment s;
    if (!m_settings.Segments().GetAt(i, s)) return false;
    CMyUnkPtr<CNameIndexReader> reader;
    if (!OpenSegment(s, reader, error)) return false;
    return Guarded(
        [&] {
            CreateCounted<CKeyQuery>(out, reader, s.field, s.separated);
            return true;
        },
        [] { return false; });
}

bool CNetworkIndexSet::GetQuery(std::size_t n, CMyUnkPtr<CKeyQuery>& out, CIMErrorInfo* error) {
    if (!m_opened) return false;
    if (n < m_added.size()) {
        // For an added index this gives the second of its two queries, and GetQuery2 gives the
        // first. For segments both build the same query.
        out = m_added[n].second;
        return !out.IsEmpty();
    }
    return SegmentQuery(n - m_added.size(), out, error);
}

bool CNetworkIndexSet::GetQuery2(std::size_t n, CMyUnkPtr<CKeyQuery>& out, CIMErrorInfo* error) {
    if (!m_opened) return false;
    if (n < m_added.size()) {
        out = m_added[n].first;
        return !out.IsEmpty();
    }
    return SegmentQuery(n - m_added.size(), out, error);
}

// Added indexes are tried before segments, so one added for a field hides a segment of the same
// field.
bool CNetworkIndexSet::FindIndex(std::uint32_t field, CMyUnkPtr<CKeyQuery>& query, CMyUnkPtr<IRegisteredQuery>& index,
                                 CIMErrorInfo* error) {
    if (!m_opened) return false;
    for (const SAdded& a : m_added)
        if (a.field == field && !a.index.IsEmpty()) {
            query = a.first;
            index = a.index;
            return true;
        }
    for (std::size_t i = 0; i < m_settings.Segments().Size(); ++i) {
        SIndexSegment s;
        if (!m_settings.Segments().GetAt(i, s) || s.field != field) continue;
        // The first segment of the field decides: if it cannot be opened the search ends, and
        // later segments are not tried.
        if (!SegmentQuery(i, query, error)) return false;
        // The index is the reader the query already uses, so the file is not opened twice and both
        // share one cache.
        index.AssignFrom(CMyUnkPtr<CNameIndexReader>(&query->Reader()));
        return true;
    }
    // Reached only when neither an added index nor a segment serves the field.
    ReportErrorCode(error, -9);
    return false;
}
