#include "platform/host/carto/TextDrawing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/com/font.h"
#include "platform/host/carto/SymbolObjects.h"

namespace hostcarto {

namespace {

template <class I>
_com_ptr_t<I> Ask(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

COLORREF ColorOf(IHostColor* color, COLORREF otherwise) {
    LONG rgb = 0;
    if (!color || FAILED(color->GetRGB(&rgb))) return otherwise;
    return static_cast<COLORREF>(rgb) & 0xFFFFFF;
}

template <class S>
COLORREF SymbolColor(S* symbol, COLORREF otherwise) {
    _com_ptr_t<IHostColor> c;
    if (!symbol || FAILED(symbol->GetColor(&c))) return otherwise;
    return ColorOf(c, otherwise);
}

int Pixels(double points, double pixelsPerPoint) {
    return static_cast<int>(std::lround(points * pixelsPerPoint));
}

// Fills a shape (0 rectangle, 1 rectangle with cut corners, 2 oval) in the fill's
// colour, framed in its outline's colour and width when it has one.
void FillShape(HDC dc, const RECT& r, int shape, IHostFillSymbol* fill, double pixelsPerPoint) {
    if (!fill) return;
    const COLORREF inside = SymbolColor(fill, RGB(255, 255, 255));
    _com_ptr_t<IHostLineSymbol> outline;
    fill->GetOutline(&outline);
    double width = 0;
    if (outline) outline->GetWidth(&width);
    HBRUSH brush = CreateSolidBrush(inside);
    const int penWidth = std::max(1, Pixels(width, pixelsPerPoint));
    HPEN pen = outline && width > 0 ? CreatePen(PS_SOLID, penWidth, SymbolColor(outline.GetInterfacePtr(), 0))
                                    : CreatePen(PS_NULL, 0, 0);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    if (shape == 2) {
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
    } else if (shape == 1) {
        // The corners cut at a quarter of the shorter side.
        const int c = std::min(r.right - r.left, r.bottom - r.top) / 4;
        const POINT p[] = {{r.left + c, r.top},    {r.right - c, r.top},    {r.right, r.top + c},
                           {r.right, r.bottom - c}, {r.right - c, r.bottom}, {r.left + c, r.bottom},
                           {r.left, r.bottom - c},  {r.left, r.top + c}};
        Polygon(dc, p, 8);
    } else {
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

RECT WithMargins(const RECT& text, IUnknown* background, double pixelsPerPoint) {
    RECT r = text;
    if (_com_ptr_t<IHostTextMargins> m = Ask<IHostTextMargins>(background)) {
        double left = 0, right = 0, top = 0, bottom = 0;
        m->get_LeftMargin(&left);
        m->get_RightMargin(&right);
        m->get_TopMargin(&top);
        m->get_BottomMargin(&bottom);
        r.left -= Pixels(left, pixelsPerPoint);
        r.right += Pixels(right, pixelsPerPoint);
        r.top -= Pixels(top, pixelsPerPoint);
        r.bottom += Pixels(bottom, pixelsPerPoint);
    }
    return r;
}

void DrawBackground(HDC dc, IHostTextBackground* background, const RECT& text, double pixelsPerPoint) {
    if (_com_ptr_t<IHostBalloonCallout> balloon = Ask<IHostBalloonCallout>(background)) {
        LONG style = 0;
        balloon->get_Style(&style);
        _com_ptr_t<IHostFillSymbol> fill;
        balloon->get_Symbol(&fill);
        FillShape(dc, WithMargins(text, background, pixelsPerPoint), style == 1 || style == 2 ? style : 0, fill,
                  pixelsPerPoint);
        return;
    }
    if (_com_ptr_t<IHostLineCallout> line = Ask<IHostLineCallout>(background)) {
        _com_ptr_t<IHostFillSymbol> border;
        line->get_Border(&border);
        FillShape(dc, WithMargins(text, background, pixelsPerPoint), 0, border, pixelsPerPoint);
        return;
    }
    if (_com_ptr_t<IHostMarkerTextBackground> marker = Ask<IHostMarkerTextBackground>(background)) {
        _com_ptr_t<IHostMarkerSymbol> symbol;
        marker->get_Symbol(&symbol);
        if (!symbol) return;
        VARIANT_BOOL fit = VARIANT_FALSE;
        marker->get_ScaleToFit(&fit);
        double size = 0;
        symbol->GetSize(&size);
        int px = Pixels(size, pixelsPerPoint);
        if (fit != VARIANT_FALSE)
            px = std::max(text.right - text.left, text.bottom - text.top) + Pixels(4, pixelsPerPoint);
        const int cx = (text.left + text.right) / 2, cy = (text.top + text.bottom) / 2;
        const RECT r{cx - px / 2, cy - px / 2, cx - px / 2 + px, cy - px / 2 + px};
        LONG style = 0;
        if (_com_ptr_t<IHostSimpleMarkerSymbol> simple = Ask<IHostSimpleMarkerSymbol>(symbol)) simple->GetStyle(&style);
        HBRUSH brush = CreateSolidBrush(SymbolColor(symbol.GetInterfacePtr(), 0));
        HPEN pen = CreatePen(PS_NULL, 0, 0);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        if (style == 1)
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
        else
            Ellipse(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
}

}  // namespace

HRESULT DrawTextSymbol(HDC dc, IUnknown* textSymbol, POINT anchor, double pixelsPerPoint, RECT* bounds) {
    if (bounds) *bounds = RECT{0, 0, 0, 0};
    if (!dc) return E_POINTER;
    _com_ptr_t<IHostTextSymbol> symbol = Ask<IHostTextSymbol>(textSymbol);
    if (!symbol) return E_INVALIDARG;
    BSTR raw = nullptr;
    symbol->get_Text(&raw);
    std::u16string text = raw ? std::u16string(raw, SysStringLen(raw)) : std::u16string();
    SysFreeString(raw);
    if (text.empty()) return S_OK;
    _com_ptr_t<IHostFormattedTextSymbol> formatted = Ask<IHostFormattedTextSymbol>(symbol);
    LONG textCase = 0;
    if (formatted) formatted->get_TextCase(&textCase);
    if (textCase == 2)
        for (char16_t& c : text)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');

    double points = 8;
    symbol->get_Size(&points);
    LOGFONTW lf{};
    lf.lfHeight = -std::max(1, Pixels(points, pixelsPerPoint));
    lf.lfWeight = 400;
    std::u16string face = u"Arial";
    _com_ptr_t<IFontDisp> fontDisp;
    symbol->get_Font(&fontDisp);
    if (_com_ptr_t<IFont> font = Ask<IFont>(fontDisp)) {
        BSTR name = nullptr;
        if (SUCCEEDED(font->get_Name(&name)) && name && SysStringLen(name) > 0) face.assign(name, SysStringLen(name));
        SysFreeString(name);
        BOOL on = FALSE;
        if (SUCCEEDED(font->get_Bold(&on)) && on) lf.lfWeight = 700;
        if (SUCCEEDED(font->get_Italic(&on)) && on) lf.lfItalic = 1;
        if (SUCCEEDED(font->get_Underline(&on)) && on) lf.lfUnderline = 1;
    }
    const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.data(), n, lf.lfFaceName);
    lf.lfFaceName[n] = 0;

    HFONT hfont = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, hfont);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);

    LONG horizontal = 0, vertical = 2;
    symbol->get_HorizontalAlignment(&horizontal);
    symbol->get_VerticalAlignment(&vertical);
    double dx = 0, dy = 0;
    if (_com_ptr_t<IHostSimpleTextSymbol> simple = Ask<IHostSimpleTextSymbol>(symbol)) {
        simple->get_XOffset(&dx);
        simple->get_YOffset(&dy);
    }
    int x = anchor.x + Pixels(dx, pixelsPerPoint);
    int y = anchor.y - Pixels(dy, pixelsPerPoint);
    if (horizontal == 1) x -= extent.cx / 2;
    if (horizontal == 2) x -= extent.cx;
    if (vertical == 1) y -= extent.cy / 2;
    if (vertical == 2) y -= tm.tmAscent;
    if (vertical == 3) y -= extent.cy;
    const RECT box{x, y, x + extent.cx, y + extent.cy};
    if (bounds) *bounds = box;

    if (formatted) {
        _com_ptr_t<IHostTextBackground> background;
        formatted->get_Background(&background);
        if (background) DrawBackground(dc, background, box, pixelsPerPoint);
    }
    SetBkMode(dc, TRANSPARENT);
    if (formatted) {
        double sx = 0, sy = 0;
        formatted->get_ShadowXOffset(&sx);
        formatted->get_ShadowYOffset(&sy);
        if (sx != 0 || sy != 0) {
            _com_ptr_t<IHostColor> shadow;
            formatted->GetShadowColor(&shadow);
            SetTextColor(dc, ColorOf(shadow, 0));
            TextOutW(dc, x + Pixels(sx, pixelsPerPoint), y - Pixels(sy, pixelsPerPoint), text.c_str(),
                     static_cast<int>(text.size()));
        }
    }
    SetTextColor(dc, SymbolColor(symbol.GetInterfacePtr(), 0));
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, oldFont);
    DeleteObject(hfont);
    return S_OK;
}

}  // namespace hostcarto
