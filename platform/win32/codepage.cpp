// Code pages over ICU converters, and locale facts from an LCID table and ICU
// locale data.
#include "platform/win32/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/ucnv_cb.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unorm2.h>
#include <unicode/unum.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/win32/detail/host.h"
#include "platform/win32/error.h"

namespace {

// ---- Code page table ------------------------------------------------------------

using win32::CodePageRow;

// Sorted by code page number (binary search). 932 is Shift_JIS and 21866
// KOI8-U in the tables' names too (the Windows meaning of those numbers).
constexpr CodePageRow kCodePages[] = {
    {255, nullptr, 0, nullptr, false, "UTF-7"},
    {437, "ibm-437", 1, nullptr, true, "IBM437"},
    {511, nullptr, 0, nullptr, false, "UTF-8"},
    {708, nullptr, 0, nullptr, false, "ASMO-708"},
    {709, nullptr, 0, nullptr, false, "windows-709"},
    {710, nullptr, 0, nullptr, false, "windows-710"},
    {720, "ibm-720", 1, nullptr, true, "windows-720"},
    {737, "ibm-737", 1, nullptr, true, "windows-737"},
    {767, nullptr, 0, nullptr, false, "UTF-16BE"},
    {775, "ibm-775", 1, nullptr, true, "windows-775"},
    {850, "ibm-850", 1, nullptr, true, "IBM850"},
    {852, "ibm-852", 1, nullptr, true, "IBM852"},
    {855, "ibm-855", 1, nullptr, true, "IBM855"},
    {857, "ibm-857", 1, nullptr, true, "IBM857"},
    {858, "ibm-858", 1, nullptr, true, nullptr},
    {860, "ibm-860", 1, nullptr, true, "IBM860"},
    {861, "ibm-861", 1, nullptr, true, "IBM861"},
    {862, "ibm-862", 1, nullptr, true, "IBM862"},
    {863, "ibm-863", 1, nullptr, true, "IBM863"},
    {864, "ibm-864", 1, nullptr, true, "IBM864"},
    {865, "ibm-865", 1, nullptr, true, "IBM865"},
    {866, "ibm-866", 1, nullptr, true, "IBM866"},
    {869, "ibm-869", 1, nullptr, true, "IBM869"},
    {874, "windows-874", 1, nullptr, true, "windows-874"},
    {932, "ibm-943_P15A-2003", 2, "\x81\x9f\xe0\xfc", true, "Shift_JIS"},  // the Windows Shift_JIS
    {936, "windows-936", 2, "\x81\xfe", true, "windows-936"},
    {949, "windows-949", 2, "\x81\xfe", true, "windows-949"},
    {950, "windows-950", 2, "\x81\xfe", true, "windows-950"},
    {1023, nullptr, 0, nullptr, false, "UTF-16LE"},
    {1200, nullptr, 0, nullptr, false, "x-utf-16le"},
    {1250, "windows-1250", 1, nullptr, true, "windows-1250"},
    {1251, "windows-1251", 1, nullptr, true, "windows-1251"},
    {1252, "windows-1252", 1, nullptr, true, "windows-1252"},
    {1253, "windows-1253", 1, nullptr, true, "windows-1253"},
    {1254, "windows-1254", 1, nullptr, true, "windows-1254"},
    {1255, "windows-1255", 1, nullptr, true, "windows-1255"},
    {1256, "windows-1256", 1, nullptr, true, "windows-1256"},
    {1257, "windows-1257", 1, nullptr, true, "windows-1257"},
    {1258, "windows-1258", 1, nullptr, true, "windows-1258"},
    {1279, nullptr, 0, nullptr, false, "UTF-32BE"},
    {1361, nullptr, 0, nullptr, false, "windows-1361"},
    {1535, nullptr, 0, nullptr, false, "UTF-32LE"},
    {1791, nullptr, 0, nullptr, false, "UTF-16"},
    {2047, nullptr, 0, nullptr, false, "UTF-32"},
    {10000, "macintosh", 1, nullptr, true, nullptr},
    {10006, "x-mac-greek", 1, nullptr, true, nullptr},
    {10007, "x-mac-cyrillic", 1, nullptr, true, nullptr},
    {10029, "x-mac-ce", 1, nullptr, true, nullptr},
    {10081, "x-mac-turkish", 1, nullptr, true, nullptr},
    {20000, nullptr, 0, nullptr, false, "windows-20000"},
    {20001, nullptr, 0, nullptr, false, "windows-20001"},
    {20002, nullptr, 0, nullptr, false, "windows-20002"},
    {20003, nullptr, 0, nullptr, false, "windows-20003"},
    {20004, nullptr, 0, nullptr, false, "windows-20004"},
    {20005, nullptr, 0, nullptr, false, "windows-20005"},
    {20127, "US-ASCII", 1, nullptr, true, "US-ASCII"},
    {20261, nullptr, 0, nullptr, false, "windows-20261"},
    {20269, nullptr, 0, nullptr, false, "windows-20269"},
    {20866, "KOI8-R", 1, nullptr, true, "ibm-878_P100-1996"},
    {21027, nullptr, 0, nullptr, false, "*windows-21027"},
    {21866, "KOI8-U", 1, nullptr, true, "KOI8-U"},
    {28591, "ISO-8859-1", 1, nullptr, true, "ISO-8859-1"},
    {28592, "ISO-8859-2", 1, nullptr, true, "iso-8859-2"},
    {28593, "ISO-8859-3", 1, nullptr, true, "iso-8859-3"},
    {28594, "ISO-8859-4", 1, nullptr, true, "iso-8859-4"},
    {28595, "ISO-8859-5", 1, nullptr, true, "iso-8859-5"},
    {28596, "ISO-8859-6", 1, nullptr, true, "iso-8859-6"},
    {28597, "ISO-8859-7", 1, nullptr, true, "iso-8859-7"},
    {28598, "ISO-8859-8", 1, nullptr, true, "iso-8859-8"},
    {28599, "ISO-8859-9", 1, nullptr, true, "iso-8859-9"},
    {28603, "ISO-8859-13", 1, nullptr, true, nullptr},
    {28605, "ISO-8859-15", 1, nullptr, true, nullptr},
    {29001, nullptr, 0, nullptr, false, "windows-29001"},
    {51932, "EUC-JP", 3, nullptr, true, nullptr},
    {51949, "EUC-KR", 2, nullptr, true, nullptr},
    {54936, "GB18030", 4, nullptr, true, nullptr},
    {CP_UTF7, "UTF-7", 5, nullptr, false, nullptr},  // '+' starts a shifted run
    {CP_UTF8, "UTF-8", 4, nullptr, true, nullptr},
};

// Rows without an ICU name count as not found, so 1200 gives null although the table lists it.
// Pseudo pages such as CP_ACP have no row either and must go through resolveCodePage first. The
// binary search relies on the table staying sorted by number.
const CodePageRow* findCodePage(UINT cp) {
    auto it = std::lower_bound(std::begin(kCodePages), std::end(kCodePages), cp,
                               [](const CodePageRow& r, UINT v) { return r.cp < v; });
    return (it != std::end(kCodePages) && it->cp == cp && it->icuName) ? it : nullptr;
}

// The lead bytes are pairs of inclusive bounds ended by a zero. For 932 they are 0x81..0x9F and
// 0xE0..0xFC, so 0x85 is a lead byte and 0xA1 is not. A row without ranges answers false even when
// its characters can take several bytes, as EUC-JP's do.
bool isLeadByte(const CodePageRow& row, unsigned char b) {
    if (!row.leadBytes) return false;
    // Both halves of a pair are tested before use, so the string's own terminator stops the walk.
    // The casts below matter where char is signed, since 0x81 would otherwise compare as a
    // negative number.
    for (const char* p = row.leadBytes; p[0] && p[1]; p += 2)
        if (b >= static_cast<unsigned char>(p[0]) && b <= static_cast<unsigned char>(p[1])) return true;
    return false;
}

// ---- LCID table ----------------------------------------------------------------------

struct LangRow {
    WORD id;  // primary language, or a full LANGID in kLangIdRows
    UINT ansi, oem, mac;  // 0: the locale has no such code page (Unicode only)
};

// Full LANGIDs whose code pages differ from their primary language's.
// Sorted by id.
constexpr LangRow kLangIdRows[] = {
    {0x0404, 950, 950, 10002},   // zh_TW
    {0x0809, 1252, 850, 10000},  // en_GB
    {0x082C, 1251, 866, 10007},  // az Cyrillic
    {0x0843, 1251, 866, 10007},  // uz Cyrillic
    {0x0C04, 950, 950, 10002},   // zh_HK
    {0x0C09, 1252, 850, 10000},  // en_AU
    {0x0C1A, 1251, 855, 10007},  // sr Cyrillic (Serbia and Montenegro)
    {0x1009, 1252, 850, 10000},  // en_CA
    {0x1404, 950, 950, 10002},   // zh_MO
    {0x1409, 1252, 850, 10000},  // en_NZ
    {0x1809, 1252, 850, 10000},  // en_IE
    {0x1C1A, 1251, 855, 10007},  // sr Cyrillic (Bosnia)
    {0x201A, 1251, 855, 10007},  // bs Cyrillic
    {0x281A, 1251, 855, 10007},  // sr Cyrillic (Serbia)
    {0x301A, 1251, 855, 10007},  // sr Cyrillic (Montenegro)
    {0x7C1A, 1251, 855, 10007},  // sr, whose default script is Cyrillic
};

// By primary language. Sorted by id.
constexpr LangRow kPrimaryRows[] = {
    {0x01, 1256, 720, 10004},   // ar
    {0x02, 1251, 866, 10007},   // bg
    {0x03, 1252, 850, 10000},   // ca
    {0x04, 936, 936, 10008},    // zh (Simplified)
    {0x05, 1250, 852, 10029},   // cs
    {0x06, 1252, 850, 10000},   // da
    {0x07, 1252, 850, 10000},   // de
    {0x08, 1253, 737, 10006},   // el
    {0x09, 1252, 437, 10000},   // en
    {0x0A, 1252, 850, 10000},   // es
    {0x0B, 1252, 850, 10000},   // fi
    {0x0C, 1252, 850, 10000},   // fr
    {0x0D, 1255, 862, 10005},   // he
    {0x0E, 1250, 852, 10029},   // hu
    {0x0F, 1252, 850, 10079},   // is
    {0x10, 1252, 850, 10000},   // it
    {0x11, 932, 932, 10001},    // ja
    {0x12, 949, 949, 10003},    // ko
    {0x13, 1252, 850, 10000},   // nl
    {0x14, 1252, 850, 10000},   // no
    {0x15, 1250, 852, 10029},   // pl
    {0x16, 1252, 850, 10000},   // pt
    {0x18, 1250, 852, 10029},   // ro
    {0x19, 1251, 866, 10007},   // ru
    {0x1A, 1250, 852, 10082},   // hr, sr Latin, bs Latin
    {0x1B, 1250, 852, 10029},   // sk
    {0x1C, 1250, 852, 10029},   // sq
    {0x1D, 1252, 850, 10000},   // sv
    {0x1E, 874, 874, 10021},    // th
    {0x1F, 1254, 857, 10081},   // tr
    {0x20, 1256, 720, 10004},   // ur
    {0x21, 1252, 850, 10000},   // id
    {0x22, 1251, 866, 10017},   // uk
    {0x23, 1251, 866, 10007},   // be
    {0x24, 1250, 852, 10029},   // sl
    {0x25, 1257, 775, 10029},   // et
    {0x26, 1257, 775, 10029},   // lv
    {0x27, 1257, 775, 10029},   // lt
    {0x28, 1251, 866, 10007},   // tg
    {0x29, 1256, 720, 10004},   // fa
    {0x2A, 1258, 1258, 10000},  // vi
    {0x2B, 0, 1, 2},            // hy
    {0x2C, 1254, 857, 10081},   // az Latin
    {0x2D, 1252, 850, 10000},   // eu
    {0x2F, 1251, 866, 10007},   // mk
    {0x36, 1252, 850, 10000},   // af
    {0x37, 0, 1, 2},            // ka
    {0x38, 1252, 850, 10000},   // fo
    {0x39, 0, 1, 2},            // hi
    {0x3E, 1252, 850, 10000},   // ms
    {0x3F, 1251, 866, 10007},   // kk
    {0x40, 1251, 866, 10007},   // ky
    {0x41, 1252, 437, 10000},   // sw
    {0x42, 1250, 852, 10029},   // tk
    {0x43, 1254, 857, 10029},   // uz Latin
    {0x44, 1251, 866, 10007},   // tt
    {0x45, 0, 1, 2},            // bn
    {0x46, 0, 1, 2},            // pa
    {0x47, 0, 1, 2},            // gu
    {0x49, 0, 1, 2},            // ta
    {0x4A, 0, 1, 2},            // te
    {0x4B, 0, 1, 2},            // kn
    {0x4C, 0, 1, 2},            // ml
    {0x4E, 0, 1, 2},            // mr
    {0x50, 1251, 866, 10007},   // mn
    {0x56, 1252, 850, 10000},   // gl
    {0x62, 1252, 850, 10000},   // fy
    {0x7F, 1252, 437, 10000},   // invariant
};

// The full language id is tried first and the primary language second. British English (0x0809)
// finds its own row with OEM page 850, while US English (0x0409) has none and falls to primary
// 0x09 with 437. Sort bits above the low 16 are ignored. Null means neither table knows the
// language.
const LangRow* findLang(LCID lcid) {
    const WORD langId = LANGIDFROMLCID(lcid);
    auto byId = [](const LangRow& r, WORD v) { return r.id < v; };
    auto it = std::lower_bound(std::begin(kLangIdRows), std::end(kLangIdRows), langId, byId);
    if (it != std::end(kLangIdRows) && it->id == langId) return it;
    const WORD primary = PRIMARYLANGID(langId);
    auto jt = std::lower_bound(std::begin(kPrimaryRows), std::end(kPrimaryRows), primary, byId);
    if (jt != std::end(kPrimaryRows) && jt->id == primary) return jt;
    return nullptr;
}

// The last resort for the process locale. It must keep a row in the language tables, because
// loadProcessLocale uses its row without a null check.
constexpr LCID kEnglishUS = 0x0409;

// ---- Process locale --------------------------------------------------------------

struct ProcessLocale {
    // Has a row in the language tables, so resolveLcid succeeds for the default locales.
    LCID lcid;
    // Usually the locale's ANSI page, but WIN32_ACP can replace it with another page that has a
    // converter.
    UINT acp;
    UINT oemcp;
    UINT maccp;
};

// Derives the locale from the host environment, then takes the three code pages from its row. An
// unknown, empty, "C" or "POSIX" name ends up as US English, so the result is usable in every
// case.
ProcessLocale loadProcessLocale() {
    std::string name;
    // The first variable with a non-empty value wins, in the POSIX order of precedence; an empty
    // one counts as unset.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const std::optional<std::string> v = win32::detail::GetHostEnv(var);
        if (v && !v->empty()) {
            name = *v;
            break;
        }
    }
    // Cuts the encoding and the modifier, so "de_DE.UTF-8" becomes "de_DE". With neither present
    // the search gives npos and the whole name stays.
    name = name.substr(0, name.find_first_of(".@"));
    LCID lcid = 0;
    if (!name.empty() && name != "C" && name != "POSIX") lcid = uloc_getLCID(name.c_str());
    // ICU may know a locale that the tables here do not, so the row is checked as well as the id.
    if (lcid == 0 || !findLang(lcid)) lcid = kEnglishUS;
    const LangRow* row = findLang(lcid);
    // Unicode-only locales such as Hindi hold 0, 1 and 2 in their rows, which are not real pages.
    // All three choices therefore test the ANSI field and switch together to 1252, 437 and 10000.
    ProcessLocale p{lcid, row->ansi ? row->ansi : 1252, row->ansi ? row->oem : 437,
                    row->ansi ? row->mac : 10000};
    // Overrides the ANSI page alone; the locale and the OEM and Mac pages stay as derived above.
    if (const std::optional<std::string> v = win32::detail::GetHostEnv("WIN32_ACP"); v && !v->empty()) {
        char* end = nullptr;
        unsigned long cp = std::strtoul(v->c_str(), &end, 10);
        // The whole value must be a decimal number of a page with a converter. "1251x" fails on
        // the trailing letter and "1200" on its missing converter, and both leave the locale's
        // page in place.
        if (*end == 0 && cp <= 0xFFFF && findCodePage(static_cast<UINT>(cp)))
            p.acp = static_cast<UINT>(cp);
    }
    return p;
}

