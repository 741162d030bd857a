// The stand-in's symbol objects answer the interfaces of their kind and read
// the symbol's fields; the unit converter converts between linear host units.
#include "platform/host/carto/detail/SymbolObjects.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace hostcarto;

namespace {

// Asks for an interface and gives the reference back at once. A result other than S_OK or
// E_NOINTERFACE fails the test, even though the function then simply returns false.
bool Answers(IUnknown* object, REFIID riid) {
    IUnknown* p = nullptr;
    const HRESULT hr = object->QueryInterface(riid, reinterpret_cast<void**>(&p));
    if (p) p->Release();
    EXPECT_TRUE(hr == S_OK || hr == E_NOINTERFACE);
    return hr == S_OK;
}

// Runs every kind in the table against the whole interface list, so an interface answered by
// mistake fails just like a missing one. For SimpleMarker the first two entries are expected and
// the other eight must be refused; the text interface is expected of no kind here.
TEST(SymbolObjects, EachKindAnswersItsOwnInterfacesOnly) {
    const IID* const all[] = {&IID_IHostMarkerSymbol,          &IID_IHostSimpleMarkerSymbol,
                              &IID_IHostMultiLayerMarkerSymbol, &IID_IHostLineSymbol,
                              &IID_IHostSimpleLineSymbol,       &IID_IHostMultiLayerLineSymbol,
                              &IID_IHostFillSymbol,             &IID_IHostSimpleFillSymbol,
                              &IID_IHostMultiLayerFillSymbol,   &IID_IHostTextSymbol};
    struct Case {
        SymbolKind kind;
        std::vector<const IID*> answered;  // besides IUnknown and IHostSymbol
    };
    const Case cases[] = {
        {SymbolKind::SimpleMarker, {&IID_IHostMarkerSymbol, &IID_IHostSimpleMarkerSymbol}},
        {SymbolKind::CharacterMarker, {&IID_IHostMarkerSymbol}},
        {SymbolKind::TwoColorMarker, {&IID_IHostMarkerSymbol}},
        {SymbolKind::MultiLayerMarker, {&IID_IHostMarkerSymbol, &IID_IHostMultiLayerMarkerSymbol}},
        {SymbolKind::SimpleLine, {&IID_IHostLineSymbol, &IID_IHostSimpleLineSymbol}},
        {SymbolKind::MultiLayerLine, {&IID_IHostLineSymbol, &IID_IHostMultiLayerLineSymbol}},
        {SymbolKind::SimpleFill, {&IID_IHostFillSymbol, &IID_IHostSimpleFillSymbol}},
        {SymbolKind::MultiLayerFill, {&IID_IHostFillSymbol, &IID_IHostMultiLayerFillSymbol}},
    };
    for (const Case& c : cases) {
        // Names the kind by its number in failure messages, since the checks below are shared by
        // all rows.
        SCOPED_TRACE(static_cast<int>(c.kind));
        _com_ptr_t<IHostSymbol> object = NewSymbolObject(Make<Symbol>(c.kind));
        EXPECT_TRUE(Answers(object, IID_IUnknown));
        EXPECT_TRUE(Answers(object, IID_IHostSymbol));
        for (size_t i = 0; i < std::size(all); ++i) {
            bool expected = false;
            // Compares addresses, not identifier values, so both tables have to point at the same
            // IID constants.
            for (const IID* a : c.answered) expected = expected || a == all[i];
            EXPECT_EQ(Answers(object, *all[i]), expected) << "interface " << i;
        }
    }
    // A null symbol gives a null object, through either reference type.
    EXPECT_FALSE(NewSymbolObject(Ref<Symbol>()));
    EXPECT_FALSE(NewSymbolObject(Ref<ISymbol>()));
}

// Works on Ref<Symbol>, whose fields are open, so values are written directly and the getters are
// tested without relying on the setters.
TEST(SymbolObjects, ReadTheSymbolsFields) {
    Ref<Symbol> line = Make<Symbol>(SymbolKind::SimpleLine);
    // Three different bytes, so that exchanged channels would show in the value read back: 0x12,
    // 0x34, 0x56 come out as 0x563412.
    line->color = Color::FromRgb(0x12, 0x34, 0x56);
    line->size = 1.5;
    line->style = 4;
    // Building the smart pointer from a pointer to another interface performs the QueryInterface.
    _com_ptr_t<IHostLineSymbol> asLine(NewSymbolObject(line));
    _com_ptr_t<IHostColor> color;
    ASSERT_EQ(asLine->GetColor(&color), S_OK);
    LONG rgb = 0;
    ASSERT_EQ(color->GetRGB(&rgb), S_OK);
    EXPECT_EQ(rgb, 0x563412);  // red in the low byte
    double width = 0;
    ASSERT_EQ(asLine->GetWidth(&width), S_OK);
    EXPECT_EQ(width, 1.5);
    LONG style = 0;
    ASSERT_EQ(_com_ptr_t<IHostSimpleLineSymbol>(asLine)->GetStyle(&style), S_OK);
    EXPECT_EQ(style, 4);

    // Layers by index; out of range and of another kind fail.
    Ref<Symbol> multi = Make<Symbol>(SymbolKind::MultiLayerMarker);
    // The second layer is a line inside a marker symbol, put there through the field. It counts as
    // a layer but cannot be handed out as a marker.
    multi->layers = {Make<Symbol>(SymbolKind::SimpleMarker), Make<Symbol>(SymbolKind::SimpleLine)};
    multi->layers[0]->size = 6;
    _com_ptr_t<IHostMultiLayerMarkerSymbol> layered(NewSymbolObject(multi));
    LONG count = 0;
    ASSERT_EQ(layered->GetLayerCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    _com_ptr_t<IHostMarkerSymbol> layer;
    ASSERT_EQ(layered->GetLayer(0, &layer), S_OK);
    double size = 0;
    ASSERT_EQ(layer->GetSize(&size), S_OK);
    EXPECT_EQ(size, 6);
    // The index is valid here and the kind is what fails. Taking the address of the smart pointer
    // first releases the marker it held, so the null check afterwards shows that the failed call
    // stored nothing.
    EXPECT_EQ(layered->GetLayer(1, &layer), E_NOINTERFACE);
    EXPECT_FALSE(layer);
    EXPECT_EQ(layered->GetLayer(2, &layer), E_INVALIDARG);
    EXPECT_EQ(layered->GetLayer(-1, &layer), E_INVALIDARG);

    // A fill's outline: a line symbol, or null when there is none.
    Ref<Symbol> fill = Make<Symbol>(SymbolKind::SimpleFill);
    _com_ptr_t<IHostFillSymbol> asFill(NewSymbolObject(fill));
    _com_ptr_t<IHostLineSymbol> outline;
    // A missing outline is a success with a null result, so callers have to test the pointer and
    // not just the code.
    ASSERT_EQ(asFill->GetOutline(&outline), S_OK);
    EXPECT_FALSE(outline);
    // The outline is set after the object was made and is still found: the object reads the symbol
    // at the time of the call. The width of 1.5 comes from the line built at the top.
    fill->outline = line;
    ASSERT_EQ(asFill->GetOutline(&outline), S_OK);
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->GetWidth(&width), S_OK);
    EXPECT_EQ(width, 1.5);
}

// Drives the converter with unit codes in a table, covering accepted pairs, one pair of equal
// codes and refused codes on either side.
TEST(UnitConverter, MadeByClassAndConvertsLinearUnits) {
    // Has to come before the creation by class identifier; the second call checks that repeating
    // it is harmless.
    RegisterSymbolClasses();
    RegisterSymbolClasses();
    _com_ptr_t<IHostUnitConverter> converter;
    ASSERT_EQ(converter.CreateInstance(CLSID_UnitConverter, nullptr, CLSCTX_ALL), S_OK);
    // One conversion: value in unit from becomes expected in unit to. The accepted rows have
    // positive results, which leaves the negative numbers free to mark a refusal.
    struct Case {
        double value;
        LONG from, to;
        double expected;  // < 0: refused
    };
    // The first row reads: 72 of unit 2 make 1 of unit 1. Code 11 is refused although 10 and 12
    // are accepted, so the valid codes are not one unbroken range.
    const Case cases[] = {
        {72, 2, 1, 1},        {72, 2, 7, 25.4},   {1, 2, 7, 25.4 / 72}, {1, 1, 8, 2.54},
        {3, 3, 4, 1},         {1, 5, 9, 1609.344}, {1, 6, 9, 1852},     {1, 10, 12, 10000},
        {5, 9, 9, 5},         {1, 0, 9, -1},       {1, 9, 11, -1},      {1, 13, 9, -1},
    };
    for (const Case& c : cases) {
        // A value that no row expects. It must still be there after a refused conversion, which
        // shows that the output is left untouched.
        double out = -7;
        const HRESULT hr = converter->ConvertUnits(c.value, c.from, c.to, &out);
        if (c.expected < 0) {
            EXPECT_EQ(hr, E_INVALIDARG) << c.from << " -> " << c.to;
            EXPECT_EQ(out, -7);
        } else {
            ASSERT_EQ(hr, S_OK) << c.from << " -> " << c.to;
            EXPECT_DOUBLE_EQ(out, c.expected) << c.from << " -> " << c.to;
        }
    }
    EXPECT_EQ(converter->ConvertUnits(1, 2, 7, nullptr), E_POINTER);
}

}  // namespace

