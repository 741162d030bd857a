// Conversion between wide (UTF-16) text and the bytes of one code page
// given by a 32-bit code-page id.
//
// Ids with low byte 0xFF are Unicode forms: 511 UTF-8, 767 UTF-16BE, 1023
// UTF-16LE, 1279 UTF-32BE, 1535 UTF-32LE (any other is refused). Ids above
// 0xFFFF carry a Windows code page in their high 16 bits; smaller ids are
// the Windows code page itself (the form the table files store).
//
// Results: 2 complete, 1 output too small (truncated), 0 failure. Capacities
// count wide characters on the wide side and bytes on the byte side,
// terminator included. Nothing throws.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/text/CodePageConverter.h"
#include "platform/win32/types.h"

// Charset name of a Windows code page number (null when unknown).
const char* RecoderCodePageName(std::uint32_t codePage);

class CTextRecoder {
public:
    CTextRecoder() = default;
    ~CTextRecoder() = default;
    CTextRecoder(const CTextRecoder&) = delete;
    CTextRecoder& operator=(const CTextRecoder&) = delete;

    // Fixed by the first successful call; later calls answer true at once.
    bool SetCodePage(std::uint32_t id);
    bool IsOpen() const noexcept { return m_open; }
    std::uint32_t CodePage() const noexcept { return m_id; }
    const char* SourceName() const noexcept { return m_sourceName; }

    bool GetOutputSize(const WCHAR* text, int n, int* size);
    int Convert(const WCHAR* text, int n, BYTE* buffer, int size);
    bool GetWideSize(const BYTE* bytes, int length, int* count);
    int ToWide(const BYTE* bytes, int length, WCHAR* buffer, int capacity);
    // ToWide into the buffer (at least one character), grown to GetWideSize
    // and converted again when it was too small; 0 on failure.
    int ToWideGrowing(const BYTE* bytes, int length, std::vector<WCHAR>& buffer);

private:
    bool Plain() const;
    // Bytes in the host order of the form's units (swapped when needed);
    // null when the swap buffer cannot be had.
    const BYTE* Unswapped(const BYTE* bytes, int length);

    CCodePageConverter m_source;
    char m_sourceName[40] = {};
    char m_targetName[40] = {};
    std::uint32_t m_id = 0;
    bool m_open = false;
    bool m_utf16 = false;
    bool m_utf32 = false;
    bool m_swap = false;
    std::vector<BYTE> m_swapBuffer;
};

// Copies at most capacity - 1 whole characters (a character is one step of
// WideNextLineChar) and terminates: 2 when the whole text fit, else 1.
int CopyWholeChars(WCHAR* out, int capacity, const WCHAR* text, int n);
