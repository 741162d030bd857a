// The extension with its explorer: opened over the history, following the
// history's moves with the real panes, and its settings in the document stream.
#include <gtest/gtest.h>

#include "platform/com/connection.h"
#include "platform/com/stream.h"
#include "platform/host/HostDisplay.h"
#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "survey/explorer/ExplorerControl.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "survey/explorer/panes/ListRows.h"
#include "survey/explorer/panes/ObjectListPane.h"
#include "survey/uom/Environment.h"
#include "tests/survey/support/ExtensionFakes.h"
#include "tests/survey/support/HostFakes.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/ToolFakes.h"
#include "tests/survey/support/UiFixture.h"

using namespace survey;

namespace {

// Each test begins with an extension that is created and started over a fake application, plus a
// class whose table has ids 1 to 30. TearDown stops whatever bramwick holds at that time, so a
// test that stops or swaps the extension has to leave one in the pointer.
class BramwickExplorer : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ModelessDialogHook::SetModuleInstance(ModuleInstance());
        fakes::RegisterExtensionClasses();
        _com_ptr_t<IUnknown> unk;
        ASSERT_EQ(CreateBramwick(&unk), S_OK);
        bramwick = _com_ptr_t<IBramwick>(unk);
        // Attach takes the new object over without a further AddRef; a plain assignment would add
        // a reference that nobody gives back.
        app.Attach(new fakes::Application());
        product.Attach(new fakes::FakeProductExtension(static_cast<IApplication*>(app.GetInterfacePtr())));
        // The variant only borrows the product's pointer: no AddRef is made for it, so it must not
        // go through VariantClear, which would release a reference it never had.
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_UNKNOWN;
        v.punkVal = product.GetInterfacePtr();
        ASSERT_EQ(_com_ptr_t<IHostExtension>(bramwick)->Start(&v), S_OK);
        fakes::Table t;
        // The tests draw on ids 3 to 9 only, all of them within this range.
        for (LONG id = 1; id <= 30; ++id) t.rows.push_back({id, 0});
        cls.Attach(new fakes::FakeClass(t));
    }
    void TearDown() override {
        // Stop comes first, while the module instance and the base fixture's session are still in
        // place; only then is the pointer released and the rest taken down.
        _com_ptr_t<IHostExtension>(bramwick)->Stop();
        bramwick = nullptr;
        ModelessDialogHook::ClearModuleInstance();
        UiTest::TearDown();
    }
    // Adds a history entry of one group. The 1 given to Add brings it up as the object list, where
    // AddObject passes 2 for the object view. A failed ASSERT leaves only this helper, not the
    // test that called it.
    void AddSet(const std::vector<LONG>& ids) {
        _com_ptr_t<IUnknown> d;
        CreateMultiObjResSetDef(&d);
        _com_ptr_t<IMultiObjResSetDef> def(d);
        BSTR n = NewBstr(u"Set");
        // The same string names the group and, below, the entry, hence captions such as "Set [Set
        // 3]". It is freed only after both calls have used it.
        def->Add(n, cls, nullptr, fakes::MakeIDSet(ids), VARIANT_FALSE);
        ASSERT_EQ(bramwick->Add(n, _com_ptr_t<IResultSetDef>(def), 1, nullptr), S_OK);
        SysFreeString(n);
    }
    // A plain substring search over the dump of the whole session: "items=6" would also be found
    // in "items=60", so a text to look for should carry enough of its surroundings, quotes
    // included.
    bool Shows(const std::string& text) { return session->Dump().find(text) != std::string::npos; }
    // A new extension started in place of the fixture's, finding the
    // classes registered since.
    void Restart() {
        // The history belongs to the extension that is replaced here, so Restart has to come
        // before AddSet or AddObject, or their entries are gone.
        _com_ptr_t<IHostExtension>(bramwick)->Stop();
        bramwick = fakes::StartedBramwick(product);
        ASSERT_TRUE(bramwick);
    }
    // Adds an entry for one object of the fixture's class, shown in the object view. The object
    // need not have a tool that handles it.
    void AddObject(LONG id, const char16_t* name) {
        _com_ptr_t<IUnknown> d;
        CreateSingleObjResSetDef(&d);
        _com_ptr_t<ISingleObjResSetDef> single(d);
        _com_ptr_t<ISurveyObject> object;
        object.Attach(new fakes::FakeObject(cls, id));
        BSTR n = NewBstr(name);
        single->Set(n, object);
        ASSERT_EQ(bramwick->Add(n, _com_ptr_t<IResultSetDef>(single), 2, nullptr), S_OK);
        SysFreeString(n);
    }

    _com_ptr_t<IBramwick> bramwick;
    _com_ptr_t<fakes::Application> app;
    _com_ptr_t<fakes::FakeProductExtension> product;
    _com_ptr_t<fakes::FakeClass> cls;
};

