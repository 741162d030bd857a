// The line decoration element and line properties pages over host
// decorations made through the class table: positions spread along the
// line, the preset shown for a decoration and the decoration a preset
// writes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/button.h"
#include "symbology/pages/LinePages.h"
#include "tests/symbology/pages/FakeHelpers.h"
#include "symbology/editors/EditorClasses.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CLinePropertiesPage;
using symbology::CSimpleLineDecorationElementPage;
using symbology_test::Get;
using symbology_test::Store;

// The two pages under test are asked for by class id through OpenPage, so these values have to
// match the ids the pages are known by.
const CLSID kElementPage = {0xBD874640, 0x2D67, 0x11D3, {0x80, 0xE7, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
const CLSID kLinePropertiesPage = {0x56E245C0, 0x060B, 0x11D2, {0x97, 0x67, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};

// One object answers for both the general element interface and the simple marker one, so the page
// can work on the positions and on the flags and marker of the same element. The tests set and
// read its fields directly to see what the page was given and what it wrote.
struct Element final : com::Object<IHostLineDecorationElement, IHostSimpleLineDecorationElement> {
    std::vector<double> positions;
    // The three flags start off, so a single click on a check box has to turn its flag on. There
    // is no put method for fractional here; a test that wants it off sets the field.
    VARIANT_BOOL fractional = VARIANT_TRUE, rotate = VARIANT_FALSE, flipFirst = VARIANT_FALSE, flipAll = VARIANT_FALSE;
    _com_ptr_t<IHostMarkerSymbol> marker;
    HRESULT AddPosition(double p) override {
        positions.push_back(p);
        return S_OK;
    }
    HRESULT ClearPositions() override {
        positions.clear();
        return S_OK;
    }
    HRESULT get_FractionalPositions(VARIANT_BOOL* v) override { return Get(fractional, v); }
    HRESULT get_Position(LONG i, double* p) override {
        // The sign is tested before the cast, since a negative index cast to size_t would become a
        // huge one. With no positions even index 0 is refused, and the output is left untouched.
        if (i < 0 || static_cast<std::size_t>(i) >= positions.size()) return E_INVALIDARG;
        *p = positions[static_cast<std::size_t>(i)];
        return S_OK;
    }
    HRESULT get_PositionCount(LONG* n) override { return Get(static_cast<LONG>(positions.size()), n); }
    HRESULT get_MarkerSymbol(IHostMarkerSymbol** m) override {
        *m = marker;
        // The caller owns the pointer it gets, so it needs a reference of its own. An element
        // without a marker answers S_OK with null.
        if (*m) (*m)->AddRef();
        return S_OK;
    }
    HRESULT put_MarkerSymbol(IHostMarkerSymbol* m) override {
        // The smart pointer references the new marker and releases the old one. The object itself
        // is kept, not a copy, which lets a test tell by address whether the marker was replaced.
        marker = m;
        return S_OK;
    }
    HRESULT get_Rotate(VARIANT_BOOL* v) override { return Get(rotate, v); }
    HRESULT put_Rotate(VARIANT_BOOL v) override { return Store(rotate, v); }
    HRESULT get_FlipFirst(VARIANT_BOOL* v) override { return Get(flipFirst, v); }
    HRESULT put_FlipFirst(VARIANT_BOOL v) override { return Store(flipFirst, v); }
    HRESULT get_FlipAll(VARIANT_BOOL* v) override { return Get(flipAll, v); }
    HRESULT put_FlipAll(VARIANT_BOOL v) override { return Store(flipAll, v); }
};

// Holds its elements in the order they were added, with one reference to each.
struct Decoration final : com::Object<IHostLineDecoration> {
    std::vector<_com_ptr_t<IHostLineDecorationElement>> elements;
    HRESULT AddElement(IHostLineDecorationElement* e) override {
        // Building the smart pointer from a raw one adds a reference, so the caller still owns its
        // own and must release it. The loop that fills decorations below does so through a local
        // smart pointer, the editor by an explicit Release.
        elements.emplace_back(e);
        return S_OK;
    }
    HRESULT ClearElements() override {
        elements.clear();
        return S_OK;
    }
    HRESULT get_Element(LONG i, IHostLineDecorationElement** e) override {
        // Same range rule as for positions: a bad index fails without touching the output, so the
        // AddRef below runs only on a stored element.
        if (i < 0 || static_cast<std::size_t>(i) >= elements.size()) return E_INVALIDARG;
        *e = elements[static_cast<std::size_t>(i)];
        (*e)->AddRef();
        return S_OK;
    }
    HRESULT get_ElementCount(LONG* n) override {
        *n = static_cast<LONG>(elements.size());
        return S_OK;
    }
};

// The line whose properties the page edits. It starts without a decoration, unflipped and with an
// offset of 1 point, which the tests rely on: a preset click then has to create the decoration,
// and the offset has a known text in every unit.
struct LineProps final : com::Object<IHostLineProperties> {
    _com_ptr_t<IHostLineDecoration> decoration;
    VARIANT_BOOL flip = VARIANT_FALSE;
    double offset = 1;
    int decorationWrites = 0;
    HRESULT get_LineDecoration(IHostLineDecoration** d) override {
        *d = decoration;
        // A line without decoration is no failure: the page gets S_OK and null and has to cope
        // with it.
        if (*d) (*d)->AddRef();
        return S_OK;
    }
    HRESULT put_LineDecoration(IHostLineDecoration* d) override {
        // Keeps the very object passed in, so a test can compare the address of the line's
        // decoration with the one handed to the editor.
        decoration = d;
        ++decorationWrites;
        return S_OK;
    }
    HRESULT get_Flip(VARIANT_BOOL* v) override {
        *v = flip;
        return S_OK;
    }
    HRESULT put_Flip(VARIANT_BOOL v) override {
        flip = v;
        return S_OK;
    }
    HRESULT get_Offset(double* v) override {
        *v = offset;
        return S_OK;
    }
    HRESULT put_Offset(double v) override {
        offset = v;
        return S_OK;
    }
};

// The element, decoration and arrow classes the pages make, for the test's
// life; the objects made are kept to be looked at.
class DecorationPages : public symbology_test::PageSite {
protected:
    // Puts test doubles into the class table in place of the element, decoration and arrow
    // classes. Earlier registrations of the three ids are dropped first, so that the objects the
    // pages create come from the factories below.
    void SetUp() override {
        PageSite::SetUp();
        com::UnregisterClass(CLSID_SimpleLineDecorationElement);
        com::UnregisterClass(CLSID_LineDecoration);
        com::UnregisterClass(CLSID_ArrowMarkerSymbol);
        // Each element created through the table is also stored in made, so a test can inspect one
        // that the page created by itself and never handed out. The factory captures the fixture,
        // so its registration must not outlive the test.
        ASSERT_TRUE(com::RegisterClass(CLSID_SimpleLineDecorationElement, u"", [this](IUnknown** out) {
            auto* e = new Element;
            made.emplace_back(e, false);  // the creation reference; the caller gets its own
            *out = e->Identity();
            (*out)->AddRef();
            return S_OK;
        }));
        // Decorations are not kept: the creation reference goes straight to the caller, with no
        // further AddRef.
        ASSERT_TRUE(com::RegisterClass(CLSID_LineDecoration, u"", [](IUnknown** out) {
            *out = (new Decoration)->Identity();
            return S_OK;
        }));
        // A plain simple marker stands in for the arrow, as the tests only look at whether an
        // element carries a marker. Detach hands the reference over without releasing it.
        ASSERT_TRUE(com::RegisterClass(CLSID_ArrowMarkerSymbol, u"", [](IUnknown** out) {
            *out = hostcarto::NewSymbolObject(hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleMarker)).Detach();
            return S_OK;
        }));
    }
    // The base goes first, while the three classes are still registered; then the kept elements
    // are released and the factories removed, the first of which points at this fixture.
    void TearDown() override {
        PageSite::TearDown();
        made.clear();
        com::UnregisterClass(CLSID_SimpleLineDecorationElement);
        com::UnregisterClass(CLSID_LineDecoration);
        com::UnregisterClass(CLSID_ArrowMarkerSymbol);
    }
    // One reference per created element, in order of creation. It keeps them readable after the
    // page has let go of them.
    std::vector<_com_ptr_t<Element>> made;
};

// n positions give 0, k / (n - 1) ... 1; one gives 0; none removes all; a
// count above 32767 warns with the integer bounds and is clamped.
TEST_F(DecorationPages, PositionsSpreadAlongTheLine) {
    // The first character of shownAfter also picks the checks: a text starting with 3 marks the
    // clamped case, which expects a warning and skips the comparison of positions. A new case that
    // ends up showing 3 or 30 would be taken for a clamped one.
    const struct Case {
        const char16_t* typed;
        std::vector<double> positions;
        const char16_t* shownAfter;
    } cases[] = {
        {u"5", {0, 0.25, 0.5, 0.75, 1}, u"5"},
        {u"1", {0}, u"1"},
        {u"0", {}, u"0"},
        {u"2", {0, 1}, u"2"},
        {u"40000", {}, u"32767"},
    };
    for (const Case& c : cases) {
        // Copies each char16_t into a char, which is enough for the digits typed here.
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        _com_ptr_t<Element> element(new Element, false);
        // Three uneven positions: no case types 3, and none of the expected lists contains 0.6 or
        // 0.7, so positions left over from before the edit would show up.
        element->positions = {0.5, 0.6, 0.7};
        element->flipAll = VARIANT_TRUE;
        // Element has two interfaces, each with its own IUnknown base, so the cast says which one
        // is passed on.
        HWND dlg = OpenPage(kElementPage, static_cast<IHostLineDecorationElement*>(element), 2,
                            CSimpleLineDecorationElementPage::kCount);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CSimpleLineDecorationElementPage::kCount), u"3");
        EXPECT_EQ(IsDlgButtonChecked(dlg, CSimpleLineDecorationElementPage::kFlipAll), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, CSimpleLineDecorationElementPage::kFixed), BST_CHECKED);
        // The answer is set up before the typing, because the warning box comes up while the text
        // is being entered and needs a reply by then.
        if (c.shownAfter[0] == u'3') session->Respond(u"*", u"OK");
        // Boxes gathers the messages over all cases, so the count taken here is the index of the
        // first one that this edit causes.
        const std::size_t before = Boxes().size();
        TypeInto(dlg, CSimpleLineDecorationElementPage::kCount, c.typed, CSimpleLineDecorationElementPage::kFlipAll);
        // The clamped case would have 32767 positions; its list in the table is left empty and is
        // not compared.
        if (c.shownAfter[0] != u'3') {
            EXPECT_EQ(element->positions, c.positions);
        }
        EXPECT_EQ(Text(dlg, CSimpleLineDecorationElementPage::kCount), c.shownAfter);
        if (c.shownAfter[0] == u'3') {
            ASSERT_GT(Boxes().size(), before);
            EXPECT_EQ(Boxes()[before], u"Please enter a number between 0 and 32767");
        }
        // Rewriting the positions must not disturb the flag that was set before the page opened.
        EXPECT_EQ(element->flipAll, VARIANT_TRUE);
        // Closes the page before the element of this round goes out of scope and the next round
        // opens its own.
        frame.reset();
    }
}

