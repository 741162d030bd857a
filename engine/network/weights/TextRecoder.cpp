/*
 * Converts text between UTF-16 and the bytes of one code page, with separate paths for the Unicode
 * forms and a CCodePageConverter for other pages. SetCodePage has to succeed first: conversions
 * and size queries refuse to run until m_open is set. Text a converter rejects comes out as
 * question marks and counts as complete, so bad text alone does not make Convert or ToWide fail.
 * Big-endian forms are swapped after writing and, in the shared m_swapBuffer, before reading, so
 * two threads must not use one object at once.
 */
#include "engine/network/weights/TextRecoder.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "engine/core/runtime/ThreadState.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/i18n/CodePages.h"

namespace {

// The target holds 40 bytes. strncpy leaves a name of 39 or more characters unterminated, so the
// last byte is set by hand.
void CopyName(char* out, const char* name) {
    std::strncpy(out, name, 39);
    out[39] = 0;
}

// Counts code points: a high surrogate followed by a low one counts once, an unpaired surrogate
// counts as one by itself. The units D83D DE00 0041 give 2.
int Utf32Length(const WCHAR* text, int n) {
    int count = 0;
    for (int i = 0; i < n; ++i, ++count)
        if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
    return count;
}

// Reverses the bytes inside each whole unit, so 00 41 becomes 41 00 with unit 2. Bytes left over
// at the end stay as they are.
void SwapUnits(BYTE* p, int bytes, int unit) {
    for (int i = 0; i + unit <= bytes; i += unit)
        for (int a = 0, b = unit - 1; a < b; ++a, --b) std::swap(p[i + a], p[i + b]);
}

// Stands in for a failed conversion with one question mark per input unit, cut to the capacity. It
// reports complete even when cut, so ToWideGrowing does not try again. The capacity must be at
// least 1.
int FillQuestionMarks(WCHAR* out, int capacity, int inputChars) {
    const int n = inputChars < capacity - 1 ? inputChars : capacity - 1;
    for (int i = 0; i < n; ++i) out[i] = u'?';
    out[n] = 0;
    return kConvertComplete;
}

}  // namespace

const char* RecoderCodePageName(std::uint32_t codePage) {
    switch (codePage) {
        case 1200: return "UTF-16LE";
        case 1201: return "UTF-16BE";
        case 65001: return "UTF-8";
        default: break;
    }
    // The low byte 0xFF marks the Unicode forms, so a page number ending in it gets no name here.
    if ((codePage & 0xFF) == 0xFF) return nullptr;
    return kvodb_utils::CodePageName(codePage);
}

