/*
 * Resolves charset names to Windows code page numbers and back, and packs short texts into 32-bit
 * tags. A name is first searched in a sorted alias table by binary search; on a miss ICU is asked
 * which converter the name belongs to, and the code-page table is scanned for an entry with the
 * same converter. The table search ignores the case of ASCII letters, so the order of the table
 * and the comparison function must stay in step. The lookups from number to name and the tag
 * functions do not touch the alias table.
 */
#include "engine/expr/files/Charsets.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/i18n/CodePages.h"

namespace expr {
namespace {

// One row of the alias table. LessNoCase orders the rows by name, so a new row must go in at its
// folded position or the binary search can miss it and its neighbours.
struct AliasEntry {
    const char* name;
    std::uint32_t codePage;
};

// Frozen, as the code-page table (CodePages.h). Not its inverse: the ISO
// names of some Latin sets answer the Windows page (ISO_8859-1 1252,
// ISO-8859-8 1255), their short forms the ISO page (ISO-8859-1 28591).
// Sorted by LessNoCase.
constexpr AliasEntry kAliases[] = {
    {"ANSI_X3.4-1968", 1252}, {"ANSI_X3.4-1986", 1252}, {"arabic", 28596}, {"ASCII", 1252}, {"ASMO-708", 708},
    {"Big5", 950}, {"chinese", 936}, {"cp-gr", 869}, {"cp-is", 861}, {"cp367", 1252}, {"cp437", 437}, {"cp775", 775},
    {"CP819", 28591}, {"cp850", 850}, {"cp852", 852}, {"cp855", 855}, {"cp857", 857}, {"cp860", 860}, {"cp861", 861},
    {"cp862", 862}, {"cp863", 863}, {"cp864", 864}, {"cp865", 865}, {"cp866", 866}, {"cp869", 869},
    {"csASCII", 1252}, {"csBig5", 950}, {"csDECMCS", 1252}, {"csEUCKR", 949}, {"csEUCPkdFmtJapanese", 51932},
    {"csGB2312", 936}, {"csIBM855", 855}, {"csIBM857", 857}, {"csIBM860", 860}, {"csIBM861", 861}, {"csIBM863", 863},
    {"csIBM864", 864}, {"csIBM865", 865}, {"csIBM866", 866}, {"csIBM869", 869}, {"csISO10Swedish", 20107},
    {"csISO2022JP", 50221}, {"csISO2022KR", 50225}, {"csISO21German", 20106}, {"csISO2IntlRefVersion", 20105},
    {"csISO58GB231280", 936}, {"csISO60DanishNorwegian", 20108}, {"csISO60Norwegian1", 20108},
    {"csISO88598I", 38598}, {"csISOLatin1", 28591}, {"csISOLatin2", 28592}, {"csISOLatin3", 28593},
    {"csISOLatin4", 28594}, {"csISOLatin5", 1254}, {"csISOLatinArabic", 28596}, {"csISOLatinCyrillic", 28595},
    {"csISOLatinGreek", 28597}, {"csISOLatinHebrew", 1255}, {"csKOI8R", 20866}, {"csKSC56011987", 949},
    {"csPC775Baltic", 775}, {"csPC850Multilingual", 850}, {"csPC862LatinHebrew", 862}, {"csPC8CodePage437", 437},
    {"csPCp852", 852}, {"csShiftJIS", 932}, {"csUnicode11UTF7", 65000}, {"csWindows31J", 932}, {"cyrillic", 28595},
    {"de", 20106}, {"dec", 1252}, {"DEC-MCS", 1252}, {"DIN_66003", 20106}, {"ECMA-114", 28596}, {"ECMA-118", 28597},
    {"ELOT_928", 28597}, {"EUC-JP", 51932}, {"EUC-KR", 949}, {"FI", 20107}, {"GB2312", 936}, {"GB_2312-80", 936},
    {"greek", 28597}, {"greek8", 28597}, {"hebrew", 1255}, {"HZ-GB-2312", 52936}, {"IBM367", 1252}, {"IBM437", 437},
    {"IBM775", 775}, {"IBM819", 28591}, {"IBM850", 850}, {"IBM852", 852}, {"IBM855", 855}, {"IBM857", 857},
    {"IBM860", 860}, {"IBM861", 861}, {"IBM862", 862}, {"IBM863", 863}, {"IBM864", 864}, {"IBM865", 865},
    {"IBM866", 866}, {"IBM869", 869}, {"irv", 20105}, {"ISO-2022-JP", 50221}, {"ISO-2022-KR", 50225},
    {"ISO-8859-1", 28591}, {"ISO-8859-13", 1257}, {"ISO-8859-15", 28605}, {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593}, {"ISO-8859-4", 28594}, {"ISO-8859-5", 28595}, {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597}, {"ISO-8859-8", 1255}, {"ISO-8859-8-I", 38598}, {"ISO-8859-9", 1254}, {"iso-ir-10", 20107},
    {"iso-ir-100", 1252}, {"iso-ir-101", 28592}, {"iso-ir-109", 28593}, {"iso-ir-110", 28594}, {"iso-ir-126", 28597},
    {"iso-ir-127", 28596}, {"iso-ir-138", 1255}, {"iso-ir-144", 28595}, {"iso-ir-148", 1254}, {"iso-ir-149", 949},
    {"iso-ir-2", 20105}, {"iso-ir-21", 20106}, {"iso-ir-58", 936}, {"iso-ir-6", 1252}, {"iso-ir-60", 20108},
    {"ISO646-DE", 20106}, {"ISO646-FI", 20107}, {"ISO646-NO", 20108}, {"ISO646-SE", 20107}, {"ISO646-US", 1252},
    {"ISO_646.irv:1983", 20105}, {"ISO_646.irv:1991", 1252}, {"ISO_8859-1", 1252}, {"ISO_8859-1:1987", 1252},
    {"ISO_8859-2", 28592}, {"ISO_8859-2:1987", 28592}, {"ISO_8859-3", 28593}, {"ISO_8859-3:1988", 28593},
    {"ISO_8859-4", 28594}, {"ISO_8859-4:1988", 28594}, {"ISO_8859-5", 28595}, {"ISO_8859-5:1988", 28595},
    {"ISO_8859-6", 28596}, {"ISO_8859-6:1987", 28596}, {"ISO_8859-7", 28597}, {"ISO_8859-7:1987", 28597},
    {"ISO_8859-8", 1255}, {"ISO_8859-8-I", 38598}, {"ISO_8859-8:1988", 1255}, {"ISO_8859-9", 1254},
    {"ISO_8859-9:1989", 1254}, {"KOI8-R", 20866}, {"KOI8-U", 21866}, {"korean", 949}, {"KS_C_5601-1987", 949},
    {"KS_C_5601-1989", 949}, {"KSC_5601", 949}, {"l1", 28591}, {"l2", 28592}, {"l3", 28593}, {"l4", 28594},
    {"l5", 1254}, {"latin1", 28591}, {"latin2", 28592}, {"latin3", 28593}, {"latin4", 28594}, {"latin5", 1254},
    {"MS_Kanji", 932}, {"no", 20108}, {"NS_4551-1", 20108}, {"se", 20107}, {"SEN_850200_B", 20107},
    {"Shift_JIS", 932}, {"UNICODE-1-1-UTF-7", 65000}, {"us", 1252}, {"US-ASCII", 1252}, {"UTF-16BE", 1201},
    {"UTF-16LE", 1200}, {"UTF-32BE", 12001}, {"UTF-32LE", 12000}, {"UTF-7", 65000}, {"UTF-8", 65001},
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},
    {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
    {"windows-1258", 1258}, {"Windows-31J", 932}, {"windows-874", 874},
};

// Folds A to Z and nothing else, independent of the locale. The direction matters for the table
// order: '_' (0x5F) sorts before 'c' (0x63), which puts KS_C_5601-1987 ahead of KSC_5601; folding
// to upper case would reverse them.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Three-way comparison on folded bytes, taken as unsigned so that bytes from 0x80 up sort after
// ASCII.
int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(FoldAscii(*a)), y = static_cast<unsigned char>(FoldAscii(*b));
        // Equal bytes that are zero mean both texts ended together, giving 0. If one text ends
        // first its zero is the smaller byte, so ISO-8859-1 comes before ISO-8859-13.
        if (x != y || !x) return x < y ? -1 : x > y ? 1 : 0;
    }
}

