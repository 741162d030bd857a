/*
 * Converts text between code pages and UTF-16 by one of three routes chosen from the page id:
 * 256-entry tables for single-byte pages, routines for the Unicode forms, and ICU for the listed
 * multi-byte pages. The outer functions first normalize the id through TableId, while the
 * CodePageTable functions expect an id in that form. Lengths are in bytes or in units depending on
 * the function, and whether the terminator is counted differs too, so check both before combining
 * calls. Unknown pages generally give 0 or a null name.
 */
#include "engine/i18n/CodePages.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/codepage.h"

namespace kvodb_utils {
namespace {

// Frozen: stored tables and text files name their encodings by these
// numbers and names. Sorted by number.
constexpr SCharsetCodePage kCharsetCodePages[] = {
    {437, "cp437"}, {708, "ASMO-708"}, {775, "cp775"}, {850, "cp850"}, {852, "cp852"}, {855, "cp855"},
    {857, "cp857"}, {860, "cp860"}, {861, "cp861"}, {862, "cp862"}, {863, "cp863"}, {864, "cp864"}, {865, "cp865"},
    {866, "cp866"}, {869, "cp869"}, {874, "windows-874"}, {932, "Shift_JIS"}, {936, "GB2312"}, {949, "EUC-KR"},
    {950, "Big5"}, {1200, "UTF-16LE"}, {1201, "UTF-16BE"}, {1250, "windows-1250"}, {1251, "windows-1251"},
    {1252, "windows-1252"}, {1253, "windows-1253"}, {1254, "windows-1254"}, {1255, "windows-1255"},
    {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"}, {12000, "UTF-32LE"}, {12001, "UTF-32BE"},
    {20866, "KOI8-R"}, {21866, "KOI8-U"}, {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8-I"}, {50221, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"}, {51932, "EUC-JP"}, {52936, "HZ-GB-2312"}, {65000, "UTF-7"}, {65001, "UTF-8"},
};
// Stops the build when a row is added or lost by accident.
static_assert(std::size(kCharsetCodePages) == 51);

// ---- Single-byte maps (generated). ----
struct TableRow {
    std::uint32_t id;
    const char* icuName;
    // The UTF-16 unit for each byte value; U+FFFD marks a byte without a meaning in the page.
    std::uint16_t units[256];
};
constexpr TableRow kTables[] = {
#include "engine/i18n/CodePageTables.inc"
};
constexpr int kTableCount = static_cast<int>(sizeof(kTables) / sizeof(kTables[0]));

// Multi-byte pages converted through ICU by the name table.
constexpr std::uint32_t kLibraryIds[] = {932,   936,   949,   950,   1361,  10001, 10002, 10003,
                                         10008, 20000, 20001, 20002, 20003, 20004, 20005, 20261};

bool IsUnicodeForm(std::uint32_t id) {
    switch (id) {
        case kCodePageUtf7: case kCodePageUtf8: case kCodePageUtf16BE: case kCodePageUtf16LE:
        case kCodePageUtf32BE: case kCodePageUtf32LE: case kCodePageUtf16: case kCodePageUtf32: return true;
        default: return false;
    }
}

// A binary search, so the rows of kTables must stand in ascending id order. The bounds are signed
// because hi becomes -1 for an id below the first row.
const TableRow* FindTable(std::uint32_t id) {
    int lo = 0, hi = kTableCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (kTables[mid].id == id) return &kTables[mid];
        if (kTables[mid].id < id) lo = mid + 1;
        else hi = mid - 1;
    }
    return nullptr;
}

bool IsLibraryId(std::uint32_t id) {
    // kLibraryIds must stay in ascending order for this search.
    return std::binary_search(std::begin(kLibraryIds), std::end(kLibraryIds), id);
}

// Reverse map of one single-byte page: (unit, byte) sorted by unit.
struct Reverse {
    std::vector<std::pair<std::uint16_t, BYTE>> entries;
};
const Reverse& ReverseOf(const TableRow* row) {
    // The maps of all pages are built together on the first call, and the language makes that
    // initialization run once even with several threads.
    static std::vector<Reverse> all = [] {
        std::vector<Reverse> v(kTableCount);
        for (int r = 0; r < kTableCount; ++r) {
            for (int b = 0; b < 256; ++b) {
                const std::uint16_t u = kTables[r].units[b];
                // Undefined bytes (U+FFFD) map nothing back; byte 0 maps only U+0000.
                if (u == 0xFFFD && b != 0) continue;
                v[r].entries.emplace_back(u, static_cast<BYTE>(b));
            }
            // The stable sort keeps bytes that share a unit in byte order, so the lookup in
            // CodePageTableFromWide picks the lowest such byte.
            std::stable_sort(v[r].entries.begin(), v[r].entries.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        return v;
    }();
    // The index comes from the row's address, so row must point into kTables, as the results of
    // FindTable do.
    return all[static_cast<std::size_t>(row - kTables)];
}

int WideLen(const WCHAR* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

// ---- Unicode form routines. Each stops at a zero unit or the byte limit. ----
// UTF-8 to UTF-16 accepting 2- to 6-byte leads; malformed bytes give U+FFFD.
int Utf8ToWide(const BYTE* s, int n, WCHAR* dst, int dstChars) {
    int i = 0, o = 0;
    while (i < n && o < dstChars) {
        BYTE b = s[i];
        if (b == 0) break;
        std::uint32_t cp;
        int extra;
        if (b < 0x80) { cp = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
        else if ((b & 0xFC) == 0xF8) { cp = b & 0x03; extra = 4; }
        else if ((b & 0xFE) == 0xFC) { cp = b & 0x01; extra = 5; }
        else { cp = 0xFFFD; extra = 0; }
        ++i;
        for (int k = 0; k < extra; ++k) {
            // The byte that breaks a sequence is not consumed and is decoded on its own next: E2
            // 41 gives U+FFFD and then A. A sequence cut off by the end of input gives U+FFFD as
            // well.
            if (i >= n || (s[i] & 0xC0) != 0x80) { cp = 0xFFFD; break; }
            cp = (cp << 6) | (s[i++] & 0x3F);
        }
        // The five- and six-byte leads, and some four-byte ones, can reach values beyond Unicode.
        if (cp > 0x10FFFF) cp = 0xFFFD;
        if (cp >= 0x10000) {
            // A pair that does not fit whole is left out, so the output never ends in half of one.
            if (o + 2 > dstChars) break;
            // F0 9F 98 80 decodes to 0x1F600; less 0x10000 that is 0xF600, which splits into D83D
            // and DE00.
            cp -= 0x10000;
            if (dst) { dst[o] = static_cast<WCHAR>(0xD800 + (cp >> 10)); dst[o + 1] = static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)); }
            o += 2;
        } else {
            if (dst) dst[o] = static_cast<WCHAR>(cp);
            ++o;
        }
    }
    return o;
}

int WideToUtf8(const WCHAR* s, BYTE* dst, int dstBytes) {
    int o = 0;
    for (int i = 0; s[i]; ++i) {
        std::uint32_t cp = s[i];
        // Reading s[i + 1] stays inside the string, since s[i] is not zero and the terminator
        // follows at the latest. A surrogate without its partner is not joined and goes out as
        // three bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        BYTE buf[4];
        int k;
        if (cp < 0x80) { buf[0] = static_cast<BYTE>(cp); k = 1; }
        else if (cp < 0x800) { buf[0] = static_cast<BYTE>(0xC0 | (cp >> 6)); buf[1] = static_cast<BYTE>(0x80 | (cp & 0x3F)); k = 2; }
        else if (cp < 0x10000) { buf[0] = static_cast<BYTE>(0xE0 | (cp >> 12)); buf[1] = static_cast<BYTE>(0x80 | ((cp >> 6) & 0x3F)); buf[2] = static_cast<BYTE>(0x80 | (cp & 0x3F)); k = 3; }
        else { buf[0] = static_cast<BYTE>(0xF0 | (cp >> 18)); buf[1] = static_cast<BYTE>(0x80 | ((cp >> 12) & 0x3F)); buf[2] = static_cast<BYTE>(0x80 | ((cp >> 6) & 0x3F)); buf[3] = static_cast<BYTE>(0x80 | (cp & 0x3F)); k = 4; }
        // Stops before a character that would not fit whole. No terminator is written here;
        // CodePageTableFromWide adds it.
        if (o + k > dstBytes) break;
        std::memcpy(dst + o, buf, static_cast<std::size_t>(k));
        o += k;
    }
    return o;
}

std::uint32_t LoadUnit(const BYTE* p, int width, bool big) {
    std::uint32_t v = 0;
    // k counts from the least significant byte. FE FF read as big-endian takes p[1] first, then
    // p[0], and gives 0xFEFF.
    for (int k = 0; k < width; ++k) v |= static_cast<std::uint32_t>(p[big ? width - 1 - k : k]) << (8 * k);
    return v;
}
void StoreUnit(BYTE* p, std::uint32_t v, int width, bool big) {
    for (int k = 0; k < width; ++k) p[big ? width - 1 - k : k] = static_cast<BYTE>(v >> (8 * k));
}

// UTF-16 / UTF-32 forms: unit width, byte order, byte-order mark.
struct UnitForm {
    int width;
    bool big;
    bool mark;
};
// The default stands for marked UTF-32, so only ids of UTF-16 and UTF-32 forms may come here; the
// callers take out UTF-8 and UTF-7 first.
UnitForm FormOf(std::uint32_t id) {
    switch (id) {
        case kCodePageUtf16BE: return {2, true, false};
        case kCodePageUtf16LE: return {2, false, false};
        case kCodePageUtf32BE: return {4, true, false};
        case kCodePageUtf32LE: return {4, false, false};
        case kCodePageUtf16: return {2, false, true};
        default: return {4, false, true};
    }
}

// Units of src (after the mark) into dst; -1 when a marked form has no mark.
int UnitsToWide(const BYTE* s, int n, std::uint32_t id, WCHAR* dst, int dstChars) {
    UnitForm f = FormOf(id);
    int i = 0;
    if (f.mark) {
        if (n < f.width) return -1;
        // The mark is read as little-endian whatever the text is, so its value tells the order: FF
        // FE gives 0xFEFF and means little-endian, FE FF gives 0xFFFE and means big-endian.
        const std::uint32_t m = LoadUnit(s, f.width, false);
        if (f.width == 2 ? m == 0xFEFF : m == 0x0000FEFFu) f.big = false;
        else if (f.width == 2 ? m == 0xFFFE : m == 0xFFFE0000u) f.big = true;
        else return -1;
        i = f.width;
    }
    int o = 0;
    for (; i + f.width <= n && o < dstChars; i += f.width) {
        const std::uint32_t u = LoadUnit(s + i, f.width, f.big);
        if (u == 0) break;
        if (dst) dst[o] = static_cast<WCHAR>(u & 0xFFFF);
        ++o;
    }
    return o;
}

int WideToUnits(const WCHAR* s, std::uint32_t id, BYTE* dst, int dstBytes) {
    const UnitForm f = FormOf(id);
    int o = 0;
    if (f.mark) {
        // Without room for the mark nothing is written at all.
        if (o + f.width > dstBytes) return 0;
        // Marked forms are written little-endian, matching the false that FormOf gives for big, so
        // UnitsToWide reads them back in the same order.
        StoreUnit(dst, 0xFEFF, f.width, false);
        o += f.width;
    }
    for (int i = 0; s[i] && o + f.width <= dstBytes; ++i, o += f.width) StoreUnit(dst + o, s[i], f.width, f.big);
    return o;
}

// UTF-7 through ICU's converter.
int IcuToWide(const char* name, const BYTE* s, int n, WCHAR* dst, int dstChars) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &status);
    if (U_FAILURE(status)) return 0;
    // The whole input is converted here first; the limit dstChars and the stop at a zero unit are
    // applied in the copy below.
    std::vector<UChar> out(static_cast<std::size_t>(n) * 2 + 2);
    status = U_ZERO_ERROR;
    int len = ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()), reinterpret_cast<const char*>(s), n, &status);
    ucnv_close(c);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return 0;
    int o = 0;
    for (; o < len && o < dstChars && out[static_cast<std::size_t>(o)]; ++o)
        if (dst) dst[o] = out[static_cast<std::size_t>(o)];
    return o;
}