int CopyWholeChars(WCHAR* out, int capacity, const WCHAR* text, int n) {
    if (capacity <= 0) return kConvertFailed;
    if (n < capacity) {
        if (n > 0) std::memcpy(out, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
        out[n] = 0;
        return kConvertComplete;
    }
    // Longest prefix of whole characters shorter than the capacity.
    std::vector<WCHAR> z(text, text + n);
    // WideNextLineChar is given no length, so the copy ends in a 0 it can meet at the end of the
    // text.
    z.push_back(0);
    const WCHAR* p = z.data();
    int keep = 0;
    while (p - z.data() < n) {
        int status = 0;
        const WCHAR* next = WideNextLineChar(p, &status);
        // A step that does not advance would loop for ever; it is taken as one unit.
        if (next == p) next = p + 1;
        if (next - z.data() > capacity - 1) break;
        p = next;
        keep = static_cast<int>(p - z.data());
    }
    if (keep > 0) std::memcpy(out, text, static_cast<std::size_t>(keep) * sizeof(WCHAR));
    out[keep] = 0;
    return kConvertTruncated;
}

bool CTextRecoder::SetCodePage(std::uint32_t id) {
    if (m_open) return true;
    // Set before the checks, so CodePage() also returns an id that was refused; m_open alone tells
    // success.
    m_id = id;
    m_utf16 = m_utf32 = m_swap = false;
    if ((id & 0xFF) == 0xFF) {
        switch (id) {
            case 511: CopyName(m_sourceName, "UTF-8"); break;
            case 767: CopyName(m_sourceName, "UTF-16BE"); m_utf16 = m_swap = true; break;
            case 1023: CopyName(m_sourceName, "UTF-16LE"); m_utf16 = true; break;
            case 1279: CopyName(m_sourceName, "UTF-32BE"); m_utf32 = m_swap = true; break;
            case 1535: CopyName(m_sourceName, "UTF-32LE"); m_utf32 = true; break;
            default: return false;
        }
    } else {
        // For example 0x04E40000 gives page 0x04E4, which is 1252, the same page as the plain id
        // 1252.
        const std::uint32_t page = id > 0xFFFF ? id >> 16 : id;
        const char* name = RecoderCodePageName(page);
        if (!name) return false;
        CopyName(m_sourceName, name);
        // Page 1200 is already the wide form and needs no converter. The Unicode form ids do not
        // open m_source either, so their paths must not use it.
        if (!Plain() && !m_source.Open(name)) return false;
    }
    CopyName(m_targetName, "UTF-16LE");
    m_open = true;
    return true;
}

// True for both id 1023 and Windows page 1200; the second leaves m_utf16 unset, which is why
// callers test the two together.
bool CTextRecoder::Plain() const { return strcasecmp(m_sourceName, "UTF-16LE") == 0; }

bool CTextRecoder::GetOutputSize(const WCHAR* text, int n, int* size) {
    if (!m_open || n < 0) return false;
    // Two bytes per unit and two for the terminator: 5 units need 12 bytes.
    if (Plain() || m_utf16) {
        *size = 2 * n + 2;
        return true;
    }
    if (m_utf32) {
        *size = 4 * Utf32Length(text, n) + 4;
        return true;
    }
    int32_t length = 0;
    if (m_id == 511) {
        if (!WideToUtf8Length(text, &length, n)) return false;
    } else if (!m_source.GetByteLength(text, &length, n)) {
        return false;
    }
    *size = length + 1;
    return true;
}

int CTextRecoder::Convert(const WCHAR* text, int n, BYTE* buffer, int size) {
    if (!m_open || !buffer) return kConvertFailed;
    const int unit = m_utf16 ? 2 : m_utf32 ? 4 : 1;
    if (size < unit) return kConvertFailed;
    if (Plain() || m_utf16) {
        // The buffer taken as size / 2 wide characters.
        std::vector<WCHAR> out(static_cast<std::size_t>(size / 2));
        // An odd last byte of the buffer is left alone: size 7 gives room for three units, the
        // terminator among them.
        const int r = CopyWholeChars(out.data(), size / 2, text, n);
        std::memcpy(buffer, out.data(), out.size() * sizeof(WCHAR));
        // Swapping comes last because the copy and the search for the terminator work on units in
        // host order.
        if (m_swap && r != kConvertFailed) {
            int len = 0;
            while (len < size / 2 && out[static_cast<std::size_t>(len)]) ++len;
            SwapUnits(buffer, 2 * len, 2);
        }
        return r;
    }
    int r;
    if (m_utf32) {
        std::vector<UChar32> out(static_cast<std::size_t>(size / 4));
        r = WideToUtf32(out.data(), size / 4, text, n);
        std::memcpy(buffer, out.data(), out.size() * 4);
        // A rejected text becomes one question mark per code point, written in host order so that
        // the swap below still applies to it.
        if (r == kConvertFailed) {
            const int count = Utf32Length(text, n) < size / 4 - 1 ? Utf32Length(text, n) : size / 4 - 1;
            for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = u'?';
            out[static_cast<std::size_t>(count)] = 0;
            std::memcpy(buffer, out.data(), out.size() * 4);
            r = kConvertComplete;
        }
        if (m_swap) {
            int len = 0;
            while (len < size / 4 && out[static_cast<std::size_t>(len)]) ++len;
            SwapUnits(buffer, 4 * len, 4);
        }
        return r;
    }
    char* bytes = reinterpret_cast<char*>(buffer);
    r = m_id == 511 ? WideToUtf8(bytes, size, text, n) : m_source.ConvertToBytes(bytes, size, text, n);
    if (r == kConvertFailed) {
        const int count = n < size - 1 ? n : size - 1;
        std::memset(bytes, '?', static_cast<std::size_t>(count));
        bytes[count] = 0;
        r = kConvertComplete;
    }
    return r;
}

// The caller's bytes are not changed: a swapped form is copied first. The result may point into
// m_swapBuffer and then holds only until the next call.
const BYTE* CTextRecoder::Unswapped(const BYTE* bytes, int length) {
    if (!m_swap) return bytes;
    try {
        if (m_swapBuffer.size() < static_cast<std::size_t>(length)) m_swapBuffer.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (length > 0) std::memcpy(m_swapBuffer.data(), bytes, static_cast<std::size_t>(length));
    SwapUnits(m_swapBuffer.data(), length, m_utf16 ? 2 : 4);
    return m_swapBuffer.data();
}

bool CTextRecoder::GetWideSize(const BYTE* bytes, int length, int* count) {
    if (!m_open || length < 0) return false;
    if (Plain() || m_utf16) {
        *count = length / 2 + 1;
        return true;
    }
    const BYTE* src = Unswapped(bytes, length);
    if (!src) return false;
    if (m_utf32) {
        int32_t units = 0;
        for (int i = 0; i + 4 <= length; i += 4) {
            UChar32 c;
            std::memcpy(&c, src + i, 4);
            // A code point above 0xFFFF takes a surrogate pair, two wide units.
            units += c > 0xFFFF ? 2 : 1;
        }
        *count = units + 1;
        return true;
    }
    int32_t wide = 0;
    const char* text = reinterpret_cast<const char*>(src);
    if (m_id == 511) {
        if (!Utf8ToWideLength(text, &wide, length)) return false;
    } else if (!m_source.GetWideLength(text, &wide, length)) {
        return false;
    }
    *count = wide + 1;
    return true;
}

int CTextRecoder::ToWide(const BYTE* bytes, int length, WCHAR* buffer, int capacity) {
    if (!m_open || capacity <= 0 || !buffer || length < 0) return kConvertFailed;
    const BYTE* src = Unswapped(bytes, length);
    if (!src) return kConvertFailed;
    if (Plain() || m_utf16) {
        // The copy gives the units proper alignment whatever the address of the bytes; the extra
        // element keeps the vector from being empty when length is 0 or 1.
        std::vector<WCHAR> text(static_cast<std::size_t>(length / 2) + 1);
        if (length >= 2) std::memcpy(text.data(), src, static_cast<std::size_t>(length / 2) * 2);
        return CopyWholeChars(buffer, capacity, text.data(), length / 2);
    }
    int r;
    if (m_utf32) {
        std::vector<UChar32> text(static_cast<std::size_t>(length / 4) + 1);
        if (length >= 4) std::memcpy(text.data(), src, static_cast<std::size_t>(length / 4) * 4);
        r = Utf32ToWide(buffer, capacity, text.data(), length / 4);
        if (r == kConvertFailed) r = FillQuestionMarks(buffer, capacity, length / 4);
        return r;
    }
    const char* text = reinterpret_cast<const char*>(src);
    r = m_id == 511 ? Utf8ToWide(buffer, capacity, text, length) : m_source.ConvertToWide(buffer, capacity, text, length);
    if (r == kConvertFailed) r = FillQuestionMarks(buffer, capacity, length);
    return r;
}

int CTextRecoder::ToWideGrowing(const BYTE* bytes, int length, std::vector<WCHAR>& buffer) {
    try {
        if (buffer.empty()) buffer.resize(1);
        int r = ToWide(bytes, length, buffer.data(), static_cast<int>(buffer.size()));
        // Only a truncated result is tried again. The second pass starts from the first byte, and
        // the larger buffer stays with the caller, so later values of that size fit at once.
        if (r != kConvertTruncated) return r;
        int need = 0;
        if (!GetWideSize(bytes, length, &need)) return kConvertFailed;
        buffer.assign(static_cast<std::size_t>(need) + 1, 0);
        return ToWide(bytes, length, buffer.data(), need + 1);
    } catch (const std::bad_alloc&) {
        return kConvertFailed;
    }
}
