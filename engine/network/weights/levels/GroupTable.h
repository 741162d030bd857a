// Group value tables: one value and one name per road group.
//
// File (little-endian): tag (4 bytes), entry count n (32-bit), entries:
//   "STBL":       n values (32-bit float); names stay empty.
//   C4 24 45 35:  version word (must be 0), then n entries {value (float),
//                 reserved word, counted string: length L, L bytes of text
//                 in the ANSI code page}.
//
// Failures: another tag or version: CNotSupportedException; a negative
// string length: the archive exception (cause 5); a short read, or a count
// or length the rest of the file cannot hold: CFileException (end of file)
// with the file named. Entries read before a failure stay.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"

class CFile;

class CGroupTable {
public:
    static constexpr std::uint32_t kPlainTag = 0x4C425453;  // "STBL"
    static constexpr std::uint32_t kNamedTag = 0x354524C4;

    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_entries.size()); }
    // i below GetCount (callers check).
    bool GetValue(std::uint32_t i, float* out) const {
        *out = m_entries[i].value;
        return true;
    }
    const WCHAR* GetName(std::uint32_t i) const;
    bool SetValue(std::uint32_t i, float value) {
        m_entries[i].value = value;
        return true;
    }
    bool SetName(std::uint32_t i, const WCHAR* text);
    // Every value 1.0, every name empty.
    void Reset();
    // n entries, then Reset.
    bool SetSize(std::uint32_t n);

    // Fills the table from a file positioned at its start.
    void Read(CFile& file);
    // Copies another table entry by entry; returns its count.
    std::uint32_t CopyFrom(const CGroupTable& source);

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    struct Entry {
        float value = 0.0f;
        CWideString name;
    };

    CMyUnkMember<CGroupTable> m_member{this, FALSE};
    std::vector<Entry> m_entries;
};

// One counted string (32-bit length, then that many bytes of ANSI text).
bool ReadCountedAnsiString(CFile& file, CWideString& out);
// The zero-terminated wide text in a code page into buffer (size bytes,
// terminator included); null when buffer or text is null or the conversion
// fails.
char* WideToMultiByteText(char* buffer, const WCHAR* text, int size, UINT codePage);