int UnicodeToWide(const BYTE* s, int n, std::uint32_t id, WCHAR* dst, int dstChars) {
    if (id == kCodePageUtf8) return Utf8ToWide(s, n, dst, dstChars);
    if (id == kCodePageUtf7) return IcuToWide("UTF-7", s, n, dst, dstChars);
    return UnitsToWide(s, n, id, dst, dstChars);
}

int UnicodeFromWide(const WCHAR* s, std::uint32_t id, BYTE* dst, int dstBytes) {
    if (id == kCodePageUtf8) return WideToUtf8(s, dst, dstBytes);
    if (id == kCodePageUtf7) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open("UTF-7", &status);
        if (U_FAILURE(status)) return 0;
        status = U_ZERO_ERROR;
        const int len = ucnv_fromUChars(c, reinterpret_cast<char*>(dst), dstBytes, s, WideLen(s), &status);
        ucnv_close(c);
        // ICU reports too small a dst as a failure, so UTF-7 then gives 0, where UTF-8 would give
        // the part that fits.
        return U_FAILURE(status) ? 0 : std::min(len, dstBytes);
    }
    return WideToUnits(s, id, dst, dstBytes);
}

// Brings the accepted spellings of an id to the one the tables and IsUnicodeForm use: 65001
// becomes kCodePageUtf8, 65000 becomes kCodePageUtf7, and a packed id becomes its page number.
std::uint32_t TableId(std::uint32_t id) {
    id = DecodeCodePageId(id);
    if (id == 65000) return kCodePageUtf7;
    if (id == 65001) return kCodePageUtf8;
    return id;
}

}  // namespace