// The explorer is opened over an empty history, so every later entry and move has to reach a
// window that is already there. RunUntilIdle lets it catch up before each dump is read.
TEST_F(BramwickExplorer, TheOpenExplorerFollowsTheHistory) {
    _com_ptr_t<IBramwickExplorer> explorer(bramwick);
    ASSERT_TRUE(explorer);
    ASSERT_EQ(explorer->Open(), S_OK);
    session->RunUntilIdle();
    VARIANT_BOOL open = VARIANT_FALSE;
    explorer->IsOpen(&open);
    EXPECT_EQ(open, VARIANT_TRUE);

    AddSet({3, 4, 5, 6, 7, 8});
    session->RunUntilIdle();
    EXPECT_TRUE(Shows("SysListView32 id=11093")) << session->Dump();
    EXPECT_TRUE(Shows("items=6"));
    // A new set starts at its first object, here id 3, which the caption names in brackets.
    EXPECT_TRUE(Shows("\"Survey Explorer | Set [Set 3]\""));

    // The index counts from 0: in {3, 4, 5, 6, 7, 8} index 4 is id 7, shown as "Object 5 of 6 ".
    // The blank before the closing quote belongs to the text.
    ASSERT_EQ(bramwick->SetObjectIndex(4), S_OK);
    session->RunUntilIdle();
    EXPECT_TRUE(Shows("caret=4"));
    EXPECT_TRUE(Shows("\"Object 5 of 6 \""));
    EXPECT_TRUE(Shows("[Set 7]"));

    // A single object's entry: the object view host, here without a tool.
    _com_ptr_t<IUnknown> d;
    CreateSingleObjResSetDef(&d);
    _com_ptr_t<ISingleObjResSetDef> single(d);
    _com_ptr_t<ISurveyObject> object;
    object.Attach(new fakes::FakeObject(cls, 9));
    BSTR n = NewBstr(u"Parcel 9");
    single->Set(n, object);
    ASSERT_EQ(bramwick->Add(n, _com_ptr_t<IResultSetDef>(single), 2, nullptr), S_OK);
    SysFreeString(n);
    session->RunUntilIdle();
    // The dump covers the whole session, so this also shows that the list is really gone and not
    // just covered.
    EXPECT_FALSE(Shows("SysListView32"));
    EXPECT_TRUE(Shows("Static id=11036"));

    // Back to the set: its saved row comes back.
    ASSERT_EQ(bramwick->SetCurrentIndex(0), S_OK);
    session->RunUntilIdle();
    EXPECT_TRUE(Shows("caret=4"));

    ASSERT_EQ(explorer->Close(), S_OK);
    explorer->IsOpen(&open);
    EXPECT_EQ(open, VARIANT_FALSE);
}

// Reads at most 127 characters and the terminating zero; a longer window text comes back cut.
std::u16string TextOf(HWND w) {
    char16_t text[128] = {};
    GetWindowTextW(w, text, 128);
    return text;
}