// The static local is filled on the first call, with initialization the language makes
// thread-safe. Later changes to the environment have no effect, and the reference stays valid for
// the rest of the process's normal run.
const ProcessLocale& processLocale() {
    static const ProcessLocale p = loadProcessLocale();
    return p;
}

thread_local LCID tThreadLcid = 0;  // 0: follow the process locale

// ---- Per-thread converters ---------------------------------------------------------

// Set when the thread's cache is destroyed. Thread-exit callbacks (see
// win32::AtThreadExit) may still convert after that; they get converters of
// their own. Trivially destructible, so it can be read at any time.
thread_local bool tConvertersGone = false;

// Keeps up to eight open converters per thread, since opening one is costly and an ICU converter
// carries state and callbacks that two threads must not use at once. The array is ordered by
// recency and its empty slots stay at the end.
class ConverterCache {
public:
    // Closes what the thread opened, then raises the flag so that a later ConverterLease does not
    // touch the destroyed cache.
    ~ConverterCache() {
        for (auto& e : entries_)
            if (e.conv) ucnv_close(e.conv);
        tConvertersGone = true;
    }
    // The thread's converter for the row, opened on first use; null when ICU
    // has no data for it. Most recently used first.
    UConverter* get(const CodePageRow& row) {
        // The page number is the key. The converter pointer is tested too, so an empty slot is
        // never taken for a hit.
        for (std::size_t i = 0; i < kSize; ++i) {
            if (entries_[i].conv && entries_[i].cp == row.cp) {
                Entry hit = entries_[i];
                // Moves the entries ahead of the hit down by one and puts the hit in front: A B C
                // with a hit on C becomes C A B. The hit was copied first because the shift
                // overwrites its slot.
                for (std::size_t j = i; j > 0; --j) entries_[j] = entries_[j - 1];
                entries_[0] = hit;
                return hit.conv;
            }
        }
        UErrorCode err = U_ZERO_ERROR;
        UConverter* conv = ucnv_open(row.icuName, &err);
        // A failed open leaves the cache as it was, and the next request for that page tries
        // again.
        if (U_FAILURE(err)) return nullptr;
        // The least recently used converter is closed only after the new one has opened, and
        // before the shift below drops the last pointer to it. A pointer from an earlier get can
        // therefore go stale once enough other pages are requested.
        if (entries_[kSize - 1].conv) ucnv_close(entries_[kSize - 1].conv);
        for (std::size_t j = kSize - 1; j > 0; --j) entries_[j] = entries_[j - 1];
        entries_[0] = Entry{row.cp, conv};
        return conv;
    }

private:
    struct Entry {
        UINT cp = 0;
        UConverter* conv = nullptr;
    };
    static constexpr std::size_t kSize = 8;
    Entry entries_[kSize];
};

