/*
 * Compiles coded character sequences into a trie and finds the longest one at a text position.
 * Texts and codes gather in two parallel vectors; GetTrie compiles them when m_built is false and
 * then hands out the same root until another text is added. Build starts from a new root each
 * time, so a trie handed out earlier keeps its shape. MatchLongest needs only a root and walks
 * down from it through FindChild.
 */
#include "engine/expr/matching/SoundexTrie.h"

namespace expr {

CSoundexTrieNode::CSoundexTrieNode(WCHAR unit) : m_unit(unit) {
    for (LONG& i : m_firstChild) i = -1;
}

bool CSoundexTrieNode::GetChildAt(int i, CSoundexTriePtr& out) const {
    if (i < 0 || i >= ChildCount()) return false;
    out = m_children[static_cast<size_t>(i)];
    return true;
}

void CSoundexTrieNode::AddChild(const CSoundexTriePtr& child) {
    size_t at = 0;
    while (at < m_children.size() && m_children[at]->GetChar() < child->GetChar()) ++at;
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(at), child);
    // The insertion shifts the index of the children behind it, so the whole table is refilled.
    // Going upwards and writing only empty slots leaves the lowest index where units share a low
    // byte.
    for (LONG& i : m_firstChild) i = -1;
    for (size_t i = 0; i < m_children.size(); ++i) {
        LONG& slot = m_firstChild[m_children[i]->GetChar() & 0xFF];
        if (slot < 0) slot = static_cast<LONG>(i);
    }
}

CSoundexTrieNode* CSoundexTrieNode::FindChild(WCHAR unit) const {
    const LONG first = m_firstChild[unit & 0xFF];
    if (first < 0) return nullptr;
    if (static_cast<size_t>(first) < m_children.size() && m_children[static_cast<size_t>(first)]->GetChar() == unit)
        return m_children[static_cast<size_t>(first)].Object();
    // Reached when units share a low byte: with children 0x0041 and 0x0141, slot 0x41 points at
    // 0x0041, so a lookup of 0x0141 ends up here. The search depends on the order AddChild keeps.
    size_t lo = 0, hi = m_children.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const WCHAR c = m_children[mid]->GetChar();
        if (unit < c)
            hi = mid;
        else if (unit > c)
            lo = mid + 1;
        else
            return m_children[mid].Object();
    }
    return nullptr;
}

bool CSoundexClassSet::AddChar(WCHAR unit, LONG code) {
    const WCHAR text[2] = {unit, 0};
    return AddString(text, code);
}

bool CSoundexClassSet::AddString(const WCHAR* text, LONG code) {
    try {
        m_texts.emplace_back(text ? text : u"");
        m_codes.push_back(code);
    } catch (...) {
        // If storing the code throws after the text went in, the text is taken out again, so that
        // index i still pairs a text with its own code.
        if (m_texts.size() > m_codes.size()) m_texts.pop_back();
        return false;
    }
    m_built = false;
    return true;
}

void CSoundexClassSet::Clear() {
    m_texts.clear();
    m_codes.clear();
}

bool CSoundexClassSet::GetTrie(CSoundexTriePtr& out) {
    if (!m_built) {
        try {
            if (!Build()) return false;
        } catch (...) {
            return false;
        }
        m_built = true;
    }
    out = m_trie;
    return true;
}

bool CSoundexClassSet::Build() {
    if (m_texts.empty()) return false;
    m_trie.Reset();
    CSoundexTriePtr root;
    CreateCounted<CSoundexTrieNode>(root);
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const WCHAR* p = m_texts[i].GetString();
        if (!*p) {
            root->SetCode(m_codes[i]);
            continue;
        }
        CSoundexTrieNode* node = root.Object();
        // Follows the nodes that earlier texts share with this one: after "SC", the text "SCH"
        // reuses two nodes and adds only the one for H.
        while (*p) {
            CSoundexTrieNode* child = node->FindChild(*p);
            if (!child) break;
            node = child;
            p = Utf16NextChar(p);
        }
        while (*p) {
            CSoundexTriePtr child;
            CreateCounted<CSoundexTrieNode>(child, *p);
            node->AddChild(child);
            node = child.Object();
            p = Utf16NextChar(p);
        }
        LONG existing;
        if (node->GetCode(existing)) return false;  // one sequence, one code
        node->SetCode(m_codes[i]);
    }
    m_trie = root;
    return true;
}

bool AddCharSet(CSoundexClassSet& set, const WCHAR* text, LONG code) {
    if (!text || !*text) return set.AddString(u"", code);
    for (const WCHAR* p = text; *p; p = Utf16NextChar(p))
        if (!set.AddChar(*p, code)) return false;
    return true;
}

bool MatchLongest(const CSoundexTrieNode& root, const WCHAR* position, const WCHAR*& end, int& length, LONG& code) {
    if (!position || !*position) return false;
    const CSoundexTrieNode* node = &root;
    const WCHAR* p = position;
    int count = 0;
    bool found = false;
    const WCHAR* bestEnd = nullptr;
    int bestLength = 0;
    LONG bestCode = 0;
    while (*p) {
        const CSoundexTrieNode* child = node->FindChild(*p);
        if (!child) break;
        p = Utf16NextChar(p);
        ++count;
        LONG c;
        // Keeps the last coded node and walks on. With codes for "S" and "SCH", the text "SCOTT"
        // notes S, passes C without a code and stops at O, so the result is S with length 1.
        if (child->GetCode(c)) {
            found = true;
            bestEnd = p;
            bestLength = count;
            bestCode = c;
        }
        node = child;
    }
    if (found) {
        end = bestEnd;
        length = bestLength;
        code = bestCode;
        return true;
    }
    LONG def;
    if (!root.GetCode(def)) return false;
    end = Utf16NextChar(position);
    length = 1;
    code = def;
    return true;
}

}  // namespace expr