// The flags read and written as -1 or 0; the page's own element before any
// load flips the first marker, turns with the line and carries an arrow.
TEST_F(DecorationPages, ElementFlagsAndTheOwnElement) {
    _com_ptr_t<Element> element(new Element, false);
    HWND dlg = OpenPage(kElementPage, static_cast<IHostLineDecorationElement*>(element), 2,
                        CSimpleLineDecorationElementPage::kCount);
    ASSERT_NE(dlg, nullptr);
    // BM_CLICK acts like a user's click, so the check box toggles and its dialog is notified. Both
    // flags start off and are expected on after one click.
    SendMessageW(GetDlgItem(dlg, CSimpleLineDecorationElementPage::kFlipFirst), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(dlg, CSimpleLineDecorationElementPage::kRotate), BM_CLICK, 0, 0);
    // Lets the work caused by the clicks finish before the element is looked at.
    session->RunUntilIdle();
    EXPECT_EQ(element->flipFirst, VARIANT_TRUE);
    EXPECT_EQ(element->rotate, VARIANT_TRUE);
    // Never clicked, so it has to stay off; this would catch a page that writes the wrong flag.
    EXPECT_EQ(element->flipAll, VARIANT_FALSE);
    frame.reset();

    // The page opened above has put its own element in the list too. Emptying it makes made[0] the
    // element of the page constructed next.
    made.clear();
    // Constructing the page is enough to create its element through the class table; nothing is
    // loaded or shown.
    CSimpleLineDecorationElementPage page;
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->flipFirst, VARIANT_TRUE);
    EXPECT_EQ(made[0]->flipAll, VARIANT_FALSE);
    EXPECT_EQ(made[0]->rotate, VARIANT_TRUE);
    EXPECT_TRUE(made[0]->marker);
}