// Follows one tool's window through its whole life: taken into the explorer, parked for a list,
// for an empty history and on Close, and destroyed on Stop. Its parent and visibility tell at each
// step where it is.
TEST_F(BramwickExplorer, TheObjectViewShowsTheActiveToolsView) {
    // A child window needs a parent from the start. This popup is never shown, so a view still
    // under it counts as not visible.
    HWND maker = Plain(u"", WS_POPUP, 0, 0, 10, 10);
    _com_ptr_t<fakes::FakeTool> tool;
    tool.Attach(new fakes::FakeTool("parcel tool"));
    tool->window = Plain(u"parcel view", WS_CHILD | WS_BORDER, 0, 0, 50, 50, maker);
    // The tool answers for object 9, the one added below.
    tool->handles = {9};
    fakes::RegisterTool(fakes::ToolClass(1), tool);
    fakes::ListTools({fakes::ToolClass(1)});
    Restart();
    _com_ptr_t<IBramwickExplorer> explorer(bramwick);
    ASSERT_EQ(explorer->Open(), S_OK);

    AddObject(9, u"Parcel 9");
    session->RunUntilIdle();
    // The view has left the popup it was made under: its parent is now the pane, and the pane's
    // parent is the explorer window, whose caption is checked next.
    HWND pane = GetParent(tool->window);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(TextOf(GetParent(pane)), u"Survey Explorer | Parcel 9 [Parcel 9 9]");
    EXPECT_TRUE(IsWindowVisible(tool->window));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(pane, ObjectViewHostWnd::kNoViewId)));
    // The view was made with WS_BORDER; the style has to be gone once the view sits inside the
    // pane.
    EXPECT_EQ(GetWindowLongW(tool->window, GWL_STYLE) & WS_BORDER, 0);

    // A set: the view is parked while the list shows, and comes back.
    AddSet({3, 4});
    session->RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(tool->window));
    // "Survey Explorer" has 15 characters, so comparing that much of the caption tells whether the
    // view is inside the explorer, whatever entry follows.
    EXPECT_NE(TextOf(GetParent(GetParent(tool->window))).substr(0, 15), u"Survey Explorer");
    // Entry 0 is the parcel here, since it was added before the set.
    ASSERT_EQ(bramwick->SetCurrentIndex(0), S_OK);
    session->RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(tool->window));
    EXPECT_EQ(TextOf(GetParent(GetParent(tool->window))).substr(0, 15), u"Survey Explorer");

    // An emptied history leaves the blank pane, the view parked.
    ASSERT_EQ(bramwick->Clear(), S_OK);
    session->RunUntilIdle();
    EXPECT_TRUE(Shows("\"Survey Explorer - Blank\"")) << session->Dump();
    EXPECT_FALSE(IsWindowVisible(tool->window));

    // Closed, the view is parked; at shutdown its site destroys it.
    AddObject(9, u"Parcel 9");
    ASSERT_EQ(explorer->Close(), S_OK);
    EXPECT_TRUE(IsWindow(tool->window));
    _com_ptr_t<IHostExtension>(bramwick)->Stop();
    EXPECT_FALSE(IsWindow(tool->window));
    // The fake tool outlives the extension in this test, so its tie to the site is cut by hand.
    tool->site = nullptr;
    // The registered classes and the category list are shared by the tests of the process; left in
    // place, this tool would be found by extensions started later.
    com::UnregisterClass(fakes::ToolClass(1));
    fakes::ListedClasses().clear();
    DestroyWindow(maker);
}

// Saves the extension into a memory stream and returns what was written. Save leaves the position
// at the end, so the stream is wound back before reading; FALSE leaves the dirty flag alone.
// Reading is limited to 65536 bytes.
std::string Bytes(IPersistStream* p) {
    _com_ptr_t<IStream> s;
    com::CreateMemoryStream(nullptr, 0, &s);
    p->Save(s, FALSE);
    std::string out;
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    com::ReadWholeStream(s, out, 1 << 16);
    return out;
}

