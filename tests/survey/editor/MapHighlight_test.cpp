/*
 * Tests which objects MapHighlight collects from the explorer, when it invalidates the map and
 * what it draws there. The fixture hands it three callbacks, for the current entry, the explorer
 * window and the focus map, and tests change the fields behind them. BuildSet collects id sets by
 * class, and Draw passes them to the renderers of the survey layers found in the view. The fakes
 * record invalidations, requested layer kinds and drawn classes, which the tests compare with
 * expected lists.
 */
#include "survey/editor/MapHighlight.h"

#include <memory>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/HostMapLayers.h"
#include "survey/common/ComUtilities.h"
#include "survey/explorer/SurveyExplorerWnd.h"
#include "tests/survey/support/ExplorerFakes.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::MapHighlight;
using survey::fakes::FakeClass;
using survey::fakes::FakeIDSet;
using survey::fakes::FakeObject;

class HsvColor final : public com::Object<IHostHsvColor> {
public:
    LONG rgb = 0;
    // The comma operator stores the value first and then returns S_OK; the other small fakes use
    // the same form.
    HRESULT put_RGB(LONG v) override { return rgb = v, S_OK; }
    HRESULT get_RGB(LONG* v) override { return *v = rgb, S_OK; }
};

// A colour that is not HSV and refuses to be set. It can only be read, so SetColor has to make an
// HSV colour and copy the value into it.
class PlainColor final : public com::Object<IHostDisplayColor> {
public:
    HRESULT put_RGB(LONG) override { return E_NOTIMPL; }
    HRESULT get_RGB(LONG* v) override { return *v = 0x00123456, S_OK; }
};

// The focus map's view: records each invalidation of a screen cache.
class View final : public com::Object<IHostActiveView, IHostScreenDisplay, IHostMap> {
public:
    // The layers handed out by get_Layers, in drawing order. Tests fill this before they call
    // Draw.
    std::vector<_com_ptr_t<IUnknown>> layers;
    std::vector<GUID> kindsAsked;
    HRESULT get_LayerCount(LONG*) override { return E_NOTIMPL; }
    HRESULT get_Layer(LONG, IUnknown**) override { return E_NOTIMPL; }
    // Defined further down, because it creates a Layers object and that class must be complete
    // first.
    HRESULT get_Layers(IUID* kind, VARIANT_BOOL recursive, IHostEnumLayer** out) override;
    HRESULT get_SpatialReference(IUnknown** r) override { return *r = nullptr, S_OK; }
    std::vector<SHORT> invalidated;
    std::vector<LONG> phasesAsked;
    HRESULT get_ScreenDisplay(IHostScreenDisplay** d) override {
        *d = this;
        // One object plays both the view and its display, so the caller gets another reference to
        // the same object and must release it.
        AddRef();
        return S_OK;
    }
    HRESULT get_ScreenCacheID(LONG phase, LONG, SHORT* id) override {
        phasesAsked.push_back(phase);
        // The selection phase gets a cache id of its own, 3, so a recorded 3 proves that the
        // selection cache was invalidated and not another one.
        return *id = static_cast<SHORT>(phase == kHostPhaseSelection ? 3 : 1), S_OK;
    }
    HRESULT Invalidate(const RECT* area, VARIANT_BOOL erase, SHORT id) override {
        // A null area means the whole display, and the highlight is expected to ask for that with
        // erasing, since old highlights may lie anywhere.
        EXPECT_EQ(area, nullptr);
        EXPECT_EQ(erase, VARIANT_TRUE);
        invalidated.push_back(id);
        return S_OK;
    }
};

class Layers final : public com::Object<IHostEnumLayer> {
public:
    explicit Layers(std::vector<_com_ptr_t<IUnknown>> l) : layers_(std::move(l)) {}
    HRESULT Next(IUnknown** layer) override {
        *layer = nullptr;
        // The position is compared with the size before use, so a start beyond the end simply
        // reports S_FALSE.
        if (at_ >= layers_.size()) return S_FALSE;
        *layer = layers_[at_++];
        (*layer)->AddRef();
        return S_OK;
    }
    HRESULT Reset() override { return at_ = 0, S_OK; }

private:
    std::vector<_com_ptr_t<IUnknown>> layers_;
    // With the three layers used here, position 5 is past the end until Reset sets it to 0. The
    // trick needs a list of at most five layers.
    std::size_t at_ = 5;  // nothing before the reset
};

HRESULT View::get_Layers(IUID* kind, VARIANT_BOOL recursive, IHostEnumLayer** out) {
    EXPECT_EQ(recursive, VARIANT_TRUE);
    // The kind is stored as a GUID so that a test can check which sort of layer was asked for.
    kindsAsked.push_back(survey::GetGuidFromUID(kind));
    *out = new Layers(layers);
    return S_OK;
}