// Ids up to 0xFFFF are returned unchanged. In a larger one the page number sits in the upper half:
// 0x03A40000 gives 0x03A4, which is 932. A low byte of 0xFF marks an encoding constant in the
// lower half instead, of which only UTF-7 and UTF-8 are accepted.
std::uint32_t DecodeCodePageId(std::uint32_t id) {
    if (id <= 0xFFFF) return id;
    if ((id & 0xFF) == 0xFF) {
        const std::uint32_t low = id & 0xFFFF;
        if (low == kCodePageUtf7) return 65000;
        if (low == kCodePageUtf8) return 65001;
        return 0;
    }
    return id >> 16;
}

// The size of the smallest unit, which is also the size of a terminator, and not the longest
// character: 932 gives 1 although its characters may take two bytes. An id ending in 0xFF that is
// not listed gives -1.
int CodePageCharWidth(std::uint32_t id) {
    if ((id & 0xFF) != 0xFF) return 1;
    switch (id) {
        case kCodePageUtf7: case kCodePageUtf8: return 1;
        case kCodePageUtf16BE: case kCodePageUtf16LE: case kCodePageUtf16: return 2;
        case kCodePageUtf32BE: case kCodePageUtf32LE: case kCodePageUtf32: return 4;
        default: return -1;
    }
}

