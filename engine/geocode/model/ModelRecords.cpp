/*
 * Implements the records through which the model's data reaches its callers. On the candidate
 * side, an enumerator pulls composite texts from a cursor, cuts them into tokens at code 13 and
 * puts these into one reused list. On the result side, a record remembers a text and an entry, and
 * has the object-id set built when it is first asked for. The handing-out methods turn exceptions
 * into false, while SetNames and CreateOidSet let them through to such callers.
 */
#include "engine/geocode/model/ModelRecords.h"

#include <exception>
#include <stdexcept>

namespace geocode {

std::u16string GetToken(const std::u16string& text, std::uint32_t n) { return std::u16string(TokenOf(text, n)); }

// In "a\rb\r", token 0 is "a", token 1 is "b", and tokens 2 and above are empty; an empty token
// and a missing one look the same. The view is valid as long as the characters behind text.
std::u16string_view TokenOf(std::u16string_view text, std::uint32_t n) {
    std::size_t start = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t cr = text.find(u'\r', start);
        if (cr == std::u16string_view::npos) return {};
        start = cr + 1;
    }
    const std::size_t end = text.find(u'\r', start);
    // start is at most the text's length, which substr accepts, so a text ending in code 13 gives
    // an empty last token and no exception.
    return text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
}

bool CPairListView::GetPair(int i, std::u16string& key, std::u16string& value) const {
    if (i < 0 || i >= GetCount()) return false;
    try {
        // With m_first 6, pair 2 is strings 10 and 11. The sum is formed in 64 bits so that it
        // cannot wrap before the range test.
        const std::uint64_t at = m_first + 2ull * static_cast<std::uint64_t>(i);
        if (at + 1 >= m_strings->GetCount()) return false;
        // The key waits in a local until the value is read, so a failing second read leaves both
        // outs unchanged.
        std::u16string k = m_strings->Get(static_cast<std::uint32_t>(at));
        value = m_strings->Get(static_cast<std::uint32_t>(at + 1));
        key = std::move(k);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CFieldInfo::GetSourceName(int i, std::u16string* out) const {
    // A negative i becomes a large unsigned number and fails the same test.
    if (!out || static_cast<unsigned>(i) >= m_sources->size()) return false;
    *out = (*m_sources)[static_cast<std::size_t>(i)];
    return true;
}

bool CFieldInfo::GetAliasList(CMyUnkPtr<CAliasListI>& out) const {
    if (m_aliases.IsEmpty()) return false;
    out = m_aliases;
    return true;
}

bool CFieldInfo::GetConversionMap(CMyUnkPtr<CPairListView>& out) const {
    if (m_conversions.IsEmpty()) return false;
    out = m_conversions;
    return true;
}

bool CFieldInfoList::GetItem(int i, CMyUnkPtr<CFieldInfo>* out) const {
    if (!out || static_cast<unsigned>(i) >= m_items.size()) return false;
    *out = m_items[static_cast<std::size_t>(i)];
    return true;
}

void CCandidateList::SetNames(const std::vector<std::u16string>& names) {
    // GetValue and GetPair index both columns by the row of the name, so the lengths must agree.
    // If a copy runs out of memory, both are emptied before the exception goes on.
    try {
        m_values.assign(names.size(), std::u16string());
        m_names = names;
    } catch (...) {
        m_names.clear();
        m_values.clear();
        throw;
    }
}

bool CCandidateList::GetValue(const std::u16string& name, std::u16string& out) const {
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name) {
            out = m_values[i];
            return true;
        }
    return false;
}

bool CCandidateList::GetPair(int i, std::u16string& name, std::u16string& value) const {
    if (static_cast<unsigned>(i) >= m_names.size()) return false;
    name = m_names[static_cast<std::size_t>(i)];
    value = m_values[static_cast<std::size_t>(i)];
    return true;
}

bool CCandidateEnum::Init(CMyUnkPtr<CTextCursorI> cursor, const std::vector<std::u16string>& names,
                          std::uint32_t firstToken) {
    try {
        CCandidateList* list = CreateCounted<CCandidateList>(m_list);
        list->SetNames(names);
        m_count = static_cast<std::uint32_t>(names.size());
        m_cursor = std::move(cursor);
        m_firstToken = firstToken;
        // Stays false without a cursor; the other methods test m_ready before they touch the
        // cursor.
        m_ready = !m_cursor.IsEmpty();
    } catch (const std::exception&) {
        m_list.Reset();
    }
    return m_ready;
}

bool CCandidateEnum::Next(CMyUnkPtr<CCandidateList>& out) {
    if (!m_ready) return false;
    try {
        if (!m_cursor->Next(m_text)) return false;
        // With first token 1 and two names, "x\ry\rz" gives the values "y" and "z". A text with
        // too few tokens gives empty values, so nothing remains from the previous text.
        for (std::uint32_t i = 0; i < m_count; ++i)
            m_list->SetValue(static_cast<int>(i), GetToken(m_text, m_firstToken + i));
        // Handles given out earlier show the new values too, so a caller must copy what it wants
        // to keep before the next call.
        out = m_list;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CCandidateEnumFactory::CreateEnum(const CMyUnkPtr<CTextCursorI>& cursor, CMyUnkPtr<CCandidateEnumI>& out) const {
    try {
        CMyUnkPtr<CCandidateEnumI> made;
        // No cursor means no candidates, which is a success with an enumerator that is already
        // done, not a failure.
        if (cursor.IsEmpty()) {
            CreateCounted<CEmptyCandidateEnum>(made);
        } else {
            CCandidateEnum* e = CreateCounted<CCandidateEnum>(made);
            if (!e->Init(cursor, m_names, m_firstToken)) return false;
        }
        out = std::move(made);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CCandidateFormatter::Format(std::u16string& text) const {
    if (m_skip) return;
    // The tokens are copies, not views, because text is overwritten before token 0 is appended.
    // "Main St\r12" becomes "12 Main St"; if token 1 is empty, "Main St" stands without a space.
    const std::u16string t0 = GetToken(text, 0);
    const std::u16string t1 = GetToken(text, 1);
    text = t1;
    if (!t0.empty() && !t1.empty()) text += u' ';
    text += t0;
}

void COidSetFactory::CreateOidSet(std::uint32_t entry, CMyUnkPtr<CBlockIdBrowser>& out) const {
    if (!m_postings || m_cracker.IsEmpty()) throw std::runtime_error("no object ids without postings and a cracker");
    CMyUnkPtr<CBlockIdBrowser> made;
    CBlockIdBrowser* browser = CreateCounted<CBlockIdBrowser>(made);
    // out is assigned after a complete build, so a partly built set never reaches the caller.
    if (!browser->Build(m_postings->Row(entry), *m_cracker))
        throw std::runtime_error("object ids of entry " + std::to_string(entry) + " do not crack");
    out = std::move(made);
}

void CResultRecord::Set(const std::u16string& text, std::uint32_t entry) {
    m_text = text;
    m_entry = entry;
    // The cached set belongs to the previous entry; without the reset GetOidSet would answer with
    // that entry's ids.
    m_cached.Reset();
    m_valid = true;
}

bool CResultRecord::GetOidSet(CMyUnkPtr<CBlockIdBrowser>& out) {
    try {
        if (m_resolver.IsEmpty()) return false;
        // If the build throws, m_cached stays empty and the next call tries again. A set without
        // ids is still a non-empty handle, so it is cached as well.
        if (m_cached.IsEmpty()) m_resolver->CreateOidSet(m_entry, m_cached);
        out = m_cached;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace geocode