// Has no methods of its own; it only carries the IID of the geo-dataset interface, so that a fake
// layer can list it among its interfaces.
struct GeoDatasetMarker : IUnknown {
    static constexpr const IID& iid = IID_IHostSpatialDataset;
};

// A renderer over classes; records each class it is asked to draw.
class Renderer final : public com::Object<ISurveyObjectRenderer> {
public:
    std::vector<_com_ptr_t<ISurveyClass>> classes;
    // Points to a list owned by the test and must be set before the first draw, because DrawClass
    // writes through it unchecked.
    std::vector<std::string>* draws = nullptr;
    HRESULT DrawClass(LONG i, IUnknown* color, ISOFilter* filter, IUnknown* display, LONG flags) override {
        EXPECT_NE(color, nullptr);
        EXPECT_EQ(flags, 0);
        // One line per call, such as "2 OBJECTID IN (9)" for class index 2. A missing display adds
        // a suffix that no expected line has, so the comparison fails.
        draws->push_back(std::to_string(i) + " " + survey::fakes::WhereOf(filter) + (display ? "" : " no display"));
        return S_OK;
    }
    HRESULT get_ClassCount(LONG* n) override { return *n = static_cast<LONG>(classes.size()), S_OK; }
    HRESULT get_Class(LONG i, ISurveyClass** c) override {
        *c = classes[static_cast<std::size_t>(i)];
        (*c)->AddRef();
        return S_OK;
    }
    // The renderer's own class filter. Its text appears in none of the expected draws, which shows
    // that the highlight restricts by ids alone.
    HRESULT get_ClassFilter(LONG, BSTR* where, VARIANT_BOOL* inc) override {
        *where = SysAllocString(u"ignored");
        return *inc = VARIANT_TRUE, S_OK;
    }
};