int CodePageTextBytes(const void* text, std::uint32_t id, int limit) {
    if (!text || limit <= 0) return 0;
    const BYTE* p = static_cast<const BYTE*>(text);
    int w = CodePageCharWidth(id);
    if (w < 1) w = 1;
    int n = 0;
    // Steps by whole units, so a zero byte inside a unit does not end the text: 41 00 42 00 00 00
    // in UTF-16LE measures 4. A tail shorter than a unit is not counted.
    for (; n + w <= limit; n += w) {
        bool zero = true;
        for (int k = 0; k < w; ++k) zero = zero && p[n + k] == 0;
        if (zero) break;
    }
    return n;
}

// Names come from the platform's code-page table (its tableName column).
const char* CodePageName(std::uint32_t id) {
    // The binary search relies on the platform's table being ordered by page number.
    const auto rows = win32::CodePageTable();
    const auto it = std::lower_bound(rows.begin(), rows.end(), id,
                                     [](const win32::CodePageRow& r, std::uint32_t v) { return r.cp < v; });
    return it != rows.end() && it->cp == id ? it->tableName : nullptr;
}

std::span<const SCharsetCodePage> CharsetCodePageTable() { return kCharsetCodePages; }

const char* CharsetNameOfCodePage(std::uint32_t codePage) {
    // Needs kCharsetCodePages sorted by number; a page not listed gives null.
    const auto it = std::lower_bound(std::begin(kCharsetCodePages), std::end(kCharsetCodePages), codePage,
                                     [](const SCharsetCodePage& e, std::uint32_t cp) { return e.codePage < cp; });
    return it != std::end(kCharsetCodePages) && it->codePage == codePage ? it->name : nullptr;
}