// Patches a saved stream and loads it again. Offsets 2, 6, 10 and 14 hold the left, top, right and
// bottom of the window, 22 the toolbar flag and 26 the highlight option, each in four bytes.
TEST_F(BramwickExplorer, WindowRectangleToolbarAndHighlightOptionInTheDocument) {
    _com_ptr_t<IPersistStream> persist(bramwick);
    std::string bytes = Bytes(persist);
    ASSERT_EQ(bytes.size(), 38u);
    // Writes a 32-bit value with its low byte first: 610 is 0x262 and becomes 62 02 00 00.
    auto put = [&](std::size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(2, 10);
    put(6, 20);
    put(10, 610);
    put(14, 420);
    put(22, 0);  // toolbar hidden
    put(26, 1);  // highlight option 1
    _com_ptr_t<IStream> in;
    com::CreateMemoryStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<ULONG>(bytes.size()), &in);
    ASSERT_EQ(persist->Load(in), S_OK);

    _com_ptr_t<IBramwickExplorer> explorer(bramwick);
    _com_ptr_t<IBramwickHighlight> highlight(bramwick);
    ASSERT_TRUE(highlight);
    VARIANT_BOOL toolbar = VARIANT_TRUE;
    explorer->GetToolbarVisible(&toolbar);
    EXPECT_EQ(toolbar, VARIANT_FALSE);
    LONG option = -1;
    highlight->GetOption(&option);
    EXPECT_EQ(option, 1);
    // Saving right after loading must give back the same 38 bytes, including those the test did
    // not touch.
    EXPECT_EQ(Bytes(persist), bytes);

    // The window opens at the stored place, sized for the blank pane.
    ASSERT_EQ(explorer->Open(), S_OK);
    session->RunUntilIdle();
    // The stored rectangle is 600 by 400 at (10,20). The corner and the height are kept, while the
    // blank pane makes the window 400 wide: 10 + 400 = 410.
    EXPECT_TRUE(Shows("(10,20)-(410,420) \"Survey Explorer - Blank\"")) << session->Dump();

    explorer->SetToolbarVisible(VARIANT_TRUE);
    highlight->SetOption(0);
    const std::string changed = Bytes(persist);
    // Flag and option lie side by side, four bytes each. VARIANT_TRUE is -1 but is stored as 1.
    // The length 8 is given because the text holds zero bytes, at the first of which a plain
    // literal would end.
    EXPECT_EQ(changed.substr(22, 8), std::string("\x01\0\0\0\0\0\0\0", 8));
}

// A focus map that counts its event sinks and raises the end of a phase.
class FocusMap final : public com::Object<IConnectionPointContainer> {
public:
    FocusMap() : points_(this, {IID_IHostActiveViewEvents}) {}
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.EnumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return points_.FindConnectionPoint(riid, cp);
    }
    // The count shows whether the extension is connected: 1 while started, 0 after Stop.
    std::size_t Sinks() { return points_.Point(IID_IHostActiveViewEvents)->Sinks().size(); }
    // Begins with E_FAIL, so an event that no sink receives does not pass for success. With
    // several sinks the last result counts.
    HRESULT Drawn(LONG phase) {
        HRESULT hr = E_FAIL;
        points_.Point(IID_IHostActiveViewEvents)->ForEachSink([&](IUnknown* s) {
            hr = static_cast<IHostActiveViewEvents*>(s)->AfterDraw(nullptr, phase);
        });
        return hr;
    }

private:
    com::ConnectionPoints points_;
};

TEST_F(BramwickExplorer, TheFocusMapsDrawingReachesTheHighlightWhileStarted) {
    _com_ptr_t<IHostExtension> host(bramwick);
    // The fixture has already started the extension without this map. It has to be stopped and
    // started again, with the map set as active view in between, to connect to it.
    host->Stop();
    _com_ptr_t<FocusMap> map;
    map.Attach(new FocusMap);
    app->document->activeView = static_cast<IConnectionPointContainer*>(map.GetInterfacePtr());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = product.GetInterfacePtr();
    ASSERT_EQ(host->Start(&v), S_OK);
    EXPECT_EQ(map->Sinks(), 1u);
    // The explorer is closed: nothing to draw, and no failure.
    EXPECT_EQ(map->Drawn(4), S_OK);
    host->Stop();
    EXPECT_EQ(map->Sinks(), 0u);
    // The view is taken away before the new start, so the extension does not connect to the map
    // again, and TearDown finds a started extension to stop.
    app->document->activeView = nullptr;
    ASSERT_EQ(host->Start(&v), S_OK);
}