class SurveyLayer final : public com::Object<IHostLayer, ISurveyObjectLayer, GeoDatasetMarker> {
public:
    // The layer holds its own reference to the renderer, so several layers can share one.
    SurveyLayer(Renderer* r, bool visible) : renderer_(r), visible_(visible) {}
    HRESULT get_Visible(VARIANT_BOOL* v) override { return *v = visible_ ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
    HRESULT get_Renderer(ISurveyObjectRenderer** r) override {
        *r = renderer_;
        (*r)->AddRef();
        return S_OK;
    }

private:
    _com_ptr_t<Renderer> renderer_;
    bool visible_;
};

// A survey layer that is no geo-dataset.
class BareSurveyLayer final : public com::Object<IHostLayer, ISurveyObjectLayer> {
public:
    // Always visible, so the missing geo-dataset interface is the one reason left for skipping it.
    explicit BareSurveyLayer(Renderer* r) : renderer_(r) {}
    HRESULT get_Visible(VARIANT_BOOL* v) override { return *v = VARIANT_TRUE, S_OK; }
    HRESULT get_Renderer(ISurveyObjectRenderer** r) override {
        *r = renderer_;
        (*r)->AddRef();
        return S_OK;
    }

private:
    _com_ptr_t<Renderer> renderer_;
};

using ListPane = surveyui::FakeSelectionPane;

// The cast holds because the id sets in these tests are the fake ones; the ids come back in the
// order they were added.
std::vector<LONG> IdsOf(const survey::ResultSetDefEntry& e) {
    return static_cast<FakeIDSet*>(e.ids.GetInterfacePtr())->ids;
}

class MapHighlightTest : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Replaces the registered colour class with one that counts its creations. The factory
        // captures the fixture, so TearDown has to unregister it before the fixture goes away.
        com::UnregisterClass(CLSID_HostHsvColor);
        com::RegisterClass(CLSID_HostHsvColor, u"", [this](IUnknown** out) {
            ++colorsMade;
            *out = static_cast<IHostHsvColor*>(new HsvColor());
            return S_OK;
        });
        view.Attach(new View());
        roads.Attach(new FakeClass(survey::fakes::Table{}));
        parcels.Attach(new FakeClass(survey::fakes::Table{}));
        bramwick = new surveyui::FakeBramwick();
        bramwick->items = {{1, 1, u"list"}};
        explorer = std::make_unique<survey::SurveyExplorerWnd>(surveyui::OwnerWithPanes(bramwick, pane));
        MapHighlight::Context c;
        // The callbacks read the fixture's fields at each call, so a test can change the entry,
        // close the window or remove the map after the highlight was made.
        c.current = [this] { return entry; };
        // A closed explorer window counts as no explorer, even though the object still exists.
        c.explorer = [this]() -> survey::SurveyExplorerWnd* { return explorer->IsWindow() ? explorer.get() : nullptr; };
        c.focusMap = [this]() -> IUnknown* { return withMap ? static_cast<IHostActiveView*>(view) : nullptr; };
        highlight = std::make_unique<MapHighlight>(std::move(c));
    }
    // The highlight goes first because its callbacks reach into the explorer. The explorer goes
    // before the raw reference to the fake it was built with is released.
    void TearDown() override {
        highlight.reset();
        explorer.reset();
        bramwick->Release();
        com::UnregisterClass(CLSID_HostHsvColor);
        UiTest::TearDown();
    }
    // The pane pointer stays null until the list view has been created, which happens while the
    // session runs its queue. A failed assertion here leaves only this helper, not the test that
    // called it.
    void OpenList() {
        ASSERT_EQ(explorer->Create(nullptr), 1);
        bramwick->index = 0;
        explorer->ShowCurrentView();
        session->RunUntilIdle();
        ASSERT_NE(pane, nullptr);
        entry.kind = 1;
    }
    // The list's selection: roads with the ids, parcels with 9.
    void SelectInList(const std::vector<LONG>& roadIds) {
        OpenList();
        _com_ptr_t<IUnknown> selection;
        ASSERT_EQ(survey::CreateMultiObjResSetDef(&selection), S_OK);
        _com_ptr_t<IMultiObjResSetDef> multi;
        ASSERT_EQ(selection->QueryInterface(IID_IMultiObjResSetDef, reinterpret_cast<void**>(&multi)), S_OK);
        const auto add = [&](FakeClass* cls, const std::vector<LONG>& ids) {
            _com_ptr_t<IIDSet> set;
            ASSERT_EQ(survey::NewIDSetOf(cls, &set), S_OK);
            for (LONG id : ids) set->AddID(id, nullptr);
            ASSERT_EQ(multi->Add(nullptr, cls, nullptr, set, VARIANT_FALSE), S_OK);
        };
        add(roads, roadIds);
        add(parcels, {9});
        pane->selection = selection;
    }
    // The class may be null, which gives an object without a class for the refusal test.
    _com_ptr_t<ISurveyObject> Object(FakeClass* cls, LONG id) {
        _com_ptr_t<ISurveyObject> o;
        o.Attach(new FakeObject(cls, id));
        return o;
    }
    int colorsMade = 0;
    // Set to false, the focus map callback returns null, as when no map is active.
    bool withMap = true;
    _com_ptr_t<View> view;
    _com_ptr_t<FakeClass> roads, parcels;
    surveyui::FakeBramwick* bramwick = nullptr;
    std::unique_ptr<survey::SurveyExplorerWnd> explorer;
    ListPane* pane = nullptr;
    MapHighlight::Entry entry;
    std::unique_ptr<MapHighlight> highlight;
};

TEST_F(MapHighlightTest, OptionZeroNeverInvalidatesButSettingItDoesOnce) {
    // The explorer is never opened in this test, so the entry's own object is the one source for
    // the set.
    entry.kind = 2;
    entry.object = Object(roads, 5);
    ASSERT_EQ(highlight->SetOption(0), S_OK);
    // Switching the highlight off has to repaint once, or the old highlight would stay on the map.
    EXPECT_EQ(view->invalidated, (std::vector<SHORT>{3}));
    EXPECT_EQ(view->phasesAsked, (std::vector<LONG>{kHostPhaseSelection}));
    EXPECT_TRUE(highlight->Objects().empty());
    // While the option is 0, neither refreshing, rebuilding nor an unforced invalidation may touch
    // the map, however often they come.
    for (int i = 0; i < 3; ++i) {
        highlight->Refresh();
        highlight->BuildSet();
        highlight->Invalidate(false);
    }
    EXPECT_EQ(view->invalidated.size(), 1u);
    EXPECT_TRUE(highlight->Objects().empty());
    // The same value again changes nothing.
    ASSERT_EQ(highlight->SetOption(0), S_OK);
    EXPECT_EQ(view->invalidated.size(), 1u);
    LONG option = -1;
    EXPECT_EQ(highlight->GetOption(nullptr), E_POINTER);
    EXPECT_EQ(highlight->GetOption(&option), S_OK);
    EXPECT_EQ(option, 0);
    // Back to 2: the shown object is collected again.
    ASSERT_EQ(highlight->SetOption(2), S_OK);
    EXPECT_EQ(view->invalidated.size(), 2u);
    ASSERT_EQ(highlight->Objects().size(), 1u);
    EXPECT_EQ(IdsOf(highlight->Objects().begin()->second), (std::vector<LONG>{5}));
    withMap = false;
    // Even a forced invalidation does nothing without a focus map, so the count stays at 2.
    highlight->Invalidate(true);
    EXPECT_EQ(view->invalidated.size(), 2u);
}

