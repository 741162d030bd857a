// The name indexes of a network source table: NIMS files listed in the
// "Index" section of its settings, read through name index readers that
// cache their looked-up entries, and the indexes the table's reader adds
// itself, numbered first.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/network/weights/index/IndexCatalog.h"
#include "engine/network/weights/index/IndexSettings.h"
#include "engine/network/weights/index/KeyMakers.h"
#include "engine/network/weights/index/NimsIndex.h"

// One looked-up key: its entry in the index.
class CIndexEntry {
public:
    CIndexEntry(std::uint64_t key, CMyUnkPtr<CNimsEntry> entry) : m_key(key), m_entry(std::move(entry)) {}
    std::uint64_t Key() const { return m_key; }
    CNimsEntry& Entry() { return *m_entry; }
    LONG Holders() const { return m_member.GetCount(); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CIndexEntry> m_member{this, FALSE};
    std::uint64_t m_key;
    CMyUnkPtr<CNimsEntry> m_entry;
};

class CNameIndexReader final : public IRegisteredQuery {
public:
    // Opens the NIMS index at the start of the file with the key maker of
    // the encoder number; false, reported, on failure.
    bool Open(const WCHAR* path, std::uint32_t encoder, std::size_t cacheLimit, CIMErrorInfo* error = nullptr);
    // The entry of a value's key, from the cache or the index: false with
    // -1 when the value has no key, -9 when the index lacks it.
    bool LookupEntry(const CFieldValue& value, CMyUnkPtr<CIndexEntry>& out, CIMErrorInfo* error);
    // The records of the value's key, ascending.
    bool QueryOne(const CFieldValue& value, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error);
    bool QueryOneWithin(const CFieldValue& value, const CMyUnkPtr<IRecordIterator>& base,
                        CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error);
    // The union over the values (values without a key or entry add
    // nothing); false for an empty list.
    bool QueryMany(const std::vector<const CFieldValue*>& values, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error);
    bool QueryManyWithin(const std::vector<const CFieldValue*>& values, const CMyUnkPtr<IRecordIterator>& base,
                         CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error);
    // The records of an entry's list of its key, ascending.
    static bool EntryRecords(CIndexEntry& entry, const CKeySplitter& splitter, std::vector<std::uint32_t>& out,
                             CIMErrorInfo* error);
    const CKeySplitter& Splitter() const { return m_index->GetSplitter(); }
    std::size_t CacheSize() const { return m_cache.size(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CNameIndexReader> m_member{this, FALSE};
    CMyUnkPtr<CBitStream> m_stream;
    CMyUnkPtr<CNimsIndex> m_index;
    CMyUnkPtr<CKeyMaker> m_keys;
    std::list<CMyUnkPtr<CIndexEntry>> m_cache;  // newest first
    std::size_t m_limit = 1;
    bool m_opened = false;
};

// An exact-key query: the records whose value has the key; with words set,
// the value's words (split at space, "-", "." and ",") each looked up and
// their records joined.
class CKeyQuery {
public:
    CKeyQuery(CMyUnkPtr<CNameIndexReader> reader, std::uint32_t field, bool words)
        : m_reader(std::move(reader)), m_field(field), m_words(words) {}
    // False, reported: no entry (-9), or for words a value without text or
    // without any word found (the archive exception, cause 5).
    bool Query(const CFieldValue& value, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error);
    std::uint32_t Field() const { return m_field; }
    bool SplitsWords() const { return m_words; }
    CNameIndexReader& Reader() { return *m_reader; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

    // The words of a text.
    static std::vector<std::u16string> Words(std::u16string_view text);

private:
    CMyUnkMember<CKeyQuery> m_member{this, FALSE};
    CMyUnkPtr<CNameIndexReader> m_reader;
    std::uint32_t m_field;
    bool m_words;
};

class CNetworkIndexSet {
public:
    // An index the table's reader adds, with its two queries.
    struct SAdded {
        CMyUnkPtr<IRegisteredQuery> index;
        CMyUnkPtr<CKeyQuery> first, second;
        std::uint32_t field = 0;
    };

    // Loads the settings (path absolute); false when already opened or the
    // settings do not load (reported). Registers every field-pair entry's
    // index in the catalogue by its name.
    bool Open(const WCHAR* settingsPath, CIMErrorInfo* error = nullptr);
    // False while not opened.
    bool AddIndex(SAdded added);
    // Added indexes first, then the settings' path entries, then the
    // field-pair entries; 0 while not opened.
    std::size_t GetIndexCount() const;
    // Added: its index; a path entry: a fresh reader with cache limit 1.
    bool GetIndex(std::size_t n, CMyUnkPtr<IRegisteredQuery>& out, CIMErrorInfo* error = nullptr);
    // Field-pair entries only: the pair's first text.
    bool GetIndexName(std::size_t n, CWideString& out) const;
    // Added: its second query (GetQuery) or first (GetQuery2); a path
    // entry: a key query over a fresh reader, splitting words when the
    // entry is marked separated.
    bool GetQuery(std::size_t n, CMyUnkPtr<CKeyQuery>& out, CIMErrorInfo* error = nullptr);
    bool GetQuery2(std::size_t n, CMyUnkPtr<CKeyQuery>& out, CIMErrorInfo* error = nullptr);
    // The first added index of the field, else the path entry of it.
    bool FindIndex(std::uint32_t field, CMyUnkPtr<CKeyQuery>& query, CMyUnkPtr<IRegisteredQuery>& index,
                   CIMErrorInfo* error = nullptr);
    // Names registered from the field-pair entries.
    const std::vector<std::pair<CWideString, std::size_t>>& Catalogue() const { return m_catalogue; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    bool OpenSegment(const SIndexSegment& s, CMyUnkPtr<CNameIndexReader>& out, CIMErrorInfo* error);
    bool SegmentQuery(std::size_t i, CMyUnkPtr<CKeyQuery>& out, CIMErrorInfo* error);

    CMyUnkMember<CNetworkIndexSet> m_member{this, FALSE};
    CIndexSettings m_settings;
    std::vector<SAdded> m_added;
    std::vector<std::pair<CWideString, std::size_t>> m_catalogue;
    bool m_opened = false;
};