// A row renderer of the category: one "Area" column for every class.
class AreaRenderer final : public com::Object<IListRowRenderer> {
public:
    HRESULT GetColumns(ISurveyClass*, IListColumnEnum** columns, VARIANT_BOOL* handled) override {
        _com_ptr_t<IUnknown> unk;
        CreateListColumnSet(&unk);
        _com_ptr_t<IListColumnSet> set(unk);
        BSTR n = NewBstr(u"Area");
        set->Add(n, nullptr, nullptr, 0);
        SysFreeString(n);
        *handled = VARIANT_TRUE;
        // The query gives the caller a reference of its own, which keeps the set alive when the
        // local pointer goes.
        return set->QueryInterface(IID_IListColumnEnum, reinterpret_cast<void**>(columns));
    }
    HRESULT SetObject(BSTR, ISurveyObject*) override { return S_OK; }
    HRESULT GetText(IListColumn*, BSTR* text) override { return *text = NewBstr(u"12 ha"), S_OK; }
    HRESULT GetValue(IListColumn*, VARIANT* v) override { return VariantInit(v), S_OK; }
};

TEST_F(BramwickExplorer, RowRenderersOfTheCategoryOfferTheirColumns) {
    constexpr CLSID kArea = TessalyGuid(0x33330001, 0, 0, 9);
    // Clears a registration that may be left from before, so that the one below is the one in
    // force.
    com::UnregisterClass(kArea);
    com::RegisterClass(kArea, u"", [](IUnknown** out) {
        *out = static_cast<IListRowRenderer*>(new AreaRenderer());
        return S_OK;
    });
    // The class is listed only while the extension is created. The column still appears when the
    // explorer opens later, so the category is read at creation.
    fakes::ListedClasses().push_back({CATID_ListRowRenderers, {kArea}});
    _com_ptr_t<IUnknown> unk;
    ASSERT_EQ(CreateBramwick(&unk), S_OK);
    fakes::ListedClasses().clear();
    _com_ptr_t<IBramwick> other(unk);
    // AddSet works on the bramwick member, so the new extension takes its place for a while. It is
    // swapped back below, because TearDown has to stop the one that was started.
    std::swap(other, bramwick);
    AddSet({3, 4});
    ASSERT_EQ(_com_ptr_t<IBramwickExplorer>(bramwick)->Open(), S_OK);
    session->RunUntilIdle();
    // Three fixed columns come first, then the renderer's "Area", which makes four.
    EXPECT_TRUE(Shows("items=2 columns=4")) << session->Dump();
    _com_ptr_t<IBramwickExplorer>(bramwick)->Close();
    std::swap(other, bramwick);
    other = nullptr;
    com::UnregisterClass(kArea);
}

// A "Length" column in metres of the Length category: 1234.5 for every row.
class LengthRenderer final : public com::Object<IListRowRenderer> {
public:
    HRESULT GetColumns(ISurveyClass*, IListColumnEnum** columns, VARIANT_BOOL* handled) override {
        _com_ptr_t<IUnknown> unk;
        CreateListColumnSet(&unk);
        _com_ptr_t<IListColumnSet> set(unk);
        _com_ptr_t<IUID> category;
        category.CreateInstance(CLSID_UID);
        PutGuidIntoUID(category, BuiltInCategory(1));
        BSTR n = NewBstr(u"Length");
        set->Add(n, nullptr, category, 0);
        SysFreeString(n);
        *handled = VARIANT_TRUE;
        return set->QueryInterface(IID_IListColumnEnum, reinterpret_cast<void**>(columns));
    }
    HRESULT SetObject(BSTR, ISurveyObject*) override { return S_OK; }
    HRESULT GetText(IListColumn*, BSTR* text) override { return *text = nullptr, S_OK; }
    HRESULT GetValue(IListColumn*, VARIANT* v) override {
        VariantInit(v);
        v->vt = VT_R8;
        v->dblVal = 1234.5;
        return S_OK;
    }
};

// Converts nothing, so 1234.5 reaches the formatter unchanged and the expected text can be made
// from the same number.
class SameUnits final : public com::Object<IListUnitConverter> {
public:
    HRESULT SetReferences(IScalarReference*, IScalarReference*) override { return S_OK; }
    HRESULT Convert(VARIANT, double value, double* converted) override { return *converted = value, S_OK; }
};