TEST_F(MapHighlightTest, WhatEachOptionCollects) {
    // The pane exists only after the list is opened, so this must come before its current object
    // and selection are set.
    OpenList();
    pane->current = Object(roads, 7);
    _com_ptr_t<IUnknown> selection;
    ASSERT_EQ(survey::CreateMultiObjResSetDef(&selection), S_OK);
    _com_ptr_t<IMultiObjResSetDef> multi;
    ASSERT_EQ(selection->QueryInterface(IID_IMultiObjResSetDef, reinterpret_cast<void**>(&multi)), S_OK);
    const auto add = [&](FakeClass* cls, std::vector<LONG> ids) {
        _com_ptr_t<IIDSet> set;
        ASSERT_EQ(survey::NewIDSetOf(cls, &set), S_OK);
        for (LONG id : ids) set->AddID(id, nullptr);
        ASSERT_EQ(multi->Add(nullptr, cls, nullptr, set, VARIANT_FALSE), S_OK);
    };
    add(roads, {1, 2, 3});
    add(parcels, {9});
    pane->selection = selection;

    // For kind 1, option 1 takes the current object and option 2 the whole selection. For kind 2
    // both options give the same result: roads already has the entry's object 4, so the selected
    // 1, 2 and 3 are not added to it, while parcels is new and gets 9.
    const struct {
        LONG option, kind;
        LONG currentId;
        std::vector<std::vector<LONG>> roads, parcels;  // empty: the class is not in the set
    } cases[] = {
        {1, 1, 7, {{7}}, {}},
        {1, 1, -1, {}, {}},  // a negative id highlights nothing
        {2, 1, 7, {{1, 2, 3}}, {{9}}},
        // The single-object item's own object, then the pane's selection;
        // a class keeps its first entry.
        {1, 2, 7, {{4}}, {{9}}},
        {2, 2, 7, {{4}}, {{9}}},
        {2, 0, 7, {}, {}},  // outside the history
    };
    for (const auto& c : cases) {
        entry.kind = c.kind;
        entry.object = c.kind == 2 ? Object(roads, 4) : nullptr;
        pane->current = Object(roads, c.currentId);
        highlight->LoadOption(c.option);
        // The same highlight serves all cases, so each build must start from an empty set: the
        // second case expects nothing after the first one collected id 7.
        ASSERT_EQ(highlight->BuildSet(), S_OK);
        const auto& set = highlight->Objects();
        // Returns a list of lists, so that a missing class (no inner list) differs from a class
        // present with no ids (one empty inner list).
        const auto ids = [&](FakeClass* cls) {
            std::vector<std::vector<LONG>> out;
            const auto found = set.find(_com_ptr_t<ISurveyClass>(static_cast<ISurveyClass*>(cls)));
            if (found != set.end()) out.push_back(IdsOf(found->second));
            return out;
        };
        EXPECT_EQ(ids(roads), c.roads) << c.option << " " << c.kind << " " << c.currentId;
        EXPECT_EQ(ids(parcels), c.parcels) << c.option << " " << c.kind << " " << c.currentId;
    }
    // A current object without a class is refused.
    entry.kind = 1;
    // The set is keyed by class, so an object without one has no place in it and the build reports
    // an error.
    pane->current = Object(nullptr, 3);
    highlight->LoadOption(1);
    EXPECT_EQ(highlight->BuildSet(), E_UNEXPECTED);
}