// The preset shown for a decoration: none without elements, the start, end
// or both-ends arrow for one element at 0, 1 or 0 and 1, nothing otherwise.
TEST_F(DecorationPages, PresetShownForTheDecoration) {
    // Some rows differ from a matching one in a single respect: {1} shows the end arrow, but not
    // when the positions are not fractional, nor when two elements each have it. A middle
    // position, as in {0, 0.5, 1}, also rules out the both-ends arrow.
    const struct Case {
        int elements;  // -1: no decoration
        std::vector<double> positions;
        VARIANT_BOOL fractional;
        int shown;  // 0: none checked
    } cases[] = {
        {-1, {}, VARIANT_TRUE, CLinePropertiesPage::kNone},
        {0, {}, VARIANT_TRUE, CLinePropertiesPage::kNone},
        {1, {}, VARIANT_TRUE, CLinePropertiesPage::kNone},
        {1, {0}, VARIANT_TRUE, CLinePropertiesPage::kStart},
        {1, {1}, VARIANT_TRUE, CLinePropertiesPage::kEnd},
        {1, {0, 1}, VARIANT_TRUE, CLinePropertiesPage::kBoth},
        {1, {0, 0.5}, VARIANT_TRUE, 0},
        {1, {0.5}, VARIANT_TRUE, 0},
        {1, {0, 0.5, 1}, VARIANT_TRUE, 0},
        {1, {1}, VARIANT_FALSE, 0},
        {2, {1}, VARIANT_TRUE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elements << " " << c.positions.size());
        _com_ptr_t<LineProps> props(new LineProps, false);
        // With -1 the line has no decoration at all, with 0 it has an empty one; the page has to
        // show the same preset for both.
        if (c.elements >= 0) {
            auto* d = new Decoration;
            // Attach takes over the creation reference without adding one. The raw pointer stays
            // usable below because props keeps the decoration alive.
            props->decoration.Attach(d);
            for (int i = 0; i < c.elements; ++i) {
                _com_ptr_t<Element> e(new Element, false);
                e->positions = c.positions;
                e->fractional = c.fractional;
                // The decoration takes its own reference, so the element survives the local
                // pointer at the end of each round.
                d->AddElement(e);
            }
        }
        // Unit 7 is millimetres: the default offset of 1 point is 25.4 / 72 = 0.3528 mm, the text
        // expected below.
        HWND dlg = OpenPage(kLinePropertiesPage, props->Identity(), 7, CLinePropertiesPage::kOffset);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CLinePropertiesPage::kOffset), u"0.3528");
        // Walks the control ids from kNone to kBoth and compares each button, so a second checked
        // preset fails as well as a missing one. A preset with an id outside that span would go
        // unchecked.
        for (int id = CLinePropertiesPage::kNone; id <= CLinePropertiesPage::kBoth; ++id)
            EXPECT_EQ(IsDlgButtonChecked(dlg, id) == BST_CHECKED, id == c.shown) << id;
        frame.reset();
    }
}