class GeoSurvey final : public com::Object<IHostGeoDataset> {
public:
    HRESULT get_SpatialReference(IUnknown** out) override { return *out = nullptr, S_OK; }
};

TEST_F(BramwickExplorer, UnitCellsInTheDefaultFormatsOfTheExtension) {
    constexpr CLSID kLength = TessalyGuid(0x33330002, 0, 0, 9);
    com::UnregisterClass(kLength);
    com::RegisterClass(kLength, u"", [](IUnknown** out) {
        *out = static_cast<IListRowRenderer*>(new LengthRenderer());
        return S_OK;
    });
    com::UnregisterClass(CLSID_ListUnitConverter);
    com::RegisterClass(CLSID_ListUnitConverter, u"", [](IUnknown** out) {
        *out = static_cast<IListUnitConverter*>(new SameUnits());
        return S_OK;
    });
    fakes::ListedClasses().push_back({CATID_ListRowRenderers, {kLength}});
    Restart();
    fakes::ListedClasses().clear();
    cls->survey.Attach(static_cast<IHostGeoDataset*>(new GeoSurvey()));
    AddSet({3, 4});
    ASSERT_EQ(_com_ptr_t<IBramwickExplorer>(bramwick)->Open(), S_OK);
    session->RunUntilIdle();
    // The explorer's grid: the control of its pane.
    HWND list = nullptr;
    // The list is two levels down: a top-level window, a pane in it, then the control with id
    // 11093. The search ends at the first match.
    for (HWND top = GetTopWindow(nullptr); top && !list; top = GetWindow(top, GW_HWNDNEXT))
        for (HWND pane = GetWindow(top, GW_CHILD); pane && !list; pane = GetWindow(pane, GW_HWNDNEXT))
            list = GetDlgItem(pane, 11093);
    ASSERT_NE(list, nullptr) << session->Dump();
    // The user's default length format ("1234.500m", or feet where the
    // locale measures in feet).
    _com_ptr_t<IUOMFormat> format;
    // Category 1 is the one LengthRenderer gives its column, so this is the format the cells
    // should use.
    ASSERT_EQ(_com_ptr_t<IBramwickUnits>(bramwick)->GetDefaultFormat(1, &format), S_OK);
    BSTR expected = nullptr;
    ASSERT_EQ(format->Format(1234.5, -1, &expected), S_OK);
    const std::u16string text = BstrText(expected);
    SysFreeString(expected);
    // Which of the two texts appears depends on the user's locale, so either is accepted; the
    // cells are then held to the text of this very format.
    EXPECT_TRUE(text == u"1234.500m" || text == u"1234.500ft") << fakes::Narrow(text);
    // Column 3 is the first after the three fixed ones; rows 0 and 1 stand for ids 3 and 4.
    EXPECT_EQ(surveyui::ListCellText(list, 0, 3), text);
    EXPECT_EQ(surveyui::ListCellText(list, 1, 3), text);
    _com_ptr_t<IBramwickExplorer>(bramwick)->Close();
    com::UnregisterClass(kLength);
    com::UnregisterClass(CLSID_ListUnitConverter);
}

// Keeps the number exactly as it is put, so the test sees what the extension writes into the
// colour and reads from it.
class HsvColor final : public com::Object<IHostHsvColor> {
public:
    LONG rgb = 0;
    HRESULT put_RGB(LONG v) override { return rgb = v, S_OK; }
    HRESULT get_RGB(LONG* v) override { return *v = rgb, S_OK; }
};

