/*
 * Converts between OLE fonts and LOGFONTW and runs the font size list in the page's unit. Sizes
 * pass in and out in points; the list alone holds them in the unit. SetSizeLimits has to come
 * before ShowListSize, which clamps to the limits it finds in the list, and ReadListSize brings
 * the selected size back to points.
 */
#include "symbology/pages/PageFonts.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/kernfold/kernfold.h"
#include "platform/win32/bstr.h"

namespace symbology {

namespace {

// Pixels per inch of the screen the fonts are measured on.
constexpr int kScreenPixelsPerInch = 96;

// Symmetric about zero: 2.5 becomes 3 and -2.5 becomes -3.
LONGLONG RoundHalfAway(double v) {
    return static_cast<LONGLONG>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

}  // namespace

bool FontToLogFont(IFontDisp* disp, LOGFONTW& out) {
    _com_ptr_t<IFont> font;
    if (!disp || FAILED(disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(&font))) || !font) return false;
    font->SetRatio(1, 1);
    CY size{};
    font->get_Size(&size);
    // A CY counts ten-thousandths, so 120000 is 12 points.
    const double points = static_cast<double>(size.int64) / 10000;
    SHORT charset = 0, weight = 0;
    BOOL italic = FALSE, underline = FALSE, strike = FALSE;
    font->get_Charset(&charset);
    font->get_Weight(&weight);
    font->get_Italic(&italic);
    font->get_Underline(&underline);
    font->get_Strikethrough(&strike);
    out = LOGFONTW{};
    // Negative because LOGFONTW then means character height, not cell height. The cast drops the
    // fraction: 12 points give -16, 10 points give 13.33 and so -13.
    out.lfHeight = -static_cast<LONG>(points * kScreenPixelsPerInch / 72);
    // A height of 0 would ask GDI for its default size.
    if (out.lfHeight == 0) out.lfHeight = -1;
    out.lfWeight = weight;
    out.lfItalic = italic ? 1 : 0;
    out.lfUnderline = underline ? 1 : 0;
    out.lfStrikeOut = strike ? 1 : 0;
    out.lfCharSet = static_cast<BYTE>(charset);
    BSTR name = nullptr;
    font->get_Name(&name);
    if (name) {
        // Cuts names after 31 characters; the structure was zeroed, so the terminator is already
        // there.
        std::u16string(name).copy(out.lfFaceName, std::size(out.lfFaceName) - 1);
        SysFreeString(name);
    }
    return true;
}

double LogFontPoints(const LOGFONTW& font) {
    // The rounding makes up for the truncation in FontToLogFont: -13 gives 9.75 and so 10 points
    // again.
    return static_cast<double>(RoundHalfAway(std::abs(static_cast<double>(font.lfHeight)) * 72 / kScreenPixelsPerInch));
}

_com_ptr_t<IFontDisp> LogFontToFont(const LOGFONTW& font, const char16_t* face, double points) {
    std::u16string name(face ? face : font.lfFaceName);
    if (name.empty()) return nullptr;
    CY size{};
    size.int64 = RoundHalfAway(points * 10000);
    // The description only borrows the name's buffer, so name must live until the font is made.
    FONTDESC desc{sizeof(FONTDESC), name.data(), size, static_cast<SHORT>(font.lfWeight),
                  static_cast<SHORT>(font.lfCharSet), font.lfItalic, font.lfUnderline, font.lfStrikeOut};
    _com_ptr_t<IFontDisp> disp;
    if (FAILED(OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&disp))) || !disp) return nullptr;
    _com_ptr_t<IFont> f;
    if (SUCCEEDED(disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(&f))) && f) {
        f->SetRatio(1, 1);
        f->put_Size(size);
    }
    return disp;
}

void SetSizeLimits(KfFontSizesListCombo& sizes, LONG units) {
    double lo = 0, hi = 0;
    sizes.GetMinMaxSizes(lo, hi);
    int digits = 2;
    // Each lower limit goes with its number of decimals: 0.00014 shown with two decimals would
    // read as zero. The upper limit is kept from the list.
    switch (units) {
        case 1:
            lo = 0.00014;
            digits = 5;
            break;
        case 2:
            lo = 0.01;
            break;
        case 7:
            lo = 0.004;
            digits = 3;
            break;
        case 8:
            lo = 0.0004;
            digits = 4;
            break;
        default:
            break;
    }
    sizes.SetMinMaxSizes(lo, hi);
    sizes.SetSizesPrecision(digits);
    if (units == 2)
        sizes.SetDefaultSizes();
    else
        sizes.SetDefaultSizes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
}

double ShowListSize(KfFontSizesListCombo& sizes, double points, LONG units) {
    double lo = 0, hi = 0;
    sizes.GetMinMaxSizes(lo, hi);
    double v = kf::ConvertUnits(points, 2, units);
    v = v < lo ? lo : (v > hi ? hi : v);
    // Added first, so that the size to select is an entry of the list even when it is none of the
    // defaults.
    sizes.AddSize(v);
    sizes.SetSelectedSize(v);
    return kf::ConvertUnits(v, units, 2);
}

bool ReadListSize(const KfFontSizesListCombo& sizes, double& points, LONG units) {
    double v = 0;
    if (!sizes.m_hWnd || !sizes.GetSelectedSize(v)) return false;
    // Compared as text: with two decimals a held 10.004 and a listed 10.00 look alike, so 10.004
    // stays; a listed 10.50 replaces it.
    if (sizes.SizeText(v) != sizes.SizeText(kf::ConvertUnits(points, 2, units))) points = kf::ConvertUnits(v, units, 2);
    return true;
}

}  // namespace symbology