// A preset click writes a decoration of one element: the end at 1 with the
// first unflipped, both ends at 0 and 1 with the first flipped, none without
// positions; a line without decoration gets a new one.
TEST_F(DecorationPages, PresetWritesTheDecoration) {
    // The none preset still writes an element, only without positions, so the element count
    // checked below is 1 in all four cases.
    const struct Case {
        int click;
        std::vector<double> positions;
        VARIANT_BOOL flipFirst;
    } cases[] = {
        {CLinePropertiesPage::kEnd, {1}, VARIANT_FALSE},
        {CLinePropertiesPage::kBoth, {0, 1}, VARIANT_TRUE},
        {CLinePropertiesPage::kStart, {0}, VARIANT_TRUE},
        {CLinePropertiesPage::kNone, {}, VARIANT_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        _com_ptr_t<LineProps> props(new LineProps, false);
        HWND dlg = OpenPage(kLinePropertiesPage, props->Identity(), 2, CLinePropertiesPage::kOffset);
        ASSERT_NE(dlg, nullptr);
        SendMessageW(GetDlgItem(dlg, c.click), BM_CLICK, 0, 0);
        session->RunUntilIdle();
        ASSERT_TRUE(props->decoration);
        LONG n = 0;
        props->decoration->get_ElementCount(&n);
        ASSERT_EQ(n, 1);
        _com_ptr_t<IHostLineDecorationElement> e;
        // Taking the address of the smart pointer gives get_Element an empty slot to fill; the
        // reference it adds is then owned by e.
        props->decoration->get_Element(0, &e);
        // The page created this element through the class table, so it is the fixture's Element
        // behind the interface and its fields can be read directly. Null would mean that it came
        // from elsewhere.
        auto* element = dynamic_cast<Element*>(e.GetInterfacePtr());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->positions, c.positions);
        EXPECT_EQ(element->flipFirst, c.flipFirst);
        EXPECT_TRUE(IsDlgButtonChecked(dlg, c.click));
        // The page is open in unit 2, points, so -4 arrives at the line unconverted once the page
        // is applied.
        TypeInto(dlg, CLinePropertiesPage::kOffset, u"-4", CLinePropertiesPage::kNone);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        EXPECT_DOUBLE_EQ(props->offset, -4);  // the offset takes a minus sign
        frame.reset();
    }
}