thread_local ConverterCache tConverters;

// The converter of one call: the thread's cached one, or, once the cache is
// gone, one opened for the call and closed with it.
class ConverterLease {
public:
    // The flag is read before tConverters is named, so a thread already past its cache's
    // destruction never reaches the dead object.
    explicit ConverterLease(const CodePageRow& row) {
        if (!tConvertersGone) {
            conv_ = tConverters.get(row);
            return;
        }
        UErrorCode err = U_ZERO_ERROR;
        conv_ = ucnv_open(row.icuName, &err);
        if (U_FAILURE(err)) conv_ = nullptr;
        // Ownership is recorded only here, for a converter opened by this lease; a cached one must
        // stay open for the thread's later calls.
        owned_ = conv_ != nullptr;
    }
    ~ConverterLease() {
        if (owned_) ucnv_close(conv_);
    }
    // A copy of an owning lease would close the same converter twice.
    ConverterLease(const ConverterLease&) = delete;
    ConverterLease& operator=(const ConverterLease&) = delete;
    UConverter* get() const { return conv_; }

private:
    UConverter* conv_ = nullptr;
    bool owned_ = false;
};

// Turns the pseudo pages into real numbers. The thread page follows the process locale too, so
// SetThreadLocale does not change it. Other numbers pass through unchecked, and the callers look
// the result up with findCodePage.
UINT resolveCodePage(UINT cp) {
    switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return processLocale().acp;
    case CP_OEMCP:
        return processLocale().oemcp;
    case CP_MACCP:
        return processLocale().maccp;
    default:
        return cp;
    }
}

