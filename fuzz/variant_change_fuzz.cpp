// VariantChangeTypeEx over outside values: u8 picks the source kind, u8 the
// target kind, u8 the locale, u8 the flags; then 8 bytes of value (or the
// rest as text for a text source). The result is converted back and to a
// text; an integer that became a text under a locale reads back equal.
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "platform/com/variant.h"

QUILLON_FUZZ_TARGET(variant_change) {
    static const VARTYPE kKinds[] = {VT_EMPTY, VT_NULL, VT_I2,  VT_I4,  VT_R4,  VT_R8, VT_CY,   VT_DATE,
                                     VT_BSTR,  VT_BOOL, VT_I1,  VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8,
                                     VT_INT,   VT_UINT, VT_ERROR, VT_DISPATCH, VT_UNKNOWN, VT_VARIANT, 99};
    static const LCID kLocales[] = {0x0409, 0x0407, 0x040C, 0x0411, 0x0419, 0x0809, 0x007F, 0x0400, 0x0000, 0x7A7A};
    constexpr std::size_t nKinds = sizeof kKinds / sizeof kKinds[0];
    fuzz::Input in{data, size};
    const VARTYPE from = kKinds[in.U8() % nKinds];
    const VARTYPE to = kKinds[in.U8() % nKinds];
    const LCID lcid = kLocales[in.U8() % (sizeof kLocales / sizeof kLocales[0])];
    const USHORT flags = static_cast<USHORT>(in.U8() & (VARIANT_NOVALUEPROP | VARIANT_ALPHABOOL | VARIANT_LOCALBOOL));
    VARIANT src;
    VariantInit(&src);
    if (from == VT_BSTR) {
        const std::u16string t = in.Text();
        src.vt = VT_BSTR;
        src.bstrVal = SysAllocStringLen(t.data(), static_cast<UINT>(t.size()));
    } else if (from != VT_DISPATCH && from != VT_UNKNOWN && from != VT_VARIANT && from != 99) {
        const std::vector<std::uint8_t> raw = in.Bytes(8);
        if (!raw.empty()) std::memcpy(&src.llVal, raw.data(), raw.size());
        src.vt = from;
    }
    VARIANT dst, back, text;
    VariantInit(&dst);
    VariantInit(&back);
    VariantInit(&text);
    if (SUCCEEDED(VariantChangeTypeEx(&dst, &src, lcid, flags, to))) {
        if (dst.vt != to) std::abort();
        VariantChangeTypeEx(&back, &dst, lcid, flags, src.vt);
        if (SUCCEEDED(VariantChangeTypeEx(&text, &dst, lcid, flags, VT_BSTR))) {
            if (text.vt != VT_BSTR) std::abort();
            VARIANT again;
            VariantInit(&again);
            // Whole numbers survive their text form under the same locale.
            if ((to == VT_I2 || to == VT_I4 || to == VT_I8) &&
                FAILED(VariantChangeTypeEx(&again, &text, lcid, 0, to)))
                std::abort();
            if (to == VT_I4 && again.lVal != dst.lVal) std::abort();
            VariantClear(&again);
        }
    } else if (dst.vt != VT_EMPTY) {
        std::abort();
    }
    // In place, as callers coerce arguments.
    VariantChangeTypeEx(&src, &src, lcid, flags, to);
    VariantClear(&src);
    VariantClear(&dst);
    VariantClear(&back);
    VariantClear(&text);
    return 0;
}

QUILLON_FUZZ_SEEDS(variant_change) {
    const char16_t* texts[] = {u"3,5", u"1.234,5", u" -12 ", u"&HFFFF", u"1/2/2000 6:00 PM", u"2000-01-02", u"True", u"1e308"};
    std::uint8_t kind = 0;
    for (const char16_t* t : texts) {
        std::vector<std::uint8_t> b = {8, static_cast<std::uint8_t>(kind++ % 10), static_cast<std::uint8_t>(kind % 3), 0};
        const std::vector<std::uint8_t> text = fuzz::WideBytes(t);
        b.insert(b.end(), text.begin(), text.end());
        w.Put("variant_change", b);
    }
    w.Put("variant_change", {5, 2, 1, 0, 0, 0, 0, 0, 0, 0x88, 0xE3, 0x40});  // 40000.0 to I2
    w.Put("variant_change", {7, 8, 0, 0, 0, 0, 0, 0, 0x80, 0xD5, 0xE1, 0x40});  // a date to text
}
