// CStFileFind: the files that match a wild-card pattern (C:\data\streets.idx\*.xml),
// in the order the file system lists them.
//
//   CStFileFind find;
//   for (bool more = find.FindFirst(pattern); more;) {
//       more = find.FindNext();
//       find.GetFileName(name);  // each match exactly once
//   }
#pragma once

#include <string>

#include "platform/win32/files.h"

namespace ext {

class CStFileFind {
public:
    CStFileFind() = default;
    virtual ~CStFileFind();
    CStFileFind(const CStFileFind&) = delete;
    CStFileFind& operator=(const CStFileFind&) = delete;

    // Starts the search (a pattern of at most MAX_PATH - 1 units); true when
    // at least one entry matched. The second argument is not used.
    virtual bool FindFirst(const WCHAR* pattern, DWORD unused = 0);
    // Makes the fetched entry current and fetches the one after it; true
    // when another entry follows.
    virtual bool FindNext();
    // The current entry's name (no folder).
    virtual void GetFileName(std::u16string& out) const;
    // The current entry is "." or "..".
    virtual bool IsDots() const;
    // The current entry is a folder.
    bool IsDirectory() const { return (m_current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

private:
    void Close();

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    bool m_haveNext = false;
    WIN32_FIND_DATAW m_current{};
    WIN32_FIND_DATAW m_next{};
};

// fn(name) for each file (no folder, no "." or "..") matching pattern, in
// the file system's order.
template <class Fn>
void ForEachMatchingFile(const std::u16string& pattern, Fn fn) {
    CStFileFind find;
    for (bool more = find.FindFirst(pattern.c_str()); more;) {
        more = find.FindNext();
        if (find.IsDots() || find.IsDirectory()) continue;
        std::u16string name;
        find.GetFileName(name);
        fn(name);
    }
}

}  // namespace ext