TEST_F(BramwickExplorer, HighlightColourReadIntoTheColourObjectAndWrittenFromIt) {
    com::UnregisterClass(CLSID_HostHsvColor);
    com::RegisterClass(CLSID_HostHsvColor, u"", [](IUnknown** out) {
        *out = static_cast<IHostHsvColor*>(new HsvColor());
        return S_OK;
    });
    _com_ptr_t<IPersistStream> persist(bramwick);
    std::string bytes = Bytes(persist);
    // Offset 30 holds the colour with its low byte first: 33 22 11 00 is read as 0x00112233.
    const char stored[4] = {0x33, 0x22, 0x11, 0x00};
    bytes.replace(30, 4, stored, 4);
    _com_ptr_t<IStream> in;
    com::CreateMemoryStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<ULONG>(bytes.size()), &in);
    ASSERT_EQ(persist->Load(in), S_OK);
    _com_ptr_t<IBramwickHighlight> highlight(bramwick);
    _com_ptr_t<IUnknown> color;
    ASSERT_EQ(highlight->GetColor(&color), S_OK);
    _com_ptr_t<IHostDisplayColor> display(color);
    ASSERT_TRUE(display);
    LONG rgb = 0;
    display->get_RGB(&rgb);
    EXPECT_EQ(rgb, 0x00112233);
    // Nothing is handed back to the extension here. The saved bytes change all the same, so
    // GetColor gives out the object that the extension itself reads when saving.
    display->put_RGB(0x00445566);
    EXPECT_EQ(Bytes(persist).substr(30, 4), std::string("\x66\x55\x44\x00", 4));
    com::UnregisterClass(CLSID_HostHsvColor);
}

TEST_F(BramwickExplorer, HighlightColourMadeAtStartup) {
    // Being static, the counter can be used in a lambda that captures nothing. It is set to 0
    // again for the case that the test runs more than once in a process.
    static int made = 0;
    made = 0;
    com::UnregisterClass(CLSID_HostHsvColor);
    com::RegisterClass(CLSID_HostHsvColor, u"", [](IUnknown** out) {
        ++made;
        *out = static_cast<IHostHsvColor*>(new HsvColor());
        return S_OK;
    });
    Restart();
    // The fixture's extension started before this class was registered, so the one object counted
    // belongs to the restart.
    EXPECT_EQ(made, 1);
    _com_ptr_t<IUnknown> color;
    ASSERT_EQ(_com_ptr_t<IBramwickHighlight>(bramwick)->GetColor(&color), S_OK);
    LONG rgb = 0;
    _com_ptr_t<IHostDisplayColor>(color)->get_RGB(&rgb);
    EXPECT_EQ(rgb, 0x0000C8FF);
    // GetColor hands out the object made at startup; the count would be 2 if it made another.
    EXPECT_EQ(made, 1);
    com::UnregisterClass(CLSID_HostHsvColor);
}

// The document's active view counting the highlight's redraws.
class CountingView final : public com::Object<IHostActiveView, IHostScreenDisplay> {
public:
    int redraws = 0;
    HRESULT get_ScreenDisplay(IHostScreenDisplay** d) override {
        return com::OutHeld(d, static_cast<IHostScreenDisplay*>(this));
    }
    HRESULT get_ScreenCacheID(LONG, LONG, SHORT* id) override { return *id = 3, S_OK; }
    HRESULT Invalidate(const RECT*, VARIANT_BOOL, SHORT) override { return ++redraws, S_OK; }
};

// Emptying the history takes its objects off the map: the highlight is
// drawn again (without them).
TEST_F(BramwickExplorer, ClearingTheHistoryRedrawsTheHighlight) {
    _com_ptr_t<CountingView> view;
    view.Attach(new CountingView());
    // The view has to be in place before Restart, since the extension looks up the active view
    // when it starts.
    app->document->activeView = static_cast<IHostActiveView*>(view.GetInterfacePtr());
    Restart();
    AddSet({3, 4});
    // How many redraws adding a set takes is left open, as long as there is at least one. Clearing
    // is then measured from here and must add exactly one.
    const int before = view->redraws;
    EXPECT_GT(before, 0);
    ASSERT_EQ(bramwick->Clear(), S_OK);
    EXPECT_EQ(view->redraws, before + 1);
    // The extension is stopped before its view is taken away; a new one is started only so that
    // TearDown has one to stop.
    _com_ptr_t<IHostExtension>(bramwick)->Stop();
    app->document->activeView = nullptr;
    bramwick = fakes::StartedBramwick(product);
}

}  // namespace