bool LessNoCase(const AliasEntry& e, const char* name) { return CompareNoCase(e.name, name) < 0; }

// Alias 0 is ICU's own name of the converter, which makes two spellings of one charset comparable
// as strings. A name ICU does not know yields an empty string.
std::string ConverterOf(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getAlias(name, 0, &status);
    return U_SUCCESS(status) && canonical ? std::string(canonical) : std::string();
}

// The code page of a name the alias table lacks: one of ICU's listed
// aliases (ICU's looser match, which ignores '-' and '_', does not count)
// of the converter of a code-page table entry.
bool IcuAliasCodePage(const char* name, std::uint32_t& codePage) {
    // ICU's loose match finds the converter here; the loop below then demands that the name itself
    // stands in the alias list, differing at most in case.
    const std::string converter = ConverterOf(name);
    if (converter.empty()) return false;
    UErrorCode status = U_ZERO_ERROR;
    const std::uint16_t count = ucnv_countAliases(converter.c_str(), &status);
    bool listed = false;
    for (std::uint16_t i = 0; i < count && !listed && U_SUCCESS(status); ++i) {
        const char* alias = ucnv_getAlias(converter.c_str(), i, &status);
        listed = U_SUCCESS(status) && alias && CompareNoCase(alias, name) == 0;
    }
    if (!listed) return false;
    // Table names are resolved through ICU too, because their spelling may differ from the
    // canonical converter name. If several entries share the converter, the first in table order
    // wins.
    for (const kvodb_utils::SCharsetCodePage& e : kvodb_utils::CharsetCodePageTable()) {
        if (ConverterOf(e.name) == converter) {
            codePage = e.codePage;
            return true;
        }
    }
    return false;
}

}  // namespace

