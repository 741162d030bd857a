/*
 * Turns a host renderer, its symbols and the first label class into the handheld's symbology
 * element. WriteSymbology discards the old element, writes the labels, then picks a writer by
 * renderer kind; each of these hands its symbols to WriteSymbol, which picks the form for a
 * marker, line or fill. Host symbols are richer than the handheld's, so many cases reduce to a
 * simpler form or to a fallback. Names of fonts used along the way are gathered in the caller's
 * HandheldFonts, with marker fonts and label fonts kept apart.
 */
#include "handheld/files/Symbology.h"

#include <cmath>

#include "platform/com/font.h"
#include "platform/vistrel/vistrel.h"

namespace handheld {
namespace {

using hostcarto::Color;
using hostcarto::ISymbol;
using hostcarto::Ref;
using hostcarto::RendererKind;
using hostcarto::SymbolKind;

// Positions in the shared vocabulary. The five marker type words must follow each other from
// kCircle, because a style number is added to it.
enum : int {
    kSymbology = 30, kSimpleRenderer = 31, kValueMapRenderer = 32, kExact = 33, kOther = 34, kRange = 35,
    kSimpleMarker = 36, kSimpleLine = 37, kSimplePolygon = 38, kTrueTypeMarker = 39, kSimpleLabelRenderer = 40,
    kTextSymbol = 41, kType = 48, kVisible = 49, kWidth = 58, kValue = 63, kField = 66, kColor = 71, kUpper = 85,
    kLower = 86, kLabel = 92, kLookupField = 93, kFillType = 94, kFillColor = 95, kFillTransparency = 96,
    kBoundaryType = 97, kBoundaryWidth = 98, kBoundaryColor = 99, kBoundaryTransparency = 100, kCharacter = 101,
    kFont = 102, kFontStyle = 103, kFontSize = 104, kFontColor = 105, kAngle = 106, kCharset = 107, kMinScale = 108,
    kMaxScale = 109, kRefScale = 110, kOutlineWidth = 118, kOutline = 119, kMarkerType = 120, kSolid = 135,
    kCircle = 146,
};

std::u16string W(int i) { return xml::Word(i); }

// A null colour is written as black, which callers use where there is no colour to show.
std::u16string ColourText(const Color* c) { return c ? xml::Colour(c->rgb) : u"0,0,0"; }

// Appends a new element of that name to parent.
_com_ptr_t<IXMLDOMElement> Add(IXMLDOMElement* parent, int word) { return xml::AppendNewChild(parent, W(word)); }

std::u16string Exported(const SymbologyInput& in, const std::u16string& field) {
    // Without a map (a layer file written beside its data) a field keeps
    // its name.
    if (!in.fieldNames || in.fieldNames->Empty()) return field;
    // A name the map does not pair comes back empty, and the attribute is then written empty.
    return in.fieldNames->Map(field);
}

// Common ground for host fonts and COM fonts, so both are written by the same function.
struct FontFacts {
    std::u16string name;
    int charset = 0;
    double size = 0;  // points
    bool bold = false, italic = false, underline = false, strikeout = false;
};

void WriteFontAttributes(IXMLDOMElement* e, const FontFacts& f) {
    xml::SetText(e, W(kFont), f.name);
    xml::SetText(e, W(kCharset), xml::Whole(f.charset));
    // Currency units are ten-thousandths, so 8.25 points is passed as 82500.
    xml::SetText(e, W(kFontSize), xml::FontSize(std::llround(f.size * 10000.0)));
    std::u16string style;
    // Bold and italic together give "bold,italic"; with no flag set the style is "regular".
    for (auto [on, word] : {std::pair{f.bold, u"bold"}, {f.italic, u"italic"}, {f.underline, u"underline"}, {f.strikeout, u"strikeout"}})
        if (on) style += (style.empty() ? u"" : u",") + std::u16string(word);
    xml::SetText(e, W(kFontStyle), style.empty() ? u"regular" : style);
}

// The charset is set to 0 and strikeout to false here, not read from the host font.
FontFacts FactsOf(const hostcarto::Font& f) { return {f.name, 0, f.size, f.bold, f.italic, f.underline, false}; }

// Also the fallback for other marker kinds; those get only a width and a colour.
void WriteSimpleMarker(IXMLDOMElement* parent, const ISymbol& m) {
    _com_ptr_t<IXMLDOMElement> e = Add(parent, kSimpleMarker);
    const Color c = m.GetColor();
    xml::SetText(e, W(kWidth), xml::Real(m.GetSize()));
    xml::SetText(e, W(kColor), ColourText(&c));
    const int style = m.GetStyle();
    // Styles 0 to 4 map to words 146 to 150, the last of the vocabulary, so the range check also
    // keeps the index inside it. The kind is tested first because a style number of another kind
    // of marker would not fit these words.
    if (m.Kind() == SymbolKind::SimpleMarker && style >= 0 && style <= 4) {
        const Ref<ISymbol> outline = m.GetOutline();
        const Color oc = outline ? outline->GetColor() : Color{};
        // Without an outline the width is 0 and the colour "0,0,0".
        xml::SetText(e, W(kOutlineWidth), xml::Real(outline ? outline->GetSize() : 0));
        xml::SetText(e, W(kOutline), ColourText(outline ? &oc : nullptr));
        xml::SetText(e, W(kMarkerType), W(kCircle + style));
    }
}

void WriteCharacterMarker(IXMLDOMElement* parent, const ISymbol& m, HandheldFonts& fonts) {
    _com_ptr_t<IXMLDOMElement> e = Add(parent, kTrueTypeMarker);
    xml::SetText(e, W(kCharacter), xml::Whole(m.GetCharIndex()));
    WriteFontAttributes(e, FactsOf(m.GetFont()));
    const Color c = m.GetColor();
    xml::SetText(e, W(kFontColor), ColourText(&c));
    xml::SetText(e, W(kAngle), xml::Real(0));
    xml::AddFont(fonts.symbol, m.GetFont().name);
}

// A marker the handheld draws with character 117 of its own font.
void WriteHandheldFontMarker(IXMLDOMElement* parent, const ISymbol& m, HandheldFonts& fonts) {
    FONTDESC d{};
    d.cbSizeofstruct = sizeof d;
    // A local copy because the descriptor takes a pointer to writable text; it must live until the
    // font is created.
    std::u16string name = kHandheldFont;
    d.lpstrName = name.data();
    d.cySize.int64 = std::llround(m.GetSize() * 10000.0);
    d.sWeight = 400;
    d.sCharset = 1;
    _com_ptr_t<IFont> font;
    // If the font cannot be created, the marker is still written, in its simple form.
    if (FAILED(OleCreateFontIndirect(&d, IID_IFont, reinterpret_cast<void**>(&font))) || !font) return WriteSimpleMarker(parent, m);
    // Name, size and charset are read back from the font object, so the file holds what that
    // object reports rather than what was asked for.
    BSTR fontName = nullptr;
    font->get_Name(&fontName);
    CY size{};
    font->get_Size(&size);
    SHORT charset = 0;
    font->get_Charset(&charset);
    // The size is taken from the low 32 bits of the currency value: 120000 gives 12 points. The
    // name is copied here, which is why the string can be freed right after.
    FontFacts facts{std::u16string(fontName ? fontName : u"", fontName ? SysStringLen(fontName) : 0), charset,
                    static_cast<double>(static_cast<std::uint32_t>(size.int64 & 0xFFFFFFFF)) / 10000.0};
    SysFreeString(fontName);
    xml::AddFont(fonts.symbol, facts.name);
    _com_ptr_t<IXMLDOMElement> e = Add(parent, kTrueTypeMarker);
    xml::SetText(e, W(kCharacter), xml::Whole(kHandheldCharacter));
    WriteFontAttributes(e, facts);
    const Color c = m.GetColor();
    xml::SetText(e, W(kFontColor), ColourText(&c));
    xml::SetText(e, W(kAngle), xml::Real(0));
}

// Adds one symbol element at most; a kind without a case adds none, leaving the parent with its
// other attributes.
void WriteMarker(IXMLDOMElement* parent, const ISymbol& m, HandheldFonts& fonts) {
    switch (m.Kind()) {
        case SymbolKind::SimpleMarker: return WriteSimpleMarker(parent, m);
        // A two-colour marker has no handheld form: the handheld's font marker.
        case SymbolKind::TwoColorMarker: return WriteHandheldFontMarker(parent, m, fonts);
        case SymbolKind::CharacterMarker: return WriteCharacterMarker(parent, m, fonts);
        // Only layer 0 stands for the whole symbol. It is matched by kind here rather than passed
        // back to this function, so a marker of any further kind ends as a simple marker.
        case SymbolKind::MultiLayerMarker: {
            const Ref<ISymbol> first = m.LayerCount() > 0 ? m.LayerAt(0) : Ref<ISymbol>();
            if (!first) return;
            if (first->Kind() == SymbolKind::CharacterMarker) return WriteCharacterMarker(parent, *first, fonts);
            if (first->Kind() == SymbolKind::TwoColorMarker) return WriteHandheldFontMarker(parent, *first, fonts);
            if (first->IsMarker()) return WriteSimpleMarker(parent, *first);
            return;
        }
        default: return;
    }
}

// In both transparency attributes 0 goes with nothing to draw and 1 with a drawn colour. A fill
// with no colour is written as 0 with "0,0,0".
void WriteFill(IXMLDOMElement* parent, const ISymbol& f) {
    _com_ptr_t<IXMLDOMElement> e = Add(parent, kSimplePolygon);
    const Color c = f.GetColor();
    const Ref<ISymbol> outline = f.GetOutline();
    xml::SetText(e, W(kFillType), W(kSolid));
    xml::SetText(e, W(kFillTransparency), xml::Whole(c.none ? 0 : 1));
    xml::SetText(e, W(kFillColor), ColourText(c.none ? nullptr : &c));
    xml::SetText(e, W(kBoundaryType), W(kSolid));
    xml::SetText(e, W(kBoundaryWidth), xml::Real(outline ? outline->GetSize() : 0));
    const Color oc = outline ? outline->GetColor() : Color{};
    // Without an outline no boundary colour is written at all; the width is then 0 and the
    // transparency 0.
    if (outline) xml::SetText(e, W(kBoundaryColor), ColourText(&oc));
    xml::SetText(e, W(kBoundaryTransparency), xml::Whole(outline && outline->GetSize() >= 0 && !oc.none ? 1 : 0));
}

// A failure gives a null symbol, which WriteSymbol skips: the renderer element then keeps its
// label but holds no symbol.
Ref<ISymbol> RandomSymbol(const SymbologyInput& in, const Color* colour) {
    Ref<ISymbol> s;
    if (FAILED(vistrel::CreateRandomSymbol(in.shapeType, &s, colour))) return {};
    return s;
}

// Needs at least one label class, which the caller checks, and uses only the first. Returns null,
// with nothing added, when that class is not shown or its expression is empty.
_com_ptr_t<IXMLDOMElement> WriteLabelRenderer(IXMLDOMElement* symbology, const SymbologyInput& in, HandheldFonts& fonts) {
    const Ref<hostcarto::ILabelClass>& lc = in.labelClasses.front();
    if (!lc || !lc->IsShown()) return nullptr;
    const std::u16string field = LabelField(lc->GetExpression());
    if (field.empty()) return nullptr;
    _com_ptr_t<IXMLDOMElement> e = Add(symbology, kSimpleLabelRenderer);
    // Labels that are switched off are still written, marked as not visible, so their field and
    // font are kept.
    xml::SetBoolean(e, W(kVisible), in.labelsShown);
    xml::SetText(e, W(kField), Exported(in, field));
    _com_ptr_t<IXMLDOMElement> text = Add(e, kTextSymbol);
    WriteFontAttributes(text, FactsOf(lc->GetFont()));
    const Color c = lc->GetTextColor();
    xml::SetText(text, W(kFontColor), ColourText(&c));
    xml::SetText(text, W(kAngle), xml::Real(0));
    if (!lc->GetFont().name.empty()) xml::AddFont(fonts.label, lc->GetFont().name);
    return e;
}

// The element is handed back through the last parameter so that WriteSymbology can set the
// reference scale on it.
void WriteUniqueValues(IXMLDOMElement* symbology, const hostcarto::IRenderer& r, const SymbologyInput& in, HandheldFonts& fonts,
                       _com_ptr_t<IXMLDOMElement>& element) {
    element = xml::GetOrCreateChild(symbology, W(kValueMapRenderer));
    const std::u16string fields = r.GetFields();
    // The lookup takes one field, so "TYPE,CLASS" gives "TYPE". Without a comma the search returns
    // npos and the whole text is used.
    xml::SetText(element, W(kLookupField), Exported(in, fields.substr(0, fields.find(u','))));
    // A value without a symbol of its own is grouped under the value
    // before it that has one: it takes that value's label and symbol.
    const hostcarto::RendererValue* reference = nullptr;
    for (const hostcarto::RendererValue& v : r.GetValues()) {
        if (v.symbol) reference = &v;
        // If A has a symbol and the label "Low" and B after it has no symbol, B is written with
        // its own value, the label "Low" and A's symbol. A value ahead of the first symbol keeps
        // its own label and gets no symbol.
        const hostcarto::RendererValue& shown = v.symbol || !reference ? v : *reference;
        _com_ptr_t<IXMLDOMElement> exact = Add(element, kExact);
        xml::SetText(exact, W(kValue), v.value);
        xml::SetText(exact, W(kLabel), shown.label);
        WriteSymbol(exact, shown.symbol, fonts);
    }
    // Written even when the renderer has no default symbol; it then carries just the label.
    _com_ptr_t<IXMLDOMElement> other = Add(element, kOther);
    xml::SetText(other, W(kLabel), r.GetDefaultLabel());
    WriteSymbol(other, r.GetDefaultSymbol(), fonts);
}

void WriteClassBreaks(IXMLDOMElement* symbology, const hostcarto::IRenderer& r, const SymbologyInput& in, HandheldFonts& fonts,
                      _com_ptr_t<IXMLDOMElement>& element) {
    element = xml::GetOrCreateChild(symbology, W(kValueMapRenderer));
    xml::SetText(element, W(kLookupField), Exported(in, r.GetField()));
    // Each range starts where the one before it ended, so the breaks must come in ascending order.
    // A minimum of 0 with upper limits 10 and 25 gives 0 to 10 and 10 to 25. Reusing the text
    // keeps neighbouring limits identical.
    std::u16string lower = xml::Real(r.GetMinimum());
    for (const hostcarto::RendererBreak& b : r.GetBreaks()) {
        const std::u16string upper = xml::Real(b.upper);
        _com_ptr_t<IXMLDOMElement> range = Add(element, kRange);
        xml::SetText(range, W(kLower), lower);
        xml::SetText(range, W(kUpper), upper);
        xml::SetText(range, W(kLabel), b.label);
        WriteSymbol(range, b.symbol, fonts);
        lower = upper;
    }
}

}  // namespace

std::u16string LabelField(const std::u16string& expression) {
    // "[NAME]" gives "NAME". The length test leaves "[]" as it is, so the result is not an empty
    // field name.
    if (expression.size() >= 3 && expression.front() == u'[' && expression.back() == u']')
        return expression.substr(1, expression.size() - 2);
    return expression;
}

// A null parent or symbol adds nothing, so callers pass on symbols without checking them.
void WriteSymbol(IXMLDOMElement* parent, const Ref<ISymbol>& symbol, HandheldFonts& fonts) {
    if (!parent || !symbol) return;
    if (symbol->IsMarker()) return WriteMarker(parent, *symbol, fonts);
    if (symbol->IsLine()) {
        _com_ptr_t<IXMLDOMElement> e = Add(parent, kSimpleLine);
        const Color c = symbol->GetColor();
        xml::SetText(e, W(kType), W(kSolid));
        xml::SetText(e, W(kWidth), xml::Real(symbol->GetSize()));
        xml::SetText(e, W(kColor), ColourText(&c));
        return;
    }
    if (symbol->IsFill()) WriteFill(parent, *symbol);
}

// False means no renderer was written, either because there is none or because its kind has no
// rule. The symbology element, and a label renderer if there was one, are in the layer even then.
bool WriteSymbology(IXMLDOMElement* layer, const SymbologyInput& in, HandheldFonts& fonts) {
    if (!layer) return false;
    {
        BSTR name = SysAllocString(W(kSymbology).c_str());
        _com_ptr_t<IXMLDOMNode> old;
        // The old element has to go first: GetOrCreateChild would otherwise return it, and its
        // renderers would mix with the new ones.
        if (SUCCEEDED(layer->selectSingleNode(name, &old)) && old) {
            _com_ptr_t<IXMLDOMNode> removed;
            layer->removeChild(old, &removed);
        }
        SysFreeString(name);
    }
    _com_ptr_t<IXMLDOMElement> symbology = xml::GetOrCreateChild(layer, W(kSymbology));
    _com_ptr_t<IXMLDOMElement> label;
    // Done before the renderer is looked at, so the label renderer comes first in the element and
    // does not depend on the renderer's kind.
    if (!in.labelClasses.empty()) label = WriteLabelRenderer(symbology, in, fonts);

    Ref<hostcarto::IRenderer> r = in.renderer;
    // A composite is represented by its first child. An empty one counts as no renderer, and a
    // composite inside a composite ends in the default case.
    if (r && r->Kind() == RendererKind::Composite) {
        const auto children = r->GetChildren();
        r = children.empty() ? Ref<hostcarto::IRenderer>() : children.front();
    }
    _com_ptr_t<IXMLDOMElement> element;
    const auto simple = [&](const std::u16string& labelText, const Ref<ISymbol>& symbol) {
        element = xml::GetOrCreateChild(symbology, W(kSimpleRenderer));
        xml::SetText(element, W(kLabel), labelText);
        WriteSymbol(element, symbol, fonts);
    };
    if (!r) return false;
    switch (r->Kind()) {
        case RendererKind::UniqueValue: WriteUniqueValues(symbology, *r, in, fonts, element); break;
        case RendererKind::ClassBreaks: WriteClassBreaks(symbology, *r, in, fonts, element); break;
        case RendererKind::Simple: simple(in.layerName, r->GetSymbol()); break;
        case RendererKind::PolygonSymbol:
        // These kinds may come without a symbol; a random one for the layer's shape type then
        // takes its place.
        case RendererKind::MarkerBackground: simple(in.layerName, r->GetSymbol() ? r->GetSymbol() : RandomSymbol(in, nullptr)); break;
        case RendererKind::BaseSymbol: {
            const Ref<ISymbol> first = r->GetSymbol();
            // Only the colour of the host's symbol is carried over to the random one; without a
            // symbol no colour is asked for.
            const Color c = first ? first->GetColor() : Color{};
            simple(in.layerName, RandomSymbol(in, first ? &c : nullptr));
            break;
        }
        default: return false;
    }
    // Label and symbol renderers get the same reference scale, so they grow and shrink together.
    // The label is null when none was written, hence the check; the pointers are borrowed from the
    // two smart pointers above.
    for (IXMLDOMElement* e : {label.GetInterfacePtr(), element.GetInterfacePtr()}) {
        if (!e) continue;
        if (in.scaleSymbols && in.referenceScale > 0)
            xml::SetText(e, W(kRefScale), xml::Scale(in.referenceScale));
        else
            xml::Remove(e, W(kRefScale));
    }
    return true;
}

}  // namespace handheld
