// Type-ahead over one search field: a field lookup keeps the typed text
// (behind a fixed prefix that editing never removes), and after each edit
// answers the characters that may come next and a cursor over the stored
// names that begin with the text.
//
// The names are a field's key tree; its prefix tree, when it has one, gives
// the start of the names and the next symbols of short texts without
// touching the tree. A cursor opened from the prefix tree or from a tree
// search starts at the first name that begins with the text and ends at
// the first name that does not (settled: S16, see design/geocoding.md). A
// text holding the separator 13 is searched in the key tree alone: the
// separator rule lets 13 match a blank or the end of a name, which the
// prefix tree's walk by code units does not follow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/geocode/collation/CharMap.h"
#include "engine/geocode/keytree/KeyTreeFile.h"
#include "engine/geocode/model/KeyedContainers.h"
#include "engine/geocode/model/ModelRecords.h"
#include "engine/geocode/model/PrefixTree.h"

namespace geocode {

// A key tree with the storages its keys are read from (all owned; the
// model's storages and reader outlive it).
class CNameTree final {
public:
    std::vector<std::unique_ptr<CValueStorageI>> storages;
    std::unique_ptr<CTextStorageI> keys;
    std::unique_ptr<CLookupBTree> tree;  // last: goes first

    CLookupBTree& Tree() { return *tree; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CNameTree> m_member{this, FALSE};
};

// Stops a cursor at the first key that does not begin with the text.
class CPrefixStopTest final {
public:
    CPrefixStopTest(std::u16string text, CMyUnkPtr<CStringCompareI> compare)
        : m_text(std::move(text)), m_compare(std::move(compare)) {}
    virtual ~CPrefixStopTest() = default;
    bool Stop(const char16_t* key) const { return !m_compare->StartsWith(m_text.c_str(), key); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CPrefixStopTest> m_member{this, FALSE};
    std::u16string m_text;
    CMyUnkPtr<CStringCompareI> m_compare;
};

// Walks the keys of a name tree from a start position in key order, until
// the tree ends or the stop test (if any) stops a key. Start may be called
// again to walk once more.
class CResultCursor final : public CTextCursorI {
public:
    CResultCursor(CMyUnkPtr<CNameTree> names, STreePosition start, CMyUnkPtr<CPrefixStopTest> stop)
        : m_names(std::move(names)), m_start(start), m_stop(std::move(stop)) {}

    // Places the cursor before its first key; false on a read failure.
    bool Start() override;
    // Moves to the next key; false at the end or on a read failure (then
    // Failed).
    bool Step();
    bool Next(std::u16string& text) override;
    bool IsDone() const override { return m_done; }
    // Ends the walk; false when a read failed, so that a walk cut short by
    // a damaged block is not taken for a complete one.
    bool Close() {
        m_done = true;
        return !m_failed;
    }
    bool Failed() const override { return m_failed; }
    // The failure's text (it names the index and the structure).
    const std::string& Error() const { return m_error; }
    const char16_t* CurrentText();
    // The current key's value (its entry in the storage the tree refers to).
    std::uint32_t GetCurrentValue();
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CResultCursor> m_member{this, FALSE};
    CMyUnkPtr<CNameTree> m_names;
    STreePosition m_start;
    STreePosition m_current;
    CMyUnkPtr<CPrefixStopTest> m_stop;
    bool m_positioned = false;
    bool m_done = true;
    bool m_failed = false;
    std::string m_error;

    void Fail(const std::exception& e);
};

class CLookupI {
public:
    virtual bool AppendChar(char16_t c) = 0;
    virtual bool AppendText(const char16_t* text) = 0;
    // Removes the last character (a surrogate pair whole).
    virtual bool Backspace() = 0;
    virtual bool Reset() = 0;
    virtual bool GetNextSymbols(std::u16string& out) = 0;
    virtual bool GetTypedText(const char16_t** out) = 0;
    virtual bool IsNextSymbol(char16_t c) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    virtual ~CLookupI() = default;
};

// The length of text without its last character: a low surrogate after a
// high one goes with it. Never below floor.
std::size_t WithoutLastCharacter(const std::u16string& text, std::size_t floor);

class CFieldLookup final : public CLookupI {
public:
    // The diacritic map is the model's and outlives the lookup.
    explicit CFieldLookup(const CCharMap& charMap) : m_charMap(&charMap) {}

    bool AppendChar(char16_t c) override;
    bool AppendText(const char16_t* text) override;
    bool Backspace() override;
    bool Reset() override;
    bool GetNextSymbols(std::u16string& out) override;
    bool GetTypedText(const char16_t** out) override;
    bool IsNextSymbol(char16_t c) override;
    // A candidate enumerator over the names found (lookups with a candidate
    // factory only).
    bool GetResults(CMyUnkPtr<CCandidateEnumI>& out);

    void Setup(CMyUnkPtr<CNameTree> names, CMyUnkPtr<CStringCompareI> compare, bool caseSensitive,
               CMyUnkPtr<CCandidateEnumFactory> candidates, char16_t separator);
    void Setup(CMyUnkPtr<CNameTree> names, CMyUnkPtr<CPrefixTree> tree, CMyUnkPtr<CStringCompareI> compare,
               bool caseSensitive, CMyUnkPtr<CCandidateEnumFactory> candidates, char16_t separator);
    CFieldLookup& SetPrefix(const std::u16string& prefix);
    // Refreshes, adds the next symbols to set, hands out the cursor and
    // whether names were found.
    bool CollectNextSymbols(CCharSet& set, CMyUnkPtr<CResultCursor>& cursor, bool& found, bool* hasSymbols);

    const std::u16string& Text() const { return m_text; }
    bool IsBound() const { return m_bound; }
    bool HasPrefixTree() const { return !m_tree.IsEmpty(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    void Invalidate();
    void Search();
    void Refresh();

    CMyUnkMember<CFieldLookup> m_member{this, FALSE};
    bool m_bound = false;
    std::u16string m_text;
    std::u16string m_prefix;
    CMyUnkPtr<CNameTree> m_names;
    CMyUnkPtr<CPrefixTree> m_tree;
    CMyUnkPtr<CCandidateEnumFactory> m_candidates;
    char16_t m_separator = 0;
    std::u16string m_nextSymbols;
    CMyUnkPtr<CResultCursor> m_cursor;
    CMyUnkPtr<CStringCompareI> m_compare;
    bool m_found = false;
    bool m_stale = true;
    bool m_caseSensitive = false;
    const CCharMap* m_charMap;
};

}  // namespace geocode