std::uint32_t CodePageIdOfName(const char* name) {
    // Built once, on the first call. emplace keeps the first entry, so a name shared by several
    // pages yields the row that comes first in the table. Names are matched exactly, case
    // included.
    static const std::map<std::string, std::uint32_t> byName = [] {
        std::map<std::string, std::uint32_t> m;
        for (const win32::CodePageRow& r : win32::CodePageTable())
            if (r.tableName) m.emplace(r.tableName, r.cp);
        return m;
    }();
    if (!name) return 0;
    const auto it = byName.find(name);
    return it == byName.end() ? 0 : it->second;
}

bool CodePageIsKnown(std::uint32_t id) {
    id = TableId(id);
    return FindTable(id) || IsUnicodeForm(id) || IsLibraryId(id);
}

// Converts through a UnicodeString and returns the bytes produced, including a terminator it adds.
// dstLimit counts UTF-16 units of that intermediate text, not bytes of dst, so the caller must
// size dst for the converted bytes and the terminator. With dst null only the size is returned.
int ConvertCodePage(const void* src, std::uint32_t srcId, void* dst, std::uint32_t dstId, int srcBytes, int dstLimit) {
    const char* from = CodePageName(srcId);
    const char* to = CodePageName(dstId);
    if (!from || !to || !src || dstLimit <= 0) return 0;
    // A source length of zero or less means the text runs up to its zero unit.
    if (srcBytes <= 0) srcBytes = CodePageTextBytes(src, srcId, 0x7FFFFFFF);
    const icu::UnicodeString text(static_cast<const char*>(src), srcBytes, from);
    if (text.isBogus()) return 0;
    const int chars = std::min(text.length(), dstLimit);
    std::vector<char> work(static_cast<std::size_t>(chars) * 6 + 6);
    const int32_t len = text.extract(0, chars, work.data(), static_cast<uint32_t>(work.size()), to);
    // extract answers the length it needs even when that exceeds the buffer, so a longer result is
    // refused here.
    if (len < 0 || static_cast<std::size_t>(len) > work.size()) return 0;
    int total = len;
    // Text that already ends in a zero character gets no second terminator.
    const bool lastIsZero = chars > 0 && text.charAt(chars - 1) == 0;
    if (!lastIsZero) {
        const int w = std::max(1, CodePageCharWidth(dstId));
        if (static_cast<std::size_t>(len + w) <= work.size()) {
            std::memset(work.data() + len, 0, static_cast<std::size_t>(w));
            total += w;
        }
    }
    if (dst) std::memcpy(dst, work.data(), static_cast<std::size_t>(total));
    return total;
}

// Returns bytes written, without a terminator, or -1 for a marked form that lacks its mark;
// CodePageToWide turns the -1 into an empty text.
int CodePageTableToWide(const void* src, std::uint32_t id, int srcBytes, WCHAR* dst, int dstBytes) {
    if (!src || srcBytes <= 0 || dstBytes < 2) return 0;
    const BYTE* s = static_cast<const BYTE*>(src);
    if (const TableRow* row = FindTable(id)) {
        const int n = std::min(dstBytes / 2, srcBytes);
        int o = 0;
        // One byte gives one unit, up to a zero byte or a full dst; an odd dstBytes such as 7
        // leaves room for 3 units.
        for (; o < n && s[o]; ++o) dst[o] = row->units[s[o]];
        return o * 2;
    }
    if (IsUnicodeForm(id)) {
        const int chars = UnicodeToWide(s, srcBytes, id, dst, dstBytes / 2);
        return chars < 0 ? -1 : chars * 2;  // -1: a marked form without its mark
    }
    if (IsLibraryId(id)) {
        // Through ICU into UTF-16LE. The conversion appends a terminator
        // behind a full result, so it goes into a buffer one unit longer;
        // the terminator is neither copied nor counted.
        std::vector<WCHAR> work(static_cast<std::size_t>(dstBytes / 2) + 1);
        const int got = ConvertCodePage(src, id, work.data(), kCodePageUtf16LE, srcBytes, dstBytes / 2);
        // When dst is filled the minimum cuts off the terminator; when it is not, the loop below
        // removes it: two characters give 3 units here and then 2. Zero units at the end of the
        // source go the same way.
        int chars = std::min(got / 2, dstBytes / 2);
        while (chars > 0 && work[static_cast<std::size_t>(chars - 1)] == 0) --chars;
        std::copy_n(work.data(), chars, dst);
        return chars * 2;
    }
    return 0;
}

