// Type-ahead over all feature lookups of a search with one shared text: the
// next symbols of every lookup for the text and for its alternatives (the
// texts that the alias maps and the combination table give), and the
// results of all of them merged into one stream in display order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geocode/containers/SortedTree.h"
#include "engine/geocode/search/FieldLookup.h"

namespace geocode {

// The alias-map combinations of the index: list l holds combinations of
// l + 1 maps (LookupIndexModel::Combinations).
using CAliasCombinations = std::vector<std::vector<std::vector<CAliasMap*>>>;

// Alternative text -> the symbols its alias completion gave.
struct CTextOrder {
    int operator()(const std::u16string& a, const std::u16string& b) const { return CompareCodeUnits(a.c_str(), b.c_str()); }
};
using CAlternativeMap = CSortedTree<std::u16string, CCharSet, CTextOrder>;

// Merges result cursors: repeatedly the smallest current text (in display
// order, compared without case) of all cursors, each identifier once.
class CResultMerger final {
public:
    bool Init(const std::vector<CMyUnkPtr<CResultCursor>>& cursors, CMyUnkPtr<CCandidateFormatter> formatter,
              CMyUnkPtr<COidSetFactory> oidSets, bool caseSensitive);
    bool Start();
    // The next record (the same record object each time); false at the end
    // or on a failure (then Failed): a cursor that could not read its index
    // ends the results as failed, never as complete.
    bool Next(CMyUnkPtr<CResultRecord>& out);
    bool IsDone();
    bool Failed() const { return !m_error.empty(); }
    // The failure's text (it names the index and the structure).
    const std::string& Error() const { return m_error; }
    virtual ~CResultMerger() = default;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    struct SEntry {
        bool set = false;
        std::u16string text;
        std::uint32_t id = 0;
    };
    void Advance(std::size_t i);
    bool PickNext();

    CMyUnkMember<CResultMerger> m_member{this, FALSE};
    bool m_ok = false;
    std::vector<CMyUnkPtr<CResultCursor>> m_cursors;
    CMyUnkPtr<CCandidateFormatter> m_formatter;
    bool m_caseSensitive = false;
    CSortedSet<std::uint32_t, CUnsignedOrder> m_seen;
    std::vector<SEntry> m_entries;
    CMyUnkPtr<CResultRecord> m_record;
    bool m_pickPending = false;
    bool m_done = true;
    std::string m_error;

    void Fail(const char* what);
};

class CMultiFieldLookup final : public CLookupI {
public:
    bool Init(const std::vector<CMyUnkPtr<CFieldLookup>>& lookups, CMyUnkPtr<CCandidateFormatter> formatter,
              CMyUnkPtr<COidSetFactory> oidSets, bool caseSensitive, const CAliasCombinations* combinations);

    bool AppendChar(char16_t c) override;
    bool AppendText(const char16_t* text) override;
    bool Backspace() override;
    bool Reset() override;
    bool GetNextSymbols(std::u16string& out) override;
    bool GetTypedText(const char16_t** out) override;
    bool IsNextSymbol(char16_t c) override;
    bool GetResults(CMyUnkPtr<CResultMerger>& out);

    const std::u16string& Text() const { return m_text; }
    std::size_t LookupCount() const { return m_lookups.size(); }
    // The alternatives of the last refresh.
    const CAlternativeMap& Alternatives() const { return m_alternatives; }
    virtual ~CMultiFieldLookup() = default;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    void Refresh();
    void BuildAlternatives();
    void ExpandAlternative(const std::vector<std::size_t>& positions, const std::vector<std::vector<CAliasMap*>>& list);

    CMyUnkMember<CMultiFieldLookup> m_member{this, FALSE};
    bool m_ready = false;
    std::vector<CMyUnkPtr<CFieldLookup>> m_lookups;
    CMyUnkPtr<CCandidateFormatter> m_formatter;
    CMyUnkPtr<COidSetFactory> m_oidSets;
    const CAliasCombinations* m_combinations = nullptr;
    std::u16string m_text;
    bool m_stale = true;
    bool m_caseSensitive = false;
    std::vector<CMyUnkPtr<CResultCursor>> m_results;
    CAlternativeMap m_alternatives;
    std::u16string m_nextSymbols;
};

}  // namespace geocode