// Lets the functions below set the error and return their failure value in one statement.
int fail(DWORD code) {
    SetLastError(code);
    return 0;
}

// ---- Callbacks --------------------------------------------------------------------

struct ToUContext {
    bool stop;   // MB_ERR_INVALID_CHARS: leave the error in place
    UChar sub;   // substitute for an invalid or unmapped sequence
    // Set for a replaced sequence as well as for a refused one, so after the conversion it must be
    // read together with stop.
    bool hit = false;
};

// ICU calls this for each sequence it cannot convert. The verdict travels back through two
// channels: *err tells ICU whether to go on, and the context tells the calling function what
// happened.
void U_CALLCONV toUCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                            UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;  // reset / close / clone
    auto* ctx = static_cast<ToUContext*>(const_cast<void*>(context));
    // Recorded before the stop test, so that the caller can tell refused input from an ICU failure
    // of another kind.
    ctx->hit = true;
    if (ctx->stop) return;
    *err = U_ZERO_ERROR;
    // Clearing the error above makes ICU continue after the bad sequence. The write reports
    // through the same err, so a full target still surfaces as an overflow.
    ucnv_cbToUWriteUChars(args, &ctx->sub, 1, 0, err);
}

struct FromUContext {
    bool stop;            // WC_ERR_INVALID_CHARS
    bool unicodeTarget;   // UTF-8 / UTF-7: substitute U+FFFD in the target
    // Raw bytes in the target page, used when the target is not a Unicode encoding. The second
    // byte counts only when subLen is 2.
    char sub[2];
    int subLen;
    bool hit = false;
};

// The counterpart for the other direction, with the same stop and hit rules. The substitute is
// written either as a character or as ready bytes, depending on the target.
void U_CALLCONV fromUCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                              UChar32, UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;
    auto* ctx = static_cast<FromUContext*>(const_cast<void*>(context));
    ctx->hit = true;
    if (ctx->stop) return;
    *err = U_ZERO_ERROR;
    if (ctx->unicodeTarget) {
        static const UChar kReplacement = 0xFFFD;
        // ICU takes the address of a source pointer and advances it, hence the local copy. The
        // character passes through the converter, so UTF-8 output receives EF BF BD.
        const UChar* src = &kReplacement;
        ucnv_cbFromUWriteUChars(args, &src, src + 1, 0, err);
    } else {
        // These bytes skip the converter, because the caller's default character is already in the
        // target page.
        ucnv_cbFromUWriteBytes(args, ctx->sub, ctx->subLen, 0, err);
    }
}

// Runs ICU twice, first to measure and then to fill a string of exactly that size. False means ICU
// refused the text, and the contents of out then do not matter.
bool normalize(const UNormalizer2* norm, const WCHAR* src, std::size_t n, std::u16string& out) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t need = unorm2_normalize(norm, src, static_cast<int32_t>(n), nullptr, 0, &err);
    // With no buffer, an overflow is the normal answer to measuring and need holds the length.
    // Other errors are real.
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return false;
    out.assign(static_cast<std::size_t>(need), u'\0');
    err = U_ZERO_ERROR;
    unorm2_normalize(norm, src, static_cast<int32_t>(n), out.data(), need, &err);
    // The buffer has no room for ICU's terminator, which ICU reports as a warning and which is not
    // a failure here.
    return U_SUCCESS(err) || err == U_STRING_NOT_TERMINATED_WARNING;
}

// Converts src in pieces split at zero units, writing each zero through as
// is: UTF-7 keeps U+0000 as the byte 0, where ICU would shift it. dstLen 0
// only measures. Returns the length written or needed.
template <class In, class Out, class Convert>
int32_t convertSplitAtZeros(const In* src, std::size_t n, Out* dst, int32_t dstLen, UErrorCode* err,
                            Convert convert) {
    // Counts target units, whether written or only measured. For the source "a", 0, "b" the loop
    // converts "a", adds the zero, converts "b" and ends at 3 if each letter takes one unit.
    int32_t total = 0;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && src[j] != 0) ++j;
        if (j > i) {
            UErrorCode e = U_ZERO_ERROR;
            // In a full buffer room is 0, so the next piece overflows at once instead of writing
            // past the end.
            const int32_t room = dstLen ? dstLen - total : 0;
            const int32_t len = convert(src + i, static_cast<int32_t>(j - i), dst ? dst + total : nullptr, room, &e);
            if (e == U_BUFFER_OVERFLOW_ERROR) {
                // While measuring, overflow is expected and len is the piece's true length, so the
                // loop goes on. With a real buffer it ends the conversion, and the callers report
                // it as a buffer that is too small.
                if (dstLen) {
                    *err = e;
                    return total + len;
                }
            } else if (U_FAILURE(e)) {
                *err = e;
                return 0;
            }
            total += len;
        }
        if (j < n) {
            // The zero needs a unit of its own. When the buffer is already full, the error is set
            // here because ICU never sees this unit.
            if (dstLen && total >= dstLen) {
                *err = U_BUFFER_OVERFLOW_ERROR;
                return total + 1;
            }
            if (dstLen) dst[total] = 0;
            ++total;
            ++j;
        }
        i = j;
    }
    return total;
}

// Copies a converted text into the caller's buffer by the Win32 size rules.
template <class T>
int deliver(const T* text, std::size_t n, T* out, int outSize) {
    // The result is an int, so longer texts cannot be reported. A terminator is neither added nor
    // expected here; it counts only if the caller put it in the text.
    if (n > static_cast<std::size_t>(INT32_MAX)) return fail(ERROR_INVALID_PARAMETER);
    if (outSize == 0) return static_cast<int>(n);
    if (n > static_cast<std::size_t>(outSize)) {
        // A short buffer still receives as much as fits, without a terminator, before the call
        // fails.
        std::memcpy(out, text, static_cast<std::size_t>(outSize) * sizeof(T));
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(out, text, n * sizeof(T));
    return static_cast<int>(n);
}

// ---- Locale texts ---------------------------------------------------------------------

bool isNumericType(LCTYPE t) {
    // The types that LOCALE_RETURN_NUMBER accepts. They match the cases in localeValue that set
    // number, and a type added here without setting it there would answer 0.
    switch (t) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE:
    case LOCALE_IDEFAULTCODEPAGE:
    case LOCALE_IDEFAULTANSICODEPAGE:
    case LOCALE_IDEFAULTMACCODEPAGE:
    case LOCALE_IMEASURE:
        return true;
    default:
        return false;
    }
}

// The cast to unsigned char keeps a byte above 0x7F from being sign-extended into a high UTF-16
// unit.
std::u16string asciiToWide(const char* s) {
    std::u16string out;
    for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
    return out;
}