bool CodePageName(std::uint32_t codePage, char* out, std::size_t size) {
    const char* name = kvodb_utils::CharsetNameOfCodePage(codePage);
    if (!name || !out) return false;
    // The length check counts the terminator, so a 12-character name needs 13 bytes. On failure
    // the buffer is left untouched.
    const std::size_t n = std::strlen(name);
    if (n + 1 > size) return false;
    std::memcpy(out, name, n + 1);
    return true;
}

bool CharsetCodePage(const char* name, std::uint32_t& codePage) {
    if (!name || !*name) return false;
    // lower_bound gives the first row not less than the name, which need not be a match:
    // ISO-8859-16 lands on the row of ISO-8859-2. Hence the equality test before the row is used,
    // and the ICU lookup after it.
    const auto it = std::lower_bound(std::begin(kAliases), std::end(kAliases), name, LessNoCase);
    if (it != std::end(kAliases) && CompareNoCase(it->name, name) == 0) {
        codePage = it->codePage;
        return true;
    }
    return IcuAliasCodePage(name, codePage);
}

// Asks ICU directly, so the names accepted are those ucnv_open takes, not those of the alias
// table. A name that cannot be opened counts as not single-byte.
bool IsSingleByteCharset(const char* name) {
    if (!name) return false;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status) || !converter) return false;
    // The size must be read before the converter is closed.
    const int size = ucnv_getMaxCharSize(converter);
    ucnv_close(converter);
    return size == 1;
}

// A shorter text leaves the upper bytes zero, and null gives 0: "AB" becomes 0x41 | 0x42 << 8 =
// 0x4241. The cast to unsigned char keeps a character from 0x80 up from being sign-extended over
// the higher bytes.
std::uint32_t TextToTag(const char* text) {
    std::uint32_t tag = 0;
    for (int i = 0; text && i < 4 && text[i]; ++i) tag |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return tag;
}

std::uint32_t WideTextToTag(const WCHAR* text) {
    std::uint32_t tag = 0;
    // The end test looks at the whole unit and the mask comes after it, so 0x0141 gives 0x41, and
    // 0x0100 gives a zero byte without ending the loop.
    for (int i = 0; text && i < 4 && text[i]; ++i) tag |= static_cast<std::uint32_t>(text[i] & 0xFF) << (8 * i);
    return tag;
}

bool TagToText(std::uint32_t tag, char* out, std::size_t size) {
    if (!out || size < 5) return false;
    // Lowest byte first, the reverse of TextToTag: 0x4241 gives 'A', 'B' and two zero bytes.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    out[4] = 0;
    return true;
}

}  // namespace expr