namespace {

// Implements the line interface without a symbol of this model behind it. PutOutline has to notice
// this by itself, because the pointer type is right and the methods just report E_NOTIMPL.
struct ForeignLine final : com::Object<IHostLineSymbol> {
    HRESULT GetColor(IHostColor**) override { return E_NOTIMPL; }
    HRESULT GetWidth(double*) override { return E_NOTIMPL; }
    HRESULT PutColor(IHostColor*) override { return E_NOTIMPL; }
    HRESULT PutWidth(double) override { return E_NOTIMPL; }
};

// The setters write into the symbol, and the getters read it back; an
// outline must be a line of this model, null removes it.
TEST(SymbolObjects, SettersReadBack) {
    Ref<ISymbol> fillSymbol = NewSymbol(SymbolKind::SimpleFill);
    _com_ptr_t<IHostFillSymbol> fill;
    ASSERT_EQ(NewSymbolObject(fillSymbol)->QueryInterface(IID_IHostFillSymbol, reinterpret_cast<void**>(&fill)), S_OK);
    _com_ptr_t<IHostLineSymbol> line;
    ASSERT_EQ(NewSymbolObject(NewSymbol(SymbolKind::SimpleLine))
                  ->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&line)),
              S_OK);
    // The width identifies this line when it is read back as the fill's outline.
    ASSERT_EQ(line->PutWidth(2.5), S_OK);
    // The false argument takes the pointer over without another AddRef, so the reference that came
    // with new is the one released at the end.
    _com_ptr_t<ForeignLine> foreign(new ForeignLine, false);
    // The rows run in order on one fill and build on each other: the first sets the outline, the
    // refused foreign line must leave its 2.5 in place, and null then removes it.
    const struct Case {
        IHostLineSymbol* outline;
        HRESULT result;
        double width;  // read back; -1 none
    } cases[] = {
        {line, S_OK, 2.5},
        {foreign, E_INVALIDARG, 2.5},
        {nullptr, S_OK, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fill->PutOutline(c.outline), c.result);
        _com_ptr_t<IHostLineSymbol> got;
        ASSERT_EQ(fill->GetOutline(&got), S_OK);
        // Stays at -1 when no outline comes back, which is what the last row expects.
        double w = -1;
        if (got) got->GetWidth(&w);
        EXPECT_DOUBLE_EQ(w, c.width);
    }
    EXPECT_EQ(fill->PutColor(nullptr), E_POINTER);
    // A colour object is obtained by reading it from a line that has the wanted colour.
    Ref<ISymbol> colored = NewSymbol(SymbolKind::SimpleLine);
    colored->SetColor(Color::FromRgb(1, 2, 3));
    _com_ptr_t<IHostLineSymbol> source;
    NewSymbolObject(colored)->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&source));
    _com_ptr_t<IHostColor> c;
    source->GetColor(&c);
    ASSERT_EQ(fill->PutColor(c), S_OK);
    // Checks the symbol itself, so a setter that changed the object but not the symbol would be
    // caught.
    EXPECT_EQ(fillSymbol->GetColor(), Color::FromRgb(1, 2, 3));
}

}  // namespace