// Both pages are compared in a fixed state: the element with one position at each end, the line
// with its defaults. They share the fixture's frame, so the first is closed before the second
// opens.
TEST_F(DecorationPages, DecorationPagesRender) {
    _com_ptr_t<Element> element(new Element, false);
    element->positions = {0, 1};
    HWND dlg = OpenPage(kElementPage, static_cast<IHostLineDecorationElement*>(element), 2,
                        CSimpleLineDecorationElementPage::kCount);
    ASSERT_NE(dlg, nullptr);
    ExpectLooksAsReviewed(dlg, "line_decoration");
    frame.reset();
    _com_ptr_t<LineProps> props(new LineProps, false);
    dlg = OpenPage(kLinePropertiesPage, props->Identity(), 2, CLinePropertiesPage::kOffset);
    ASSERT_NE(dlg, nullptr);
    ExpectLooksAsReviewed(dlg, "line_properties");
}


// The element's "Symbol..." runs the selector over its marker: OK writes
// the choice (4 points), Cancel leaves the very marker.
TEST_F(DecorationPages, ElementSymbolChosenOnOkOnly) {
    UseSymbolSelector();
    // Each round starts from a new element, so what one ending leaves behind cannot influence the
    // other.
    for (int end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end);
        _com_ptr_t<Element> element(new Element, false);
        element->marker = symbology_test::NewHostSymbol<IHostMarkerSymbol>(hostcarto::SymbolKind::SimpleMarker);
        // Different from the 4 points chosen in the selector, so the size alone tells whether the
        // choice was written.
        element->marker->PutSize(8);
        // This second reference keeps the old marker alive. Without it a new marker might be
        // created at the same address and the comparison below would mistake it for the old one.
        const _com_ptr_t<IHostMarkerSymbol> before = element->marker;
        HWND dlg = OpenPage(kElementPage, static_cast<IHostLineDecorationElement*>(element), 2,
                            CSimpleLineDecorationElementPage::kCount);
        ASSERT_NE(dlg, nullptr);
        RunSelectorFrom(CSimpleLineDecorationElementPage::kSymbol, end, symbology_test::FourInSelector);
        // Applied after Cancel as well: even then the page must not put another marker into the
        // element.
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        ASSERT_TRUE(element->marker);
        double size = 0;
        element->marker->GetSize(&size);
        // OK has to give the element another marker object, not change the old one in place;
        // Cancel has to keep the same object.
        EXPECT_EQ(element->marker.GetInterfacePtr() == before.GetInterfacePtr(), end == IDCANCEL);
        EXPECT_EQ(size, end == IDOK ? 4 : 8);
        frame.reset();
    }
}


