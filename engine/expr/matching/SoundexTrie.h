// Character-class tries behind the soundex rules. A class set collects
// character sequences, each with a small integer code, and compiles them
// into a trie; MatchLongest finds, at a text position, the longest sequence
// that carries a code, or else one character with the set's default code
// (the code of the empty sequence).
//
// Positions advance by whole characters (a surrogate pair is one), but a
// node is keyed by the first code unit of its character only. A built trie
// is never changed, so rules and rule-set copies share it, across threads.
#pragma once

#include <atomic>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"

namespace expr {

// The counted member of objects shared between threads: the count moves
// atomically, and its last release deletes the owner.
template <class T>
class CLockedUnkMember : public CMyUnknownI {
public:
    explicit CLockedUnkMember(T* owner) : m_owner(owner) {}
    CLockedUnkMember(const CLockedUnkMember&) = delete;
    CLockedUnkMember& operator=(const CLockedUnkMember&) = delete;
    LONG AddRef() override { return m_count.fetch_add(1) + 1; }
    LONG Release() override {
        const LONG n = m_count.fetch_sub(1) - 1;
        if (n == 0) delete m_owner;
        return n;
    }
    LONG GetCount() const override { return m_count.load(); }

private:
    std::atomic<LONG> m_count{0};
    T* m_owner;
};

class CSoundexTrieNode {
public:
    explicit CSoundexTrieNode(WCHAR unit = 0);
    virtual ~CSoundexTrieNode() = default;
    CSoundexTrieNode(const CSoundexTrieNode&) = delete;
    CSoundexTrieNode& operator=(const CSoundexTrieNode&) = delete;

    void SetCode(LONG code) {
        m_code = code;
        m_hasCode = true;
    }
    // False when the node has no code; else writes it.
    bool GetCode(LONG& code) const {
        if (m_hasCode) code = m_code;
        return m_hasCode;
    }
    WCHAR GetChar() const { return m_unit; }
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    bool GetChildAt(int i, CMyUnkPtr<CSoundexTrieNode>& out) const;
    // Keeps the children ordered by unit.
    void AddChild(const CMyUnkPtr<CSoundexTrieNode>& child);
    // The child with that unit, or null.
    CSoundexTrieNode* FindChild(WCHAR unit) const;

    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    WCHAR m_unit;
    bool m_hasCode = false;
    LONG m_code = 0;
    std::vector<CMyUnkPtr<CSoundexTrieNode>> m_children;
    // Per low byte of a unit: the index of the first child with it, or -1.
    LONG m_firstChild[256];
    CLockedUnkMember<CSoundexTrieNode> m_member{this};
};
using CSoundexTriePtr = CMyUnkPtr<CSoundexTrieNode>;

class CSoundexClassSet {
public:
    CSoundexClassSet() = default;
    virtual ~CSoundexClassSet() = default;

    bool AddChar(WCHAR unit, LONG code);
    // The empty text sets the default code.
    bool AddString(const WCHAR* text, LONG code);
    // Removes the texts; tries handed out stay valid.
    void Clear();
    // Builds the trie when the texts changed; false for no texts or a text
    // added twice (the empty text may repeat: the last code holds).
    bool GetTrie(CSoundexTriePtr& out);

    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    bool Build();

    std::vector<CWideString> m_texts;
    std::vector<LONG> m_codes;
    CSoundexTriePtr m_trie;
    bool m_built = false;
    CMyUnkMember<CSoundexClassSet> m_member{this, FALSE};
};

// Every character of text with the code; the empty text sets the default.
bool AddCharSet(CSoundexClassSet& set, const WCHAR* text, LONG code);

// At position: the longest coded sequence (end, length in characters,
// code), else one character with the root's default code. False, outputs
// untouched, at the end of the text or when nothing matches.
bool MatchLongest(const CSoundexTrieNode& root, const WCHAR* position, const WCHAR*& end, int& length, LONG& code);

}  // namespace expr