int CodePageTableLength(const void* src, std::uint32_t id, int srcBytes) {
    if (!src || srcBytes <= 0) return 0;
    const BYTE* s = static_cast<const BYTE*>(src);
    // The byte count is returned without looking for a zero byte, where the conversion stops at
    // one, so this can exceed the units actually written.
    if (FindTable(id)) return srcBytes;
    if (IsUnicodeForm(id)) return std::max(0, UnicodeToWide(s, srcBytes, id, nullptr, 0x7FFFFFFF));
    if (IsLibraryId(id)) {
        const char* name = CodePageName(id);
        if (!name) return 0;
        const icu::UnicodeString text(static_cast<const char*>(src), srcBytes, name);
        return text.isBogus() ? 0 : text.length();
    }
    return 0;
}

int CodePageTableFromWide(const WCHAR* src, std::uint32_t id, void* dst, int dstBytes) {
    if (!src || !dst || dstBytes <= 0) return 0;
    BYTE* d = static_cast<BYTE*>(dst);
    if (const TableRow* row = FindTable(id)) {
        const Reverse& rev = ReverseOf(row);
        int o = 0;
        for (; src[o] && o < dstBytes; ++o) {
            // A unit the page lacks becomes a question mark; a character outside the BMP becomes
            // two, one per surrogate.
            const auto it = std::lower_bound(rev.entries.begin(), rev.entries.end(), src[o],
                                             [](const auto& e, WCHAR u) { return e.first < u; });
            d[o] = it != rev.entries.end() && it->first == src[o] ? it->second : static_cast<BYTE>('?');
        }
        // The terminator is written only if room is left and is not counted, so a result equal to
        // dstBytes means dst has none.
        if (o < dstBytes) d[o] = 0;
        return o;
    }
    if (IsUnicodeForm(id)) {
        const int n = UnicodeFromWide(src, id, d, dstBytes);
        const int w = CodePageCharWidth(id);
        // The terminator takes a full unit of the form, for example 4 bytes in UTF-32.
        if (n + w <= dstBytes) std::memset(d + n, 0, static_cast<std::size_t>(w));
        return n;
    }
    if (IsLibraryId(id)) {
        const int len = WideLen(src);
        // Larger than the len * 6 + 6 bytes that ConvertCodePage can give back for len units.
        std::vector<BYTE> tmp(static_cast<std::size_t>(len) * 6 + 8);
        const int got = ConvertCodePage(src, kCodePageUtf16LE, tmp.data(), id, len * 2, len);
        // The listed multi-byte pages have a width of 1, so their terminator is one byte. An empty
        // source gives got 0, which the maximum turns into 0 instead of -1.
        int n = std::max(0, got - 1);  // without the terminator
        if (n > dstBytes) n = dstBytes;
        std::memcpy(d, tmp.data(), static_cast<std::size_t>(n));
        if (n < dstBytes) d[n] = 0;
        return n;
    }
    return 0;
}

// Returns the bytes written including the two of the terminator: abc in UTF-8 gives 8, and a text
// that yields nothing gives 2. A result of 0 means bad arguments or an unknown page, and dst is
// then untouched.
int CodePageToWide(const void* src, std::uint32_t id, WCHAR* dst, int srcBytes, int dstChars) {
    if (!dst || dstChars <= 0 || !src || srcBytes <= 0) return 0;
    const std::uint32_t tid = TableId(id);
    if (!CodePageIsKnown(tid)) return 0;
    // One character stays free for the terminator.
    int bytes = dstChars > 1 ? CodePageTableToWide(src, tid, srcBytes, dst, (dstChars - 1) * 2) : 0;
    if (bytes < 0) bytes = 0;
    dst[bytes / 2] = 0;
    return bytes + 2;
}

// Counts units without a terminator, so a buffer for CodePageToWide needs one more.
int CodePageWideLength(const void* src, std::uint32_t id, int srcBytes) {
    return CodePageTableLength(src, TableId(id), srcBytes);
}

int CodePageFromWide(const WCHAR* src, std::uint32_t id, void* dst, int dstBytes) {
    return CodePageTableFromWide(src, TableId(id), dst, dstBytes);
}

}  // namespace kvodb_utils