TEST_F(MapHighlightTest, ColourMadeOnceAndPlainColoursCopied) {
    IUnknown* got = nullptr;
    EXPECT_EQ(highlight->GetColor(nullptr), E_POINTER);
    ASSERT_EQ(highlight->GetColor(&got), S_OK);
    _com_ptr_t<IHostHsvColor> first;
    // GetColor returns a reference the caller owns. Attach takes it over here; the later calls
    // release theirs by hand.
    first.Attach(static_cast<IHostHsvColor*>(got));
    LONG rgb = 0;
    first->get_RGB(&rgb);
    EXPECT_EQ(rgb, 0x0000C8FF);
    ASSERT_EQ(highlight->GetColor(&got), S_OK);
    EXPECT_EQ(got, first.GetInterfacePtr());
    got->Release();
    // The colour is made when first asked for and then kept, so two calls create one object.
    EXPECT_EQ(colorsMade, 1);

    EXPECT_EQ(highlight->SetColor(nullptr), E_INVALIDARG);
    _com_ptr_t<PlainColor> plain;
    plain.Attach(new PlainColor());
    ASSERT_EQ(highlight->SetColor(static_cast<IHostDisplayColor*>(plain)), S_OK);
    // The plain colour cannot be stored itself, so a second HSV colour is created to hold its
    // value.
    EXPECT_EQ(colorsMade, 2);
    ASSERT_EQ(highlight->GetColor(&got), S_OK);
    _com_ptr_t<IHostHsvColor> copy;
    EXPECT_EQ(got->QueryInterface(IID_IHostHsvColor, reinterpret_cast<void**>(&copy)), S_OK);
    got->Release();
    copy->get_RGB(&rgb);
    EXPECT_EQ(rgb, 0x00123456);
    // An HSV colour is kept itself; each change invalidates, forced.
    ASSERT_EQ(highlight->SetColor(first.GetInterfacePtr()), S_OK);
    ASSERT_EQ(highlight->GetColor(&got), S_OK);
    EXPECT_EQ(got, first.GetInterfacePtr());
    got->Release();
    // Two calls to SetColor succeeded, and each invalidated once. The refused null and the calls
    // to GetColor added nothing.
    EXPECT_EQ(view->invalidated.size(), 2u);
}

// Visible survey layers that are geo-datasets draw the classes of the set,
// each with every id of its entry, however long the list.
TEST_F(MapHighlightTest, DrawsTheSetThroughTheSurveyLayers) {
    survey::fakes::RegisterFilterClasses();
    com::RegisterComClasses();
    std::vector<LONG> many;
    std::string list;
    // 100 ids of 10 digits with 99 commas make 1,099 characters, more than the 800 at which a
    // set's text form stops, so a list taken from that text would be cut. The expected text is
    // built alongside the ids, with a comma before each one but the first.
    for (LONG i = 0; i < 100; ++i) {
        many.push_back(1000000000 + i);
        list += (i ? "," : "") + std::to_string(1000000000 + i);
    }
    SelectInList(many);
    entry.kind = 1;
    ASSERT_EQ(highlight->BuildSet(), S_OK);
    std::vector<std::string> draws;
    _com_ptr_t<Renderer> renderer;
    renderer.Attach(new Renderer());
    renderer->draws = &draws;
    _com_ptr_t<FakeClass> other;
    other.Attach(new FakeClass(survey::fakes::Table{}));
    // The middle class is not in the set, so index 1 must be skipped while parcels keeps its own
    // index 2.
    renderer->classes = {_com_ptr_t<ISurveyClass>(static_cast<ISurveyClass*>(roads)),
                         _com_ptr_t<ISurveyClass>(static_cast<ISurveyClass*>(other)),
                         _com_ptr_t<ISurveyClass>(static_cast<ISurveyClass*>(parcels))};
    // Takes over the reference from new without adding one. The callers cast to IHostLayer first
    // because a layer has several interface bases, and the conversion to IUnknown would otherwise
    // be ambiguous.
    const auto layer = [](IUnknown* l) {
        _com_ptr_t<IUnknown> p;
        p.Attach(l);
        return p;
    };
    // A hidden layer, one that is no geo-dataset and one that qualifies. They share the renderer,
    // so if either of the first two were used, the same draws would appear twice.
    view->layers = {layer(static_cast<IHostLayer*>(new SurveyLayer(renderer, false))),
                    layer(static_cast<IHostLayer*>(new BareSurveyLayer(renderer))),
                    layer(static_cast<IHostLayer*>(new SurveyLayer(renderer, true)))};
    const struct {
        LONG phase;
        bool open;
        std::vector<std::string> draws;
    } cases[] = {
        {kHostPhaseGeography, true, {}},
        {kHostPhaseSelection, true, {"0 OBJECTID IN (" + list + ")", "2 OBJECTID IN (9)"}},
        {kHostPhaseSelection, false, {}},  // the highlight goes with the window
    };
    for (const auto& c : cases) {
        draws.clear();
        // The window is not opened again, so the closed case has to stay last. The set is not
        // rebuilt either, so the empty result comes from Draw itself finding no open explorer.
        if (!c.open) explorer->DestroyWindow();
        EXPECT_EQ(highlight->Draw(static_cast<IHostScreenDisplay*>(view), c.phase), S_OK);
        EXPECT_EQ(draws, c.draws) << c.phase << c.open;
    }
    EXPECT_EQ(view->kindsAsked.back(), IID_ISurveyObjectLayer);
}

}  // namespace