namespace {

// The marker members the symbol pages write, read back through the objects
// and from the symbol; a null colour is refused and changes nothing.
TEST(SymbolObjects, MarkerSettersReadBack) {
    Ref<Symbol> symbol = Make<Symbol>(SymbolKind::SimpleMarker);
    // Both interfaces below are queried from this one object, so what is written through either
    // must end up in the same symbol.
    _com_ptr_t<IHostSymbol> object = NewSymbolObject(symbol);
    _com_ptr_t<IHostMarkerSymbol> marker;
    _com_ptr_t<IHostSimpleMarkerSymbol> simple;
    ASSERT_EQ(object->QueryInterface(IID_IHostMarkerSymbol, reinterpret_cast<void**>(&marker)), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IHostSimpleMarkerSymbol, reinterpret_cast<void**>(&simple)), S_OK);
    Ref<ISymbol> colored = NewSymbol(SymbolKind::SimpleLine);
    colored->SetColor(Color::FromRgb(1, 2, 3));
    _com_ptr_t<IHostLineSymbol> source;
    NewSymbolObject(colored)->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&source));
    _com_ptr_t<IHostColor> c;
    source->GetColor(&c);

    // The numbers differ from member to member and two are negative, so a mixed-up pair of members
    // or a lost sign would be seen on reading back.
    EXPECT_EQ(marker->PutSize(9.5), S_OK);
    EXPECT_EQ(marker->put_Angle(-45), S_OK);
    EXPECT_EQ(marker->put_XOffset(1.25), S_OK);
    EXPECT_EQ(marker->put_YOffset(-3), S_OK);
    EXPECT_EQ(marker->PutColor(c), S_OK);
    EXPECT_EQ(simple->PutStyle(4), S_OK);
    EXPECT_EQ(simple->put_Outline(VARIANT_TRUE), S_OK);
    EXPECT_EQ(simple->put_OutlineSize(0.75), S_OK);
    EXPECT_EQ(simple->PutOutlineColor(c), S_OK);
    // The nulls come after the valid colours on purpose: the later reads of 1, 2, 3 show that the
    // refused calls kept the earlier colour.
    EXPECT_EQ(simple->PutOutlineColor(nullptr), E_POINTER);
    EXPECT_EQ(marker->PutColor(nullptr), E_POINTER);

    // One variable serves all the getters. As successive expected values differ, a getter that
    // wrote nothing would leave the previous number and fail.
    double v = 0;
    marker->GetSize(&v);
    EXPECT_DOUBLE_EQ(v, 9.5);
    marker->get_Angle(&v);
    EXPECT_DOUBLE_EQ(v, -45);
    marker->get_XOffset(&v);
    EXPECT_DOUBLE_EQ(v, 1.25);
    marker->get_YOffset(&v);
    EXPECT_DOUBLE_EQ(v, -3);
    simple->get_OutlineSize(&v);
    EXPECT_DOUBLE_EQ(v, 0.75);
    LONG style = 0;
    simple->GetStyle(&style);
    EXPECT_EQ(style, 4);
    VARIANT_BOOL outlined = VARIANT_FALSE;
    simple->get_Outline(&outlined);
    EXPECT_EQ(outlined, VARIANT_TRUE);
    _com_ptr_t<IHostColor> got;
    ASSERT_EQ(simple->GetOutlineColor(&got), S_OK);
    LONG rgb = 0;
    got->GetRGB(&rgb);
    // Red 1 is in the low byte, green 2 next and blue 3 above it, giving 0x030201.
    EXPECT_EQ(rgb, 0x030201);
    EXPECT_EQ(symbol->color, Color::FromRgb(1, 2, 3));

    // The copy and the comparison know the new members.
    Ref<Symbol> copy = symbol->Copy();
    EXPECT_TRUE(SameSymbol(symbol, copy));
    // The copy took over -3, so 0 is a real change, and a comparison that skipped this field would
    // still report equality.
    copy->yOffset = 0;
    EXPECT_FALSE(SameSymbol(symbol, copy));
    simple->put_Outline(VARIANT_FALSE);
    EXPECT_FALSE(symbol->outlined);
}

}  // namespace
