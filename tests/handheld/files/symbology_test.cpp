// Layer symbology in handheld files: renderers, labels, symbols, fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/files/HandheldXml.h"
#include "handheld/files/Symbology.h"
#include "platform/com/font.h"
#include "platform/vistrel/vistrel.h"
#include "tests/support/HandheldSupport.h"

namespace {

namespace xml = handheld::xml;
using hostcarto::Color;
using hostcarto::Ref;
using hostcarto::RendererKind;
using hostcarto::SymbolKind;
using Renderer = testsupport::HandRenderer;

// A size of 0 means "not given": SetSize is skipped and the symbol keeps the size it was made
// with. Colour and style are set on every symbol, so a caller that omits the style gets style 0.
Ref<hostcarto::ISymbol> Symbol(SymbolKind kind, Color c, double size = 0, int style = 0) {
    Ref<hostcarto::ISymbol> s = hostcarto::NewSymbol(kind);
    s->SetColor(c);
    if (size) s->SetSize(size);
    s->SetStyle(style);
    return s;
}

// get_xml hands out a string that the caller has to free, so the text is copied first and the BSTR
// released before returning. The length comes from SysStringLen and not from a search for a
// terminator.
std::u16string Xml(IXMLDOMNode* node) {
    BSTR b = nullptr;
    node->get_xml(&b);
    std::u16string s(b, SysStringLen(b));
    SysFreeString(b);
    return s;
}

// A document with an empty LAYER under its root, for the writers to fill. The order of the members
// matters: layer is initialised from doc, so doc has to be declared first.
struct Layer {
    _com_ptr_t<IXMLDOMDocument> doc = xml::NewRootDocument();
    _com_ptr_t<IXMLDOMElement> layer = xml::GetOrCreateChild(xml::Root(doc), u"LAYER");
};

// A break carries only its upper bound; the lower one is the bound before it, and the first starts
// at the renderer's minimum. With minimum 0 and breaks 10 and 20 the ranges are 0 to 10 and 10 to
// 20. The second break has no symbol, so its RANGE is written with a label and no child.
TEST(HandheldSymbology, ClassBreaks) {
    Layer l;
    Ref<Renderer> r = hostgp::Make<Renderer>();
    r->kind = RendererKind::ClassBreaks;
    r->field = u"POP";
    r->minimum = 0;
    const Color red = Color::FromRgb(255, 0, 0);
    r->breaks = {{10, u"low", Symbol(SymbolKind::SimpleFill, red)}, {20, u"high", {}}};
    xml::FieldNameMap names;
    // The map turns the lookup field POP into POP_, which is the name the expected XML carries.
    names.SetText(u"POP,POP_");
    handheld::SymbologyInput in;
    in.renderer = r;
    in.fieldNames = &names;
    handheld::HandheldFonts fonts;
    ASSERT_TRUE(handheld::WriteSymbology(l.layer, in, fonts));
    EXPECT_EQ(Xml(l.layer),
              u"<LAYER><SYMBOLOGY><VALUEMAPRENDERER lookupfield=\"POP_\">"
              u"<RANGE lower=\"0.000000\" upper=\"10.000000\" label=\"low\"><SIMPLEPOLYGONSYMBOL filltype=\"solid\" "
              u"filltransparency=\"1\" fillcolor=\"255,0,0\" boundarytype=\"solid\" boundarywidth=\"0.000000\" "
              u"boundarytransparency=\"0\"/></RANGE>"
              u"<RANGE lower=\"10.000000\" upper=\"20.000000\" label=\"high\"/></VALUEMAPRENDERER></SYMBOLOGY></LAYER>");
}

// Values without a symbol of their own take the label and symbol of the
// value they are grouped under; OTHER follows. Without a field-name map
// (a layer file beside its data) the lookup field keeps its name.
TEST(HandheldSymbology, UniqueValuesGrouped) {
    Layer l;
    Ref<Renderer> r = hostgp::Make<Renderer>();
    r->kind = RendererKind::UniqueValue;
    // Only the first of the comma-separated fields becomes the lookup field, so OTHER in this list
    // has nothing to do with the OTHER element below.
    r->fields = u"CLASS,OTHER";
    // Value 2 has no symbol and so repeats Highway with width 2.5, its own label being dropped.
    // Value 3 brings a symbol and starts the next group.
    r->values = {{u"1", u"Highway", Symbol(SymbolKind::SimpleLine, Color::FromRgb(1, 2, 3), 2.5)},
                 {u"2", u"ignored", {}},
                 {u"3", u"Street", Symbol(SymbolKind::SimpleLine, Color::FromRgb(4, 5, 6), 1)}};
    // A default label without a default symbol still yields an OTHER element, with no child.
    r->defaultLabel = u"rest";
    handheld::SymbologyInput in;
    in.renderer = r;
    handheld::HandheldFonts fonts;
    ASSERT_TRUE(handheld::WriteSymbology(l.layer, in, fonts));
    EXPECT_EQ(Xml(l.layer),
              u"<LAYER><SYMBOLOGY><VALUEMAPRENDERER lookupfield=\"CLASS\">"
              u"<EXACT value=\"1\" label=\"Highway\"><SIMPLELINESYMBOL type=\"solid\" width=\"2.500000\" color=\"1,2,3\"/></EXACT>"
              u"<EXACT value=\"2\" label=\"Highway\"><SIMPLELINESYMBOL type=\"solid\" width=\"2.500000\" color=\"1,2,3\"/></EXACT>"
              u"<EXACT value=\"3\" label=\"Street\"><SIMPLELINESYMBOL type=\"solid\" width=\"1.000000\" color=\"4,5,6\"/></EXACT>"
              u"<OTHER label=\"rest\"/></VALUEMAPRENDERER></SYMBOLOGY></LAYER>");
}

// A loaded LAYER with two SYMBOLOGY elements: the first is removed, the
// second serves with its renderer found again; labels and reference scale.
TEST(HandheldSymbology, SecondSymbologyReusedWithLabels) {
    Layer l;
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR text = SysAllocString(
        u"<Fennic><LAYER><SYMBOLOGY><OLD/></SYMBOLOGY><SYMBOLOGY><SIMPLERENDERER label=\"x\" refscale=\"1:5.000000\">"
        u"<KEEP/></SIMPLERENDERER></SYMBOLOGY></LAYER></Fennic>");
    l.doc->loadXML(text, &ok);
    SysFreeString(text);
    ASSERT_EQ(ok, VARIANT_TRUE);
    // loadXML replaced the content of the document, so the element made by the Layer constructor
    // is no longer in its tree. LAYER has to be looked up again before anything is written to it.
    l.layer = xml::GetOrCreateChild(xml::Root(l.doc), u"LAYER");
    Ref<Renderer> r = hostgp::Make<Renderer>();
    r->symbol = Symbol(SymbolKind::SimpleMarker, Color::FromRgb(0, 0, 255), 4, 5);  // style 5: no outline attributes
    Ref<hostcarto::ILabelClass> lc = hostcarto::NewLabelClass();
    lc->SetExpression(u"NAME");  // unbracketed: kept whole
    handheld::SymbologyInput in;
    in.renderer = r;
    in.layerName = u"Places";
    in.labelClasses = {lc};
    // Hidden labels are still written, with visible="false", so the label settings are not lost.
    in.labelsShown = false;
    in.scaleSymbols = true;
    in.referenceScale = 25000;
    handheld::HandheldFonts fonts;
    ASSERT_TRUE(handheld::WriteSymbology(l.layer, in, fonts));
    const std::u16string x = Xml(l.layer);
    EXPECT_EQ(x.find(u"<OLD/>"), std::u16string::npos);
    // The reused SIMPLERENDERER keeps its child KEEP, while label "x" becomes the layer name and
    // refscale goes from 5 to 25000. The label renderer carries the same reference scale.
    EXPECT_NE(x.find(u"<SYMBOLOGY><SIMPLERENDERER label=\"Places\" refscale=\"1:25000.000000\"><KEEP/>"
                     u"<SIMPLEMARKERSYMBOL width=\"4.000000\" color=\"0,0,255\"/></SIMPLERENDERER><SIMPLELABELRENDERER "
                     u"visible=\"false\" field=\"NAME\" refscale=\"1:25000.000000\">"),
              std::u16string::npos)
        << std::string(x.begin(), x.end());
    // One pair of enclosing brackets is taken off; a name without them comes back as it is.
    EXPECT_EQ(handheld::LabelField(u"[ROADNAME]"), u"ROADNAME");
    EXPECT_EQ(handheld::LabelField(u"ROADNAME"), u"ROADNAME");
}

// All three symbols are appended to one LAYER and share one font collection, so the checks search
// for fragments instead of comparing the whole text.
TEST(HandheldSymbology, MarkersFillsAndFonts) {
    Layer l;
    handheld::HandheldFonts fonts;
    Ref<hostcarto::ISymbol> circle = Symbol(SymbolKind::SimpleMarker, Color::FromRgb(9, 9, 9), 6, 0);
    handheld::WriteSymbol(l.layer, circle, fonts);
    // The second member of this colour is what gives filltransparency "0"; the plain red fill in
    // ClassBreaks is written with "1".
    Ref<hostcarto::ISymbol> fill = Symbol(SymbolKind::SimpleFill, Color{0, true});
    handheld::WriteSymbol(l.layer, fill, fonts);
    Ref<hostcarto::ISymbol> two = Symbol(SymbolKind::TwoColorMarker, Color::FromRgb(1, 1, 1), 8.25);
    handheld::WriteSymbol(l.layer, two, fonts);
    const std::u16string x = Xml(l.layer);
    // The search stops at the outlinewidth attribute and the next one resumes at type, so the
    // outline's own values are left open here.
    EXPECT_NE(x.find(u"<SIMPLEMARKERSYMBOL width=\"6.000000\" color=\"9,9,9\" outlinewidth="), std::u16string::npos);
    EXPECT_NE(x.find(u"type=\"circle\"/>"), std::u16string::npos);
    EXPECT_NE(x.find(u"<SIMPLEPOLYGONSYMBOL filltype=\"solid\" filltransparency=\"0\" fillcolor=\"0,0,0\" boundarytype=\"solid\" "
                     u"boundarywidth=\"0.000000\" boundarytransparency=\"0\"/>"),
              std::u16string::npos);
    EXPECT_NE(x.find(u"<TRUETYPEMARKERSYMBOL character=\"117\" font=\"Vosk Fennic\" charset=\"1\" fontsize=\"8.250000\" "
                     u"fontstyle=\"regular\" fontcolor=\"1,1,1\" angle=\"0.000000\"/>"),
              std::u16string::npos)
        << std::string(x.begin(), x.end());
    // Only the two-colour marker is drawn with a font, so its name is the single entry collected
    // from the three symbols.
    EXPECT_EQ(fonts.symbol, std::vector<std::u16string>{u"Vosk Fennic"});
}

TEST(HandheldSymbology, UnsupportedAndRandom) {
    Layer l;
    handheld::SymbologyInput in;
    handheld::HandheldFonts fonts;
    EXPECT_FALSE(handheld::WriteSymbology(l.layer, in, fonts));  // no renderer
    Ref<hostcarto::ISymbol> s;
    // Kind 3 gives a line and kind 4 a fill, and a kind it does not know is refused with
    // E_INVALIDARG. A null colour is accepted; a given one has to show up in the symbol.
    EXPECT_EQ(vistrel::CreateRandomSymbol(3, &s, nullptr), S_OK);
    EXPECT_TRUE(s && s->IsLine());
    const Color green = Color::FromRgb(0, 255, 0);
    EXPECT_EQ(vistrel::CreateRandomSymbol(4, &s, &green), S_OK);
    EXPECT_TRUE(s->IsFill() && s->GetColor() == green);
    EXPECT_EQ(vistrel::CreateRandomSymbol(9, &s, nullptr), E_INVALIDARG);
}

// Sizes are CY values, scaled by 10000, so 120000 stands for 12 points. The description has no
// bold flag: the weight of 700 has to come back as bold. FONTDESC only points at the name, which
// therefore has to live until the font is made.
TEST(HandheldSymbology, OleCreateFontIndirect) {
    std::u16string name = u"Vosk Fennic";
    FONTDESC d{sizeof(FONTDESC), name.data(), {}, 700, 1, TRUE, FALSE, FALSE};
    d.cySize.int64 = 120000;
    _com_ptr_t<IFont> f;
    ASSERT_EQ(OleCreateFontIndirect(&d, IID_IFont, reinterpret_cast<void**>(&f)), S_OK);
    BOOL bold = FALSE, italic = FALSE;
    f->get_Bold(&bold);
    f->get_Italic(&italic);
    CY size{};
    f->get_Size(&size);
    EXPECT_TRUE(bold && italic);
    EXPECT_EQ(size.int64, 120000);
    EXPECT_EQ(OleCreateFontIndirect(nullptr, IID_IFont, reinterpret_cast<void**>(&f)), E_POINTER);
}

}  // namespace