// Windows date picture from an ICU date pattern: years always as "yyyy",
// stand-alone months as months, weekday names as "ddd"/"dddd", eras as "gg".
std::u16string toDatePicture(const UChar* pat, int32_t n) {
    // Works on runs of one letter and copies everything else. "EEEE, d. MMMM y" becomes "dddd, d.
    // MMMM yyyy": the weekday and the year are rewritten, while the day, the month and the
    // punctuation pass through.
    std::u16string out;
    bool quoted = false;
    for (int32_t i = 0; i < n;) {
        UChar c = pat[i];
        if (c == u'\'') {
            // Quote marks are kept in the output and toggle the state, so letters in literal text
            // are not read as fields. A doubled quote toggles twice and changes nothing.
            quoted = !quoted;
            out.push_back(c);
            ++i;
            continue;
        }
        if (quoted || !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            out.push_back(c);
            ++i;
            continue;
        }
        // Measures the whole run before deciding, because the width carries meaning: "EEE" is a
        // short weekday name and "EEEE" the full one.
        int32_t run = 1;
        while (i + run < n && pat[i + run] == c) ++run;
        i += run;
        switch (c) {
        case u'y':
        case u'Y':
        case u'u':
            // The run's width is ignored, so "M/d/yy" gives "M/d/yyyy".
            out += u"yyyy";
            break;
        case u'L':
            out.append(static_cast<std::size_t>(run), u'M');
            break;
        case u'E':
        case u'c':
        case u'e':
            out += run >= 4 ? u"dddd" : u"ddd";
            break;
        case u'G':
            out += u"gg";
            break;
        default:
            // Day and month letters mean the same in both notations and keep their width.
            out.append(static_cast<std::size_t>(run), c);
            break;
        }
    }
    return out;
}

// Asks ICU for a locale's pattern. UDAT_NONE for one of the styles leaves that part out. An empty
// result means failure, and each caller has its own default for it.
std::u16string datePattern(const char* loc, UDateFormatStyle timeStyle, UDateFormatStyle dateStyle) {
    UErrorCode err = U_ZERO_ERROR;
    UDateFormat* fmt = udat_open(timeStyle, dateStyle, loc, nullptr, 0, nullptr, 0, &err);
    if (U_FAILURE(err)) return {};
    UChar buf[128];
    err = U_ZERO_ERROR;
    // The false argument asks for the standard pattern letters rather than localized ones, which
    // toDatePicture would not recognize.
    int32_t n = udat_toPattern(fmt, false, buf, 128, &err);
    // Closed before the error test so that a failed query does not leak the formatter.
    udat_close(fmt);
    if (U_FAILURE(err) || n > 128) return {};
    return std::u16string(buf, static_cast<std::size_t>(n));
}

// The first separator run after the first field of a picture ("/" of "M/d/yyyy").
std::u16string separatorOf(const std::u16string& pic, const char16_t* fallback) {
    // Skips leading non-letters and the first field, then takes what stands before the next letter
    // or quote. "d. M. yyyy" yields ". " and, after trimming, ".". An empty pattern or a quoted
    // separator leads to the fallback.
    std::size_t i = 0;
    auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    while (i < pic.size() && !isLetter(pic[i])) ++i;
    while (i < pic.size() && isLetter(pic[i])) ++i;
    std::size_t start = i;
    while (i < pic.size() && !isLetter(pic[i]) && pic[i] != u'\'') ++i;
    std::u16string sep = pic.substr(start, i - start);
    while (!sep.empty() && sep.back() == u' ') sep.pop_back();
    while (!sep.empty() && sep.front() == u' ') sep.erase(0, 1);
    return sep.empty() ? std::u16string(fallback) : sep;
}

// Reads one symbol from a decimal formatter opened just for this. An empty result means failure,
// which the callers replace or treat as no match.
std::u16string numberSymbol(const char* loc, UNumberFormatSymbol sym) {
    UErrorCode err = U_ZERO_ERROR;
    UNumberFormat* fmt = unum_open(UNUM_DECIMAL, nullptr, 0, loc, nullptr, &err);
    if (U_FAILURE(err)) return {};
    UChar buf[16];
    err = U_ZERO_ERROR;
    int32_t n = unum_getSymbol(fmt, sym, buf, 16, &err);
    unum_close(fmt);
    if (U_FAILURE(err) || n > 16) return {};
    std::u16string s(buf, static_cast<std::size_t>(n));
    // The system writes a no-break space where ICU has the narrow one.
    for (auto& c : s)
        if (c == 0x202F) c = 0x00A0;
    return s;
}

template <class F>
std::u16string icuText(F f) {
    // A fixed buffer serves the ICU name functions. A text that does not fit comes back empty
    // rather than cut, and one of exactly 256 units is fine because the length is passed
    // explicitly.
    UChar buf[256];
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = f(buf, 256, &err);
    if (U_FAILURE(err) || n > 256) return {};
    return std::u16string(buf, static_cast<std::size_t>(n));
}

// Resolves the pseudo LCIDs; returns false for an LCID without data.
bool resolveLcid(LCID in, LCID& out, const LangRow*& row) {
    // Sort bits are dropped before the comparison, so a default id matches whatever its sort
    // order. The user, system and neutral ids all mean the process locale; they must be replaced
    // before the lookup, since their primary language 0 has no row.
    LCID lcid = LANGIDFROMLCID(in);
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_NEUTRAL)
        lcid = processLocale().lcid;
    row = findLang(lcid);
    out = lcid;
    return row != nullptr;
}

