/*
 * Wraps the Win32 file search with one entry of look-ahead: FindFirst fetches the first match into
 * m_next, and FindNext moves it to m_current and fetches another.
 */
#include "engine/extensions/FileFind.h"

#include "platform/win32/wcrt.h"

namespace ext {

CStFileFind::~CStFileFind() { Close(); }

void CStFileFind::Close() {
    if (m_handle != INVALID_HANDLE_VALUE) FindClose(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_haveNext = false;
}

bool CStFileFind::FindFirst(const WCHAR* pattern, DWORD) {
    Close();
    m_current = WIN32_FIND_DATAW{};
    if (!pattern || wcslen(pattern) >= MAX_PATH) return false;
    m_handle = FindFirstFileW(pattern, &m_next);
    m_haveNext = m_handle != INVALID_HANDLE_VALUE;
    return m_haveNext;
}

// With a single match FindFirst gives true and FindNext false, yet that match is then current, so
// callers must use it before they act on the result.
bool CStFileFind::FindNext() {
    if (!m_haveNext) return false;
    m_current = m_next;
    m_haveNext = FindNextFileW(m_handle, &m_next) != FALSE;
    return m_haveNext;
}

void CStFileFind::GetFileName(std::u16string& out) const { out = m_current.cFileName; }

bool CStFileFind::IsDots() const {
    const std::u16string_view name(m_current.cFileName);
    return name == u"." || name == u"..";
}

}  // namespace ext
