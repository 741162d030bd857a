// Copies of symbol objects and the layer editing of the multi-layer kinds.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/carto/SymbolObjects.h"

using namespace hostcarto;

namespace {

// The interface is queried from a temporary object, and the reference taken by QueryInterface
// keeps that object alive after the statement ends. The result code is dropped, so a failed query
// shows up as a null pointer that the caller has to check.
_com_ptr_t<IHostClone> CloneIf(const Ref<ISymbol>& s) {
    _com_ptr_t<IHostClone> c;
    NewSymbolObject(s)->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&c));
    return c;
}

// The width doubles as a mark: the tests below recognise a layer by the size it was given here.
Ref<ISymbol> Line(double w) {
    Ref<ISymbol> s = NewSymbol(SymbolKind::SimpleLine);
    s->SetSize(w);
    return s;
}

// Clone is deep and independent; Assign copies within a kind only; IsEqual
// compares values, IsIdentical the symbol viewed.
TEST(SymbolEditing, CloneAssignAndCompare) {
    // At symbol level AddLayer appends, so the line of width 1 is layer 0 and the line of width 2
    // is layer 1. The interface method of the same name, tested further down, puts a new layer in
    // front.
    Ref<ISymbol> multi = NewSymbol(SymbolKind::MultiLayerLine);
    multi->AddLayer(Line(1));
    multi->AddLayer(Line(2));
    _com_ptr_t<IHostClone> a = CloneIf(multi);
    ASSERT_TRUE(a);
    _com_ptr_t<IHostClone> copy;
    ASSERT_EQ(a->Clone(&copy), S_OK);
    Ref<ISymbol> c = SymbolOfObject(copy);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->LayerCount(), 2);
    // Different addresses show that the clone has layers of its own and does not share the
    // source's.
    EXPECT_NE(c->LayerAt(0).get(), multi->LayerAt(0).get());
    VARIANT_BOOL v = VARIANT_FALSE;
    EXPECT_EQ(a->IsEqual(copy, &v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);
    // The clone holds equal values but is another symbol, so it is not identical. A second query
    // on multi leads to the same symbol and is.
    EXPECT_EQ(a->IsIdentical(copy, &v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(a->IsIdentical(CloneIf(multi), &v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);

    // The write goes to the clone's first layer: the source must still read 1 there while the
    // clone has 9, which also turns IsEqual to false.
    c->LayerAt(0)->SetSize(9);
    EXPECT_EQ(multi->LayerAt(0)->GetSize(), 1);
    EXPECT_EQ(a->IsEqual(copy, &v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);

    // The clone interface works on multi itself and not on a snapshot, so the assigned 9 can be
    // read straight from multi.
    EXPECT_EQ(a->Assign(copy), S_OK);
    EXPECT_EQ(multi->LayerAt(0)->GetSize(), 9);
    EXPECT_NE(multi->LayerAt(0).get(), c->LayerAt(0).get());  // a copy, not the other's layers
    // A simple line is another kind than a multi-layer line; the refusal must come before anything
    // is cleared, hence the count of 2 on the next line.
    EXPECT_EQ(a->Assign(CloneIf(Line(3))), E_INVALIDARG);
    EXPECT_EQ(multi->LayerCount(), 2);
    EXPECT_EQ(a->Assign(nullptr), E_POINTER);
    EXPECT_EQ(a->Clone(nullptr), E_POINTER);
}

// The three classes make empty multi-layer symbols of their kind; a layer
// goes in first, moves and goes; a stranger, another kind or the symbol
// itself is refused and nothing changes.
TEST(SymbolEditing, MultiLayerClassesAndLayerEdits) {
    // The second call checks that registering again does no harm: the classes must still be
    // creatable below.
    RegisterSymbolEditingClasses();
    RegisterSymbolEditingClasses();
    const struct {
        const CLSID* clsid;
        const IID* multi;
    } rows[] = {{&CLSID_HostMultiLayerMarkerSymbol, &IID_IHostMultiLayerMarkerSymbol},
                {&CLSID_HostMultiLayerLineSymbol, &IID_IHostMultiLayerLineSymbol},
                {&CLSID_HostMultiLayerFillSymbol, &IID_IHostMultiLayerFillSymbol}};
    for (const auto& row : rows) {
        _com_ptr_t<IHostSymbol> made;
        ASSERT_EQ(made.CreateInstance(*row.clsid), S_OK);
        // The interface differs from row to row, so a raw pointer receives it and its reference
        // has to be released by hand.
        IUnknown* multi = nullptr;
        EXPECT_EQ(made->QueryInterface(*row.multi, reinterpret_cast<void**>(&multi)), S_OK);
        if (multi) multi->Release();
        EXPECT_EQ(SymbolOfObject(made)->LayerCount(), 0);
    }

    _com_ptr_t<IHostSymbol> made;
    ASSERT_EQ(made.CreateInstance(CLSID_HostMultiLayerLineSymbol), S_OK);
    _com_ptr_t<IHostMultiLayerLineSymbol> lines;
    made->QueryInterface(IID_IHostMultiLayerLineSymbol, reinterpret_cast<void**>(&lines));
    // Reads the sizes from the symbol behind the object, front layer at index 0, so the edits made
    // through the interface are checked by another route. It looks the symbol up anew on each
    // call.
    const auto sizes = [&] {
        std::vector<double> out;
        Ref<ISymbol> s = SymbolOfObject(made);
        for (int i = 0; i < s->LayerCount(); ++i) out.push_back(s->LayerAt(i)->GetSize());
        return out;
    };
    // Each call builds a new symbol, so two calls with the same width give lines that are equal in
    // value but are not the same layer.
    const auto line = [](double w) {
        _com_ptr_t<IHostLineSymbol> l;
        NewSymbolObject(Line(w))->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&l));
        return l;
    };
    // These two pointers must be kept: MoveLayer and DeleteLayer find a layer by the object handed
    // in, not by its width or index.
    _com_ptr_t<IHostLineSymbol> one = line(1), two = line(2);
    EXPECT_EQ(lines->AddLayer(one), S_OK);
    EXPECT_EQ(lines->AddLayer(two), S_OK);
    // The second line went in front of the first: {1} became {2, 1}.
    EXPECT_EQ(sizes(), (std::vector<double>{2, 1}));
    // The index is the place the layer ends up at. Moving the line of width 2 from 0 to 1 turns
    // {2, 1} into {1, 2}; with two layers the valid targets are 0 and 1, so 2 and -1 are refused.
    EXPECT_EQ(lines->MoveLayer(two, 1), S_OK);
    EXPECT_EQ(sizes(), (std::vector<double>{1, 2}));
    EXPECT_EQ(lines->MoveLayer(two, 2), E_INVALIDARG);
    EXPECT_EQ(lines->MoveLayer(two, -1), E_INVALIDARG);
    EXPECT_EQ(lines->MoveLayer(line(2), 0), E_INVALIDARG);  // equal, not a layer
    EXPECT_EQ(lines->DeleteLayer(line(1)), E_INVALIDARG);
    EXPECT_EQ(lines->AddLayer(nullptr), E_POINTER);
    // The multi-layer line is itself a line symbol, so its own pointer fits the parameter.
    // Accepting it would make the symbol contain itself.
    _com_ptr_t<IHostLineSymbol> self;
    made->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&self));
    EXPECT_EQ(lines->AddLayer(self), E_INVALIDARG);
    // The order is unchanged after the refused moves, the refused deletion and the refused
    // additions.
    EXPECT_EQ(sizes(), (std::vector<double>{1, 2}));
    EXPECT_EQ(lines->DeleteLayer(one), S_OK);
    EXPECT_EQ(sizes(), (std::vector<double>{2}));

    // A simple line has layers of none.
    _com_ptr_t<IHostSymbol> simple = NewSymbolObject(Line(4));
    IUnknown* none = nullptr;
    EXPECT_EQ(simple->QueryInterface(IID_IHostMultiLayerLineSymbol, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

}  // namespace

namespace {

// The flags by layer index, on the multi-layer kinds only; they move with
// their layer, are copied by Clone and count in IsEqual.
TEST(SymbolEditing, LayerVisibilityAndLock) {
    Ref<ISymbol> multi = NewSymbol(SymbolKind::MultiLayerFill);
    multi->AddLayer(NewSymbol(SymbolKind::SimpleFill));
    multi->AddLayer(NewSymbol(SymbolKind::SimpleFill));
    _com_ptr_t<IHostSymbol> object = NewSymbolObject(multi);
    _com_ptr_t<IHostLayerVisible> visible;
    _com_ptr_t<IHostLayerLock> lock;
    ASSERT_EQ(object->QueryInterface(IID_IHostLayerVisible, reinterpret_cast<void**>(&visible)), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IHostLayerLock, reinterpret_cast<void**>(&lock)), S_OK);
    VARIANT_BOOL v = VARIANT_FALSE;
    // Index 1 is the last of two layers. A layer starts visible and unlocked, and indexes 2 and -1
    // fall just outside the range.
    EXPECT_EQ(visible->get_LayerVisible(1, &v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);
    EXPECT_EQ(lock->get_LayerLock(1, &v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(visible->get_LayerVisible(2, &v), E_INVALIDARG);
    EXPECT_EQ(visible->get_LayerVisible(-1, &v), E_INVALIDARG);
    EXPECT_EQ(visible->put_LayerVisible(2, VARIANT_FALSE), E_INVALIDARG);
    EXPECT_EQ(lock->get_LayerLock(0, nullptr), E_POINTER);

    // This pointer works on multi itself, while the clone is taken before the flags change.
    // IsEqual below therefore compares the changed symbol with its former state.
    _com_ptr_t<IHostClone> before = CloneIf(multi);
    _com_ptr_t<IHostClone> copy;
    before->Clone(&copy);
    EXPECT_EQ(visible->put_LayerVisible(1, VARIANT_FALSE), S_OK);
    EXPECT_EQ(lock->put_LayerLock(1, VARIANT_TRUE), S_OK);
    before->IsEqual(copy, &v);
    EXPECT_EQ(v, VARIANT_FALSE);

    _com_ptr_t<IHostMultiLayerFillSymbol> fills;
    object->QueryInterface(IID_IHostMultiLayerFillSymbol, reinterpret_cast<void**>(&fills));
    _com_ptr_t<IHostFillSymbol> second;
    // The second layer carries the changed flags. Once it moves to index 0, hidden and locked must
    // be read there, and index 1 must show the unlocked state of the layer that was first.
    fills->GetLayer(1, &second);
    ASSERT_EQ(fills->MoveLayer(second, 0), S_OK);
    EXPECT_EQ(visible->get_LayerVisible(0, &v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(lock->get_LayerLock(0, &v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);
    EXPECT_EQ(lock->get_LayerLock(1, &v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);

    // This clone is taken after the change. Since a new layer starts visible, reading false at
    // index 0 shows that the flag was copied and not reset.
    _com_ptr_t<IHostClone> again;
    CloneIf(multi)->Clone(&again);
    _com_ptr_t<IHostLayerVisible> copiedVisible;
    again->QueryInterface(IID_IHostLayerVisible, reinterpret_cast<void**>(&copiedVisible));
    ASSERT_TRUE(copiedVisible);
    EXPECT_EQ(copiedVisible->get_LayerVisible(0, &v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);

    IUnknown* none = nullptr;
    EXPECT_EQ(NewSymbolObject(Line(1))->QueryInterface(IID_IHostLayerLock, reinterpret_cast<void**>(&none)),
              E_NOINTERFACE);
}

}  // namespace