// Produces the text for each supported type and the number for the numeric ones. False means an
// unsupported type; a missing name from ICU is no failure and gives an empty text.
bool localeValue(LCID lcid, const LangRow& row, LCTYPE type, std::u16string& text, DWORD& number) {
    // The initial value is also the locale used for the invariant LCID, which skips the ICU
    // lookup.
    char loc[ULOC_FULLNAME_CAPACITY] = "en_US";
    if (lcid != LOCALE_INVARIANT) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t n = uloc_getLocaleForLCID(lcid, loc, sizeof loc, &err);
        // The failed call may have left part of a name in the buffer, so the default is written
        // again. A length equal to the buffer size is refused too, as it leaves no terminator.
        if (U_FAILURE(err) || n <= 0 || n >= static_cast<int32_t>(sizeof loc)) std::strcpy(loc, "en_US");
    }
    switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE: {
        number = LANGIDFROMLCID(lcid);
        char buf[8];
        // Four hexadecimal digits with leading zeros, so US English reads "0409". A language id
        // has 16 bits and cannot exceed four digits.
        std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(number));
        text = asciiToWide(buf);
        return true;
    }
    case LOCALE_IDEFAULTCODEPAGE:
    case LOCALE_IDEFAULTANSICODEPAGE:
    case LOCALE_IDEFAULTMACCODEPAGE:
        // Unicode-only locales report their row's markers as they stand: 0 for ANSI, 1 for OEM and
        // 2 for Mac.
        number = type == LOCALE_IDEFAULTCODEPAGE ? row.oem : type == LOCALE_IDEFAULTANSICODEPAGE ? row.ansi : row.mac;
        text = asciiToWide(std::to_string(number).c_str());
        return true;
    case LOCALE_IMEASURE: {
        UErrorCode err = U_ZERO_ERROR;
        UMeasurementSystem ms = ulocdata_getMeasurementSystem(loc, &err);
        // 1 stands for US units and 0 for metric. A failed query and ICU's other systems also give
        // 0.
        number = (U_SUCCESS(err) && ms == UMS_US) ? 1 : 0;
        text = number ? u"1" : u"0";
        return true;
    }
    case LOCALE_SDECIMAL:
        text = numberSymbol(loc, UNUM_DECIMAL_SEPARATOR_SYMBOL);
        if (text.empty()) text = u".";
        return true;
    case LOCALE_STHOUSAND:
        text = numberSymbol(loc, UNUM_GROUPING_SEPARATOR_SYMBOL);
        if (text.empty()) text = u",";
        return true;
    case LOCALE_SLIST:
        // A list separator must differ from the decimal one: where 1.5 is written "1,5", items are
        // parted by ";" instead.
        text = numberSymbol(loc, UNUM_DECIMAL_SEPARATOR_SYMBOL) == u"," ? u";" : u",";
        return true;
    case LOCALE_SSHORTDATE:
    case LOCALE_SDATE: {
        // The default picture, built from a 6-unit pattern, becomes "M/d/yyyy". It is replaced
        // only when ICU supplies a pattern.
        std::u16string pic = toDatePicture(u"M/d/yy", 6);
        std::u16string pat = datePattern(loc, UDAT_NONE, UDAT_SHORT);
        if (!pat.empty()) pic = toDatePicture(pat.data(), static_cast<int32_t>(pat.size()));
        // The separator comes from the same picture as the short date, so the two answers agree.
        text = type == LOCALE_SSHORTDATE ? pic : separatorOf(pic, u"/");
        return true;
    }
    case LOCALE_SLONGDATE: {
        std::u16string pat = datePattern(loc, UDAT_NONE, UDAT_FULL);
        text = pat.empty() ? std::u16string(u"dddd, MMMM d, yyyy")
                           : toDatePicture(pat.data(), static_cast<int32_t>(pat.size()));
        return true;
    }
    case LOCALE_STIME:
        // Only the separator is needed, so the ICU pattern is used without translation: "h:mm:ss
        // a" gives ":".
        text = separatorOf(datePattern(loc, UDAT_MEDIUM, UDAT_NONE), u":");
        return true;
    case LOCALE_SLANGUAGE:
        // The display names here and in the next cases are in English whatever the locale, because
        // "en" is passed as the display language.
        text = icuText([&](UChar* b, int32_t c, UErrorCode* e) { return uloc_getDisplayName(loc, "en", b, c, e); });
        return true;
    case LOCALE_SENGLANGUAGE:
        text = icuText([&](UChar* b, int32_t c, UErrorCode* e) { return uloc_getDisplayLanguage(loc, "en", b, c, e); });
        return true;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY:
        text = icuText([&](UChar* b, int32_t c, UErrorCode* e) { return uloc_getDisplayCountry(loc, "en", b, c, e); });
        return true;
    case LOCALE_SISO639LANGNAME:
    case LOCALE_SISO3166CTRYNAME:
    case LOCALE_SNAME: {
        char buf[ULOC_FULLNAME_CAPACITY];
        UErrorCode err = U_ZERO_ERROR;
        int32_t n = type == LOCALE_SISO639LANGNAME    ? uloc_getLanguage(loc, buf, sizeof buf, &err)
                    : type == LOCALE_SISO3166CTRYNAME ? uloc_getCountry(loc, buf, sizeof buf, &err)
                                                      : uloc_toLanguageTag(loc, buf, sizeof buf, false, &err);
        // A name that exactly fills the buffer has no room for the zero written below, so it is
        // treated like an error and yields an empty text.
        if (U_FAILURE(err) || n >= static_cast<int32_t>(sizeof buf)) n = 0;
        buf[n] = 0;
        text = asciiToWide(buf);
        return true;
    }
    default:
        return false;
    }
}

template <class T>
int localeInfo(LCID locale, LCTYPE lcType, T* out, int outSize) {
    // Shared by the A and W entry points, with T choosing bytes or UTF-16 units. A size of 0 asks
    // for the length needed and allows a null buffer.
    if (outSize < 0 || (outSize > 0 && !out)) return fail(ERROR_INVALID_PARAMETER);
    LCID lcid;
    const LangRow* row;
    if (!resolveLcid(locale, lcid, row)) return fail(ERROR_INVALID_PARAMETER);
    const bool asNumber = (lcType & LOCALE_RETURN_NUMBER) != 0;
    const bool useAcp = (lcType & LOCALE_USE_CP_ACP) != 0;
    // The modifier flags are removed so that the bare type reaches the switch in localeValue.
    // LOCALE_NOUSEROVERRIDE is accepted but changes nothing, since no user overrides are
    // consulted.
    const LCTYPE type = lcType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
    if (asNumber && !isNumericType(type)) return fail(ERROR_INVALID_FLAGS);
    std::u16string text;
    DWORD number = 0;
    if (!localeValue(lcid, *row, type, text, number)) return fail(ERROR_INVALID_FLAGS);
    if (asNumber) {
        // The number is returned as a raw DWORD, and sizes are counted in the caller's units: 2
        // for UTF-16 and 4 for bytes.
        constexpr int units = static_cast<int>(sizeof(DWORD) / sizeof(T));
        if (outSize == 0) return units;
        if (outSize < units) return fail(ERROR_INSUFFICIENT_BUFFER);
        // A byte copy, because the caller's text buffer need not be aligned for a DWORD.
        std::memcpy(out, &number, sizeof number);
        return units;
    }
    // The terminator joins the text here, so it is converted with it and counted in the result: a
    // one-character separator reports 2.
    text.push_back(u'\0');
    if constexpr (sizeof(T) == 2) {
        return deliver(text.data(), text.size(), out, outSize);
    } else {
        // Text normally goes out in the requested locale's own page, not the process's.
        // Unicode-only locales have none and use the process page.
        const UINT cp = (useAcp || row->ansi == 0) ? CP_ACP : row->ansi;
        // The caller's last error is put back once the inner conversions succeed. If measuring
        // fails, the return below leaves the conversion's own error in place.
        const DWORD saved = GetLastError();
        int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        if (n <= 0) return 0;
        std::string bytes(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
        SetLastError(saved);
        return deliver(bytes.data(), bytes.size(), out, outSize);
    }
}

}  // namespace