// A line decoration editor of another library: it records what it is given
// and, when it accepts, hands back a new decoration with one element at the
// end of the line.
struct DecorationEditor final : com::Object<ILineDecorationEditing> {
    // Static, because the page creates the editor through the class table and the test never holds
    // the object. The values outlast each editor, so the test sets accept and calls anew for every
    // round.
    static inline bool accept = false;
    static inline int calls = 0;
    static inline IHostLineDecoration* given = nullptr;
    // Starts true, so the check for false cannot pass unless a call without a line was made.
    static inline bool lineGiven = true;
    HRESULT put_Title(BSTR) override { return S_OK; }
    HRESULT get_Title(BSTR* t) override {
        *t = nullptr;
        return S_OK;
    }
    HRESULT put_ShowUnits(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_ShowUnits(VARIANT_BOOL* v) override {
        *v = VARIANT_TRUE;
        return S_OK;
    }
    // The decoration is passed in and out: on acceptance the caller's reference is exchanged for
    // one to the new decoration. On refusal the pointer stays as it was and the result is still
    // S_OK, so only edited tells the two apart.
    HRESULT EditLineDecoration(IHostLineDecoration** decoration, IHostLineSymbol* line, HWND,
                               VARIANT_BOOL* edited) override {
        ++calls;
        given = *decoration;
        lineGiven = line != nullptr;
        *edited = accept ? VARIANT_TRUE : VARIANT_FALSE;
        if (!accept) return S_OK;
        auto* element = new Element;
        element->positions = {1};
        // Created while the old decoration is still referenced, so the two cannot share an address
        // and the test can tell them apart by pointer.
        auto* result = new Decoration;
        result->AddElement(element);
        // AddElement took its own reference, so the creation reference is given up here and the
        // decoration is left as the only owner.
        element->Release();
        (*decoration)->Release();
        *decoration = result;
        return S_OK;
    }
};

// "Properties..." hands the line's decoration (a new one for a line without)
// to the line decoration editor with no line: OK makes the editor's
// decoration the line's and shows its preset (the end arrow), Cancel keeps
// the decoration the page made.
TEST_F(DecorationPages, PropertiesEditTheDecorationOnOkOnly) {
    // Registered for this test alone, and removed again at its end.
    ASSERT_TRUE(com::RegisterClass(CLSID_LineDecorationEditor, u"", [](IUnknown** out) {
        *out = (new DecorationEditor)->Identity();
        return S_OK;
    }));
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        // Set before the click, as the editor reads it during the call that the click leads to.
        DecorationEditor::accept = accept;
        DecorationEditor::calls = 0;
        _com_ptr_t<LineProps> props(new LineProps, false);
        HWND dlg = OpenPage(kLinePropertiesPage, props->Identity(), 2, CLinePropertiesPage::kOffset);
        ASSERT_NE(dlg, nullptr);
        SendMessageW(GetDlgItem(dlg, CLinePropertiesPage::kProperties), BM_CLICK, 0, 0);
        session->RunUntilIdle();
        EXPECT_EQ(DecorationEditor::calls, 1);
        EXPECT_FALSE(DecorationEditor::lineGiven);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        ASSERT_TRUE(props->decoration);
        // After Cancel the line has the very decoration the editor was given; after OK it has the
        // editor's own.
        EXPECT_EQ(props->decoration.GetInterfacePtr() == DecorationEditor::given, !accept);
        // The editor's element sits at 1, which the page shows as the end arrow. After Cancel that
        // button must stay clear.
        EXPECT_EQ(IsDlgButtonChecked(dlg, CLinePropertiesPage::kEnd) == BST_CHECKED, accept);
        LONG n = 0;
        props->decoration->get_ElementCount(&n);
        EXPECT_EQ(n, 1) << "the page made sure of one element";
        frame.reset();
    }
    com::UnregisterClass(CLSID_LineDecorationEditor);
}

}  // namespace
