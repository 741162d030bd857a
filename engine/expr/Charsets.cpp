/*
 * Translates between Windows code page numbers and ICU charset names, and packs four-byte tags
 * into integers. Both directions of the translation go through the engine's code-page table:
 * number to name first swaps the Unicode numbers for engine ids, and name to number reduces the
 * name to ICU's canonical form and looks it up in a map built on first use. The tag functions
 * stand apart and share no state with the rest.
 */
#include "engine/expr/Charsets.h"

#include <unicode/ucnv.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/i18n/CodePages.h"

namespace expr {
namespace {

struct UnicodeForm {
    std::uint32_t windows;
    std::uint32_t engine;
};
constexpr UnicodeForm kUnicodeForms[] = {
    {65001, kvodb_utils::kCodePageUtf8},    {65000, kvodb_utils::kCodePageUtf7},
    {1200, kvodb_utils::kCodePageUtf16LE},  {1201, kvodb_utils::kCodePageUtf16BE},
    {12000, kvodb_utils::kCodePageUtf32LE}, {12001, kvodb_utils::kCodePageUtf32BE},
};

// The engine's own ids of the Unicode forms are no Windows numbers.
bool IsEngineUnicodeId(std::uint32_t id) { return (id & 0xFF) == 0xFF && id <= 0x7FF; }

std::uint32_t EngineId(std::uint32_t codePage) {
    for (const UnicodeForm& f : kUnicodeForms)
        if (f.windows == codePage) return f.engine;
    // A number in the engine's own Unicode range, such as 0x1FF, becomes 0, which CodePageName
    // refuses, so those ids are not taken for Windows numbers.
    return IsEngineUnicodeId(codePage) ? 0 : codePage;
}

std::string CanonicalName(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getAlias(name, 0, &status);
    return U_SUCCESS(status) && canonical ? std::string(canonical) : std::string();
}

// ICU's canonical converter name -> Windows number, from the engine table.
const std::map<std::string, std::uint32_t>& ByConverter() {
    static const std::map<std::string, std::uint32_t> table = [] {
        std::map<std::string, std::uint32_t> m;
        for (const UnicodeForm& f : kUnicodeForms)
            if (const char* name = kvodb_utils::CodePageName(f.engine)) m.emplace(CanonicalName(name), f.windows);
        // emplace keeps the first entry of a converter, so the Unicode forms entered above win
        // over table ids, and the lowest number wins where several ids share a converter.
        for (std::uint32_t id = 1; id <= 0xFFFF; ++id) {
            if (IsEngineUnicodeId(id)) continue;
            const char* name = kvodb_utils::CodePageName(id);
            if (!name) continue;
            const std::string canonical = CanonicalName(name);
            if (!canonical.empty()) m.emplace(canonical, id);
        }
        // The loop over the Unicode forms adds entries without checking for a name ICU does not
        // know, so the empty key is dropped here.
        m.erase(std::string());
        return m;
    }();
    return table;
}

}  // namespace

bool CodePageName(std::uint32_t codePage, char* out, std::size_t size) {
    const std::uint32_t id = EngineId(codePage);
    const char* name = id ? kvodb_utils::CodePageName(id) : nullptr;
    if (!name || !out) return false;
    const std::size_t n = std::strlen(name);
    if (n + 1 > size) return false;
    std::memcpy(out, name, n + 1);
    return true;
}

bool CharsetCodePage(const char* name, std::uint32_t& codePage) {
    if (!name || !*name) return false;
    const std::string canonical = CanonicalName(name);
    if (canonical.empty()) return false;
    const auto& table = ByConverter();
    const auto it = table.find(canonical);
    if (it == table.end()) return false;
    codePage = it->second;
    return true;
}

bool IsSingleByteCharset(const char* name) {
    if (!name) return false;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status) || !converter) return false;
    const int size = ucnv_getMaxCharSize(converter);
    ucnv_close(converter);
    return size == 1;
}

std::uint32_t TextToTag(const char* text) {
    std::uint32_t tag = 0;
    // The cast to unsigned char keeps a byte such as 0xE9 from sign-extending into the higher
    // bytes of the tag. "AB" gives 0x4241.
    for (int i = 0; text && i < 4 && text[i]; ++i) tag |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return tag;
}

std::uint32_t WideTextToTag(const WCHAR* text) {
    std::uint32_t tag = 0;
    for (int i = 0; text && i < 4 && text[i]; ++i) tag |= static_cast<std::uint32_t>(text[i] & 0xFF) << (8 * i);
    return tag;
}

bool TagToText(std::uint32_t tag, char* out, std::size_t size) {
    if (!out || size < 5) return false;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    out[4] = 0;
    return true;
}

}  // namespace expr