// ---- Conversions ----------------------------------------------------------------------

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
    // -1 is the only negative length allowed and marks terminated text. An empty source is an
    // error, so a result of 0 always means failure.
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst))
        return fail(ERROR_INVALID_PARAMETER);
    const CodePageRow* row = findCodePage(resolveCodePage(CodePage));
    if (!row) return fail(ERROR_INVALID_PARAMETER);
    DWORD allowed = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    // The Unicode encodings take fewer flags than the other pages: UTF-8 only the strict one,
    // UTF-7 none at all. Precomposed and composite contradict each other and are refused together.
    if (row->cp == CP_UTF8) allowed = MB_ERR_INVALID_CHARS;
    if (row->cp == CP_UTF7) allowed = 0;
    if ((dwFlags & ~allowed) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE)))
        return fail(ERROR_INVALID_FLAGS);

    // With -1 the terminator is part of the source, so "ab" converts to 3 units. With an explicit
    // length nothing is appended.
    const std::size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLen);
    if (n > static_cast<std::size_t>(INT32_MAX)) return fail(ERROR_INVALID_PARAMETER);

    // ASCII needs no converter.
    if (row->asciiSafe) {
        std::size_t i = 0;
        while (i < n && static_cast<unsigned char>(src[i]) < 0x80) ++i;
        // Only wholly ASCII input takes this path; a single higher byte sends the entire text to
        // ICU. The flags do not matter here, as ASCII has no invalid bytes and nothing to
        // decompose.
        if (i == n) {
            if (dstLen == 0) return static_cast<int>(n);
            // A buffer that is too small is still filled with the beginning of the text before the
            // call fails.
            const std::size_t m = std::min(n, static_cast<std::size_t>(dstLen));
            for (std::size_t k = 0; k < m; ++k) dst[k] = static_cast<unsigned char>(src[k]);
            if (m < n) return fail(ERROR_INSUFFICIENT_BUFFER);
            return static_cast<int>(n);
        }
    }

    // Must live as long as conv is used, because a converter opened for this call alone is closed
    // when the lease ends.
    const ConverterLease lease(*row);
    UConverter* conv = lease.get();
    if (!conv) return fail(ERROR_INVALID_PARAMETER);
    const bool unicodeSource = row->cp == CP_UTF8 || row->cp == CP_UTF7;
    // The substitute depends on the source: U+FFFD for the Unicode encodings, the katakana middle
    // dot U+30FB for 932 and a question mark for the rest.
    ToUContext ctx{(dwFlags & MB_ERR_INVALID_CHARS) != 0,
                   static_cast<UChar>(unicodeSource ? 0xFFFD : row->cp == 932 ? 0x30FB : u'?')};
    UErrorCode err = U_ZERO_ERROR;
    // Needed on every call: a cached converter still points to the context of an earlier call,
    // which lived on that call's stack.
    ucnv_setToUCallBack(conv, toUCallback, &ctx, nullptr, nullptr, &err);
    ucnv_setFallback(conv, true);

    const bool decompose = (dwFlags & MB_COMPOSITE) != 0;
    std::u16string tmp;
    err = U_ZERO_ERROR;
    int32_t len;
    if (decompose) {
        // Decomposing can lengthen the text, as U+00E9 becomes two units, so the caller's buffer
        // cannot be used directly. The text is measured, converted into tmp and then normalized.
        len = ucnv_toUChars(conv, nullptr, 0, src, static_cast<int32_t>(n), &err);
        // A substituted sequence still measures; only a refused one stops here.
        if (err == U_BUFFER_OVERFLOW_ERROR && !(ctx.hit && ctx.stop)) {
            tmp.assign(static_cast<std::size_t>(len), u'\0');
            err = U_ZERO_ERROR;
            // The capacity is exactly the measured length. ICU's warning about the missing
            // terminator is no failure, and tmp keeps its own size.
            len = ucnv_toUChars(conv, tmp.data(), len, src, static_cast<int32_t>(n), &err);
        }
    } else if (row->cp == CP_UTF7) {
        len = convertSplitAtZeros(src, n, dst, dstLen, &err,
                                  [conv](const char* s, int32_t sn, UChar* d, int32_t dn, UErrorCode* e) {
                                      return ucnv_toUChars(conv, d, dn, s, sn, e);
                                  });
    } else {
        // ICU's whole-string call resets the converter first, so a cached one brings no shift
        // state from earlier text.
        len = ucnv_toUChars(conv, dst, dstLen, src, static_cast<int32_t>(n), &err);
    }
    // Tested before err, so that refused input reports this error and not whatever ICU's stop left
    // behind.
    if (ctx.hit && ctx.stop) return fail(ERROR_NO_UNICODE_TRANSLATION);
    if (!decompose) {
        // When the caller only measures, overflow is the expected outcome and len is the answer.
        if (err == U_BUFFER_OVERFLOW_ERROR) return dstLen == 0 ? len : fail(ERROR_INSUFFICIENT_BUFFER);
        if (U_FAILURE(err)) return fail(ERROR_NO_UNICODE_TRANSLATION);
        return len;
    }
    if (U_FAILURE(err)) return fail(ERROR_NO_UNICODE_TRANSLATION);
    UErrorCode nerr = U_ZERO_ERROR;
    std::u16string decomposed;
    if (!normalize(unorm2_getNFDInstance(&nerr), tmp.data(), tmp.size(), decomposed))
        return fail(ERROR_NO_UNICODE_TRANSLATION);
    // The size rules apply to the decomposed text, so its length, and not that of tmp, is measured
    // or checked against dstLen.
    return deliver(decomposed.data(), decomposed.size(), dst, dstLen);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar) {
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst))
        return fail(ERROR_INVALID_PARAMETER);
    const CodePageRow* row = findCodePage(resolveCodePage(CodePage));
    if (!row) return fail(ERROR_INVALID_PARAMETER);
    const bool unicodeTarget = row->cp == CP_UTF8 || row->cp == CP_UTF7;
    if (unicodeTarget) {
        // A Unicode target can hold every valid character, so a default character or a request to
        // report its use is refused, even for plain ASCII text.
        if (lpDefaultChar || lpUsedDefaultChar) return fail(ERROR_INVALID_PARAMETER);
        const DWORD allowed = row->cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
        if (dwFlags & ~allowed) return fail(ERROR_INVALID_FLAGS);
    } else {
        const DWORD allowed = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
        if (dwFlags & ~allowed) return fail(ERROR_INVALID_FLAGS);
        // These three refine the composite check and are refused without it.
        if ((dwFlags & (WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR)) && !(dwFlags & WC_COMPOSITECHECK))
            return fail(ERROR_INVALID_FLAGS);
    }
    // Cleared before the ASCII shortcut and the other early returns, so the caller never reads an
    // old value once the flags have been accepted.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;

    std::size_t n = 0;
    if (srcLen == -1) {
        while (src[n]) ++n;
        // Includes the terminator, so the output is terminated too.
        ++n;
    } else {
        n = static_cast<std::size_t>(srcLen);
    }
    if (n > static_cast<std::size_t>(INT32_MAX)) return fail(ERROR_INVALID_PARAMETER);

    if (row->asciiSafe) {
        std::size_t i = 0;
        while (i < n && src[i] < 0x80) ++i;
        // Ends here without a converter when every unit is below 0x80. Such text is already
        // composed, so the composite check below can be skipped as well.
        if (i == n) {
            if (dstLen == 0) return static_cast<int>(n);
            const std::size_t m = std::min(n, static_cast<std::size_t>(dstLen));
            for (std::size_t k = 0; k < m; ++k) dst[k] = static_cast<char>(src[k]);
            if (m < n) return fail(ERROR_INSUFFICIENT_BUFFER);
            return static_cast<int>(n);
        }
    }

    std::u16string composed;
    // Joins base letters and marks first: "e" followed by U+0301 becomes U+00E9, which 1252 can
    // hold, while the separate mark has no place there.
    if (dwFlags & WC_COMPOSITECHECK) {
        UErrorCode nerr = U_ZERO_ERROR;
        if (!normalize(unorm2_getNFCInstance(&nerr), src, n, composed)) return fail(ERROR_NO_UNICODE_TRANSLATION);
        // From here src points into composed, which is declared outside this block so that it
        // outlives the conversion.
        src = composed.data();
        n = composed.size();
    }

    const ConverterLease lease(*row);
    UConverter* conv = lease.get();
    if (!conv) return fail(ERROR_INVALID_PARAMETER);
    // Strict mode can only be on for UTF-8, because the flag checks above refuse it elsewhere.
    // Without a default character from the caller the substitute is one question mark.
    FromUContext ctx{(dwFlags & WC_ERR_INVALID_CHARS) != 0, unicodeTarget, {'?', 0}, 1};
    if (lpDefaultChar && lpDefaultChar[0]) {
        ctx.sub[0] = lpDefaultChar[0];
        // The second byte is taken only when the first is a lead byte of this page. On 1252, which
        // has no lead bytes, just the first byte of the caller's string is used.
        if (isLeadByte(*row, static_cast<unsigned char>(lpDefaultChar[0])) && lpDefaultChar[1]) {
            ctx.sub[1] = lpDefaultChar[1];
            ctx.subLen = 2;
        }
    }
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv, fromUCallback, &ctx, nullptr, nullptr, &err);
    // Fallbacks are ICU's best-fit mappings. The setting stays with a cached converter, so it is
    // written in both directions on every call.
    ucnv_setFallback(conv, (dwFlags & WC_NO_BEST_FIT_CHARS) == 0);
    err = U_ZERO_ERROR;
    int32_t len;
    if (row->cp == CP_UTF7) {
        len = convertSplitAtZeros(src, n, dst, dstLen, &err,
                                  [conv](const UChar* s, int32_t sn, char* d, int32_t dn, UErrorCode* e) {
                                      return ucnv_fromUChars(conv, d, dn, s, sn, e);
                                  });
    } else {
        len = ucnv_fromUChars(conv, dst, dstLen, src, static_cast<int32_t>(n), &err);
    }
    // As in the other direction, refusal is tested before the length errors. It is also reported
    // while only measuring.
    if (ctx.hit && ctx.stop) return fail(ERROR_NO_UNICODE_TRANSLATION);
    // Set before the overflow test, so a measuring call already tells whether some character was
    // replaced.
    if (ctx.hit && lpUsedDefaultChar) *lpUsedDefaultChar = TRUE;
    if (err == U_BUFFER_OVERFLOW_ERROR) return dstLen == 0 ? len : fail(ERROR_INSUFFICIENT_BUFFER);
    if (U_FAILURE(err)) return fail(ERROR_NO_UNICODE_TRANSLATION);
    return len;
}

