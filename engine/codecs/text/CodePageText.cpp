/*
 * Maps code-page words to ICU converters and converts text between them, with UTF-16 as the
 * intermediate form. A word is reduced to a table code, the code is looked up for a converter
 * name, and Open turns that name into a converter that stops at the first bad character. The
 * conversion functions throw on failure, while the lookups answer null, zero or an empty optional.
 * Each conversion opens its own converter and closes it on leaving, so no converter is shared
 * between calls.
 */
#include "engine/codecs/text/CodePageText.h"

#include <strings.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/codecs/object/CodecException.h"

namespace kvcodec {

namespace {

// Sorted by code; searched by halving.
constexpr SConverterRow kRows[] = {
    {255, "UTF-7"},           {437, "ibm-437"},         {511, "UTF-8"},           {708, "ibm-1089"},
    {709, "windows-709"},     {710, "windows-710"},     {720, "windows-720"},     {737, "windows-737"},
    {767, "UTF-16BE"},        {775, "windows-775"},     {850, "ibm-850"},         {852, "ibm-852"},
    {855, "ibm-855"},         {857, "ibm-857"},         {860, "ibm-860"},         {861, "ibm-861"},
    {862, "ibm-862"},         {863, "ibm-863"},         {864, "ibm-864"},         {865, "ibm-865"},
    {866, "ibm-866"},         {869, "ibm-869"},         {874, "windows-874"},     {932, "ibm-943"},
    {936, "windows-936"},     {949, "ibm-949"},         {950, "windows-950"},     {1023, "UTF-16LE"},
    {1200, "x-utf-16le"},     {1250, "ibm-5346"},       {1251, "ibm-5347"},       {1252, "ibm-5348"},
    {1253, "ibm-5349"},       {1254, "ibm-5350"},       {1255, "ibm-1255"},       {1256, "windows-1256"},
    {1257, "ibm-5353"},       {1258, "ibm-5354"},       {1279, "UTF-32BE"},       {1361, "windows-1361"},
    {1535, "UTF-32LE"},       {1791, "UTF-16"},         {2047, "UTF-32"},         {20000, "windows-20000"},
    {20001, "windows-20001"}, {20002, "windows-20002"}, {20003, "windows-20003"}, {20004, "windows-20004"},
    {20005, "windows-20005"}, {20127, "US-ASCII"},      {20261, "windows-20261"}, {20269, "windows-20269"},
    {20866, "ibm-878"},       {21027, "*windows-21027"}, {21866, "ibm-878"},      {28591, "ISO-8859-1"},
    {28592, "ibm-912"},       {28593, "ibm-913"},       {28594, "ibm-914"},       {28595, "ibm-915"},
    {28596, "ibm-1089"},      {28597, "ibm-813"},       {28598, "ibm-916"},       {28599, "ibm-920"},
    {29001, "windows-29001"},
};
// Catches a row lost or added by accident; change the number together with the table. It does not
// check the order, on which the search in ConverterName depends.
static_assert(std::size(kRows) == 65);

// Lets the smart pointer close the converter on every way out, including when Fail throws in the
// middle of a conversion.
struct SConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, SConverterCloser>;

// Longer messages are cut to the 160-character buffer. The null test matters because a word
// without a row arrives with no name, and %s must not be given null.
[[noreturn]] void Fail(const char* what, std::uint32_t word, const char* name) {
    char text[160];
    std::snprintf(text, sizeof text, "code page 0x%X (converter %s): %s", word, name ? name : "none", what);
    WKVO::ThrowKvo(std::string(text));
}

// Hands the name back as well, so that callers can mention it when a later conversion fails.
ConverterPtr Open(std::uint32_t word, const char** nameOut) {
    const char* name = ConverterName(word);
    *nameOut = name;
    if (!name) Fail("no converter for this code page", word, name);
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr c(ucnv_open(name, &err));
    if (U_FAILURE(err) || !c) Fail("the converter cannot be opened", word, name);
    // ICU's default callbacks replace what they cannot convert with a substitute character.
    // Stopping instead makes such input an error that the callers can report.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    return c;
}

}  // namespace

std::span<const SConverterRow> ConverterRows() { return kRows; }

std::uint32_t ConverterCode(std::uint32_t word) { return word > 0xFFFF ? word >> 16 : word; }

// The word 0x04E40409 reduces to 0x04E4 = 1252 and finds ibm-5348; 0x03FF is 1023 and finds
// UTF-16LE. lower_bound returns the first row not below the code, so equality still has to be
// checked.
const char* ConverterName(std::uint32_t word) {
    const std::uint32_t code = ConverterCode(word);
    const auto* it = std::lower_bound(std::begin(kRows), std::end(kRows), code,
                                      [](const SConverterRow& r, std::uint32_t c) { return r.code < c; });
    return it != std::end(kRows) && it->code == code ? it->name : nullptr;
}

// Not a strict inverse of ConverterName: some names serve two codes and the first row wins, so
// ibm-1089 gives 708 and never 28596. Case is ignored.
std::uint32_t ConverterCodeOfName(const char* name) {
    if (!name) return 0;
    for (const SConverterRow& r : kRows)
        if (strcasecmp(r.name, name) == 0) return r.code;
    return 0;
}

// Expects the packed form with the code page in the high half: 0x04E40409 gives 1252.
std::optional<std::uint32_t> WindowsCodePage(std::uint32_t word) {
    if ((word & 0xFF) != 0xFF) return word >> 16;
    if ((word & 0xFFFF) == 0x00FF) return 65000u;
    if ((word & 0xFFFF) == 0x01FF) return 65001u;
    return std::nullopt;
}

// The range test leaves the six words 0x02FF, 0x03FF and so on up to 0x07FF.
std::optional<std::uint32_t> UnicodeUnitWord(std::uint32_t word) {
    const std::uint32_t low = word & 0xFFFF;
    if ((low & 0xFF) == 0xFF && low >= 0x02FF && low <= 0x07FF) return word;
    return std::nullopt;
}

int UnitSizeOfName(const char* name) {
    if (!name) return 1;
    for (const char* n : {"UTF-16BE", "UTF-16LE", "UTF-16"})
        if (strcasecmp(name, n) == 0) return 2;
    for (const char* n : {"UTF-32BE", "UTF-32LE", "UTF-32"})
        if (strcasecmp(name, n) == 0) return 4;
    return 1;
}

int UnitSizeOfWord(std::uint32_t word) {
    switch (word & 0xFFFF) {
    case 0x02FF: case 0x03FF: case 0x06FF: return 2;
    case 0x04FF: case 0x05FF: case 0x07FF: return 4;
    default: return 1;
    }
}

// Having a row is not enough, since the installed ICU data may lack the named converter; this
// tries it and reports the result without throwing.
bool ConverterOpens(std::uint32_t word) {
    const char* name = ConverterName(word);
    if (!name) return false;
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr c(ucnv_open(name, &err));
    return U_SUCCESS(err) && c;
}

namespace {

std::u16string ToWide(const std::string& bytes, std::uint32_t word) {
    const char* name;
    ConverterPtr c = Open(word, &name);
    // Two units per byte plus four, so 3 bytes get room for 10 units. Should that be too little,
    // ICU reports an overflow, which counts as a failure, so a cut text is never returned.
    std::u16string out(bytes.size() * 2 + 4, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err)) Fail("a character cannot be converted", word, name);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

std::string ConvertFromWide(const std::u16string& text, std::uint32_t dstWord) {
    const char* name;
    ConverterPtr c = Open(dstWord, &name);
    // Four bytes per unit cover UTF-32, and the extra eight leave room for the byte order mark
    // that ICU's UTF-16 and UTF-32 converters write first. Two letters to UTF-32 need 4 + 8 = 12
    // of the 16 bytes.
    std::string out(text.size() * 4 + 8, '\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                      static_cast<int32_t>(text.size()), &err);
    if (U_FAILURE(err)) Fail("a character cannot be converted", dstWord, name);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The source is decoded first, so its errors are reported before the target converter is opened.
// Equal words still make the full round trip, which means invalid input throws there too.
std::string ConvertText(const std::string& bytes, std::uint32_t srcWord, std::uint32_t dstWord) {
    return ConvertFromWide(ToWide(bytes, srcWord), dstWord);
}

}  // namespace kvcodec