UINT GetACP() { return processLocale().acp; }
UINT GetOEMCP() { return processLocale().oemcp; }

// The number is looked up without resolving pseudo pages, so CP_ACP is not valid here although the
// conversions accept it.
BOOL IsValidCodePage(UINT CodePage) { return findCodePage(CodePage) ? TRUE : FALSE; }

BOOL GetCPInfo(UINT CodePage, LPCPINFO info) {
    const CodePageRow* row = findCodePage(resolveCodePage(CodePage));
    if (!row || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Leaves zeros in the fields not set below; the lead byte ranges rely on them as their end
    // mark.
    std::memset(info, 0, sizeof *info);
    info->MaxCharSize = row->maxCharSize;
    info->DefaultChar[0] = '?';
    if (row->leadBytes) {
        std::size_t k = 0;
        // Copies the range bounds one by one and stops early enough to keep a pair of zeros at the
        // end. For 932 the array holds 81 9F E0 FC, then zeros.
        for (const char* p = row->leadBytes; *p && k + 2 < MAX_LEADBYTES; ++p) info->LeadByte[k++] = static_cast<BYTE>(*p);
    }
    return TRUE;
}

// The buffer type selects the byte form, in which sizes and results count bytes of the chosen code
// page rather than characters.
int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    return localeInfo(Locale, LCType, lpLCData, cchData);
}

int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
    return localeInfo(Locale, LCType, lpLCData, cchData);
}

// User and system defaults are the same here, both taken from the one process locale.
LCID GetUserDefaultLCID() { return processLocale().lcid; }
LCID GetSystemDefaultLCID() { return processLocale().lcid; }
LANGID GetUserDefaultLangID() { return LANGIDFROMLCID(processLocale().lcid); }
LANGID GetSystemDefaultLangID() { return LANGIDFROMLCID(processLocale().lcid); }

// 0 marks a thread that has set no locale of its own.
LCID GetThreadLocale() { return tThreadLcid ? tThreadLcid : processLocale().lcid; }

// Affects the calling thread alone and, here, only what GetThreadLocale answers. The id goes
// straight to the tables, so the default ids such as LOCALE_USER_DEFAULT are refused because their
// primary language 0 has no row.
BOOL SetThreadLocale(LCID Locale) {
    if (!findLang(Locale)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tThreadLcid = Locale;
    return TRUE;
}

// The locale is checked but does not influence the order, which follows code points: "B" (0x42)
// sorts before "a" (0x61) unless case is ignored.
int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                   int cchCount2) {
    LCID lcid = 0;
    const LangRow* row = nullptr;
    // A count of -1 means terminated text and 0 an empty string; both are passed to ICU unchanged.
    if (lpString1 == nullptr || lpString2 == nullptr || cchCount1 < -1 || cchCount2 < -1 ||
        !resolveLcid(Locale, lcid, row)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((dwCmpFlags & ~static_cast<DWORD>(NORM_IGNORECASE)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    int r = 0;
    if (dwCmpFlags & NORM_IGNORECASE) {
        UErrorCode err = U_ZERO_ERROR;
        // Compares the case-folded forms, independent of the locale. Failure shows only in err,
        // since any returned value could be a valid order.
        r = u_strCaseCompare(lpString1, cchCount1, lpString2, cchCount2,
                             U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &err);
        if (U_FAILURE(err)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    } else {
        // The last argument asks for code point order, which puts characters stored as surrogate
        // pairs after the whole 16-bit range: U+FFFD comes before U+10000.
        r = u_strCompare(lpString1, cchCount1, lpString2, cchCount2, true);
    }
    // ICU's sign becomes one of three nonzero codes, which keeps 0 free to signal failure.
    return r < 0 ? CSTR_LESS_THAN : r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

// The span covers the whole table, including rows without a converter, so a reader must check
// icuName before using a row for conversion. The data is static and the span stays valid.
std::span<const win32::CodePageRow> win32::CodePageTable() { return kCodePages; }
