/*
 * Tests the site that connects a survey tool to its host, and the pane that displays the tool's
 * view. The fakes record what reaches them: the history its moves and added items, the tool its
 * calls, and the document the registered keys. The site has to be active before keys can be
 * enabled or a new object made. The pane asks its owner for the active site, takes the tool's
 * window as its child and gives it back when it is destroyed, after which the window waits in the
 * site's holder.
 */
#include "survey/explorer/panes/ObjectViewHost.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/host/HostAccelerators.h"
#include "survey/common/Module.h"
#include "tests/survey/support/AcceleratorFakes.h"
#include "tests/survey/support/ExplorerFakes.h"
#include "tests/survey/support/PngGolden.h"
#include "tests/survey/support/ToolFakes.h"
#include "tests/survey/support/UiFixture.h"

using namespace survey;

namespace {

using Keys = fakes::HostKeys;
using Document = fakes::KeyDocument;

using Application = fakes::KeyApplication;

// The history of one item with `count` objects, its position and edit state.
class History final : public com::Object<IBramwick, IBramwickToolHost> {
public:
    // item is the answer to GetCurrentIndex and index the position among the item's objects, with
    // -1 while there is none. Tests write these fields directly, and nobody is notified of the
    // change.
    LONG item = 0, index = -1, count = 0, editState = 1;
    std::vector<LONG> moves;
    // The number packs two kinds into one: view kind times ten plus the definition's kind. View
    // kind 2 with definition kind 0 gives 20.
    std::vector<std::pair<std::u16string, LONG>> added;
    _com_ptr_t<Application> app;
    VARIANT_BOOL shared = VARIANT_TRUE;

    HRESULT GetApplication(IUnknown** a) override {
        *a = _com_ptr_t<IUnknown>(static_cast<IApplication*>(app.GetInterfacePtr())).Detach();
        return S_OK;
    }
    HRESULT GetCurrentIndex(LONG* i) override { return *i = item, S_OK; }
    HRESULT GetObjectIndex(LONG* i) override { return *i = index, S_OK; }
    HRESULT GetObjectCount(LONG* n) override { return *n = count, S_OK; }
    // Records the move and carries it out without a range check, so an index outside the count
    // would show up in moves instead of being hidden by the fake.
    HRESULT SetObjectIndex(LONG i) override {
        moves.push_back(i);
        index = i;
        return S_OK;
    }
    HRESULT GetEditState(LONG* s) override { return *s = editState, S_OK; }
    HRESULT GetCurrentTool(IUnknown** t) override {
        *t = nullptr;
        return S_OK;
    }
    HRESULT Add(BSTR name, IResultSetDef* def, LONG kind, LONG*) override {
        // Starts at -1 so that a definition that leaves it unset is noticed: view kind 2 would
        // then give 19 and not 20.
        LONG k = -1;
        def->GetKind(&k);
        added.push_back({BstrText(name), kind * 10 + k});
        return S_OK;
    }
    HRESULT GetSharedToolFlag(VARIANT_BOOL* f) override { return *f = shared, S_OK; }

    HRESULT SetCurrentSurvey(IUnknown*) NOT_USED() HRESULT GetCurrentSurvey(IUnknown**) NOT_USED()
    HRESULT SetCurrentIndex(LONG) NOT_USED() HRESULT RemoveAt(LONG) NOT_USED()
    HRESULT FindById(LONG, LONG*) NOT_USED() HRESULT Nop() NOT_USED()
    HRESULT GetItemCount(LONG*) NOT_USED() HRESULT SetMaxCount(LONG) NOT_USED()
    HRESULT GetMaxCount(LONG*) NOT_USED() HRESULT Clear() NOT_USED()
    HRESULT GetItemDefinition(LONG, IResultSetDef**) NOT_USED() HRESULT GetItemId(LONG, LONG*) NOT_USED()
    HRESULT GetItemName(LONG, BSTR*) NOT_USED() HRESULT GetItemViewKind(LONG, LONG*) NOT_USED()
    HRESULT GetCurrentObject(ISurveyObject**) NOT_USED() HRESULT GetCurrentObjectText(BSTR*) NOT_USED()
    HRESULT GetToolCount(LONG*) NOT_USED() HRESULT GetTool(LONG, IUnknown**) NOT_USED()
    HRESULT SendKey(LONG, LONG) NOT_USED() HRESULT UpdateToolbar() NOT_USED()
    HRESULT AddSnapAgent(IUnknown*) NOT_USED() HRESULT RemoveSnapAgent(IUnknown*) NOT_USED()
    HRESULT InstallSnapAgents() NOT_USED() HRESULT SetSharedToolFlag(VARIANT_BOOL) NOT_USED()
};

// The object that Tool::CreateObject hands out: new, not deleted and without a class.
class SurveyObject final : public com::Object<ISurveyObject> {
public:
    HRESULT get_Class(ISurveyClass** c) override {
        *c = nullptr;
        return S_OK;
    }
    HRESULT get_ID(LONG* id) override { return *id = 5, S_OK; }
    HRESULT get_IsNew(VARIANT_BOOL* v) override { return *v = VARIANT_TRUE, S_OK; }
    HRESULT get_IsDeleted(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
};

// A tool with a view window, two accelerator keys and state reports.
class Tool final : public com::Object<ISurveyObjectTool, ISurveyObjectView, ISurveyMapTool, IObjectDataState,
                                      IObjectEditingState> {
public:
    HWND window = nullptr;
    // Pairs of key and modifiers, as the host's key list holds them. 4 | 1 is 5, which is why the
    // tests expect {'M', 5}.
    std::vector<std::pair<int, int>> keys{{'K', 2}, {'M', 4 | 1}};
    std::vector<std::string> calls;
    // get_State answers with dataState and get_ReportedState with reported. They start with
    // different values, 3 and 6, so a test can tell which of the two reached the state bar.
    int dataState = 3, editState = 2, reported = 6;
    bool canCreate = true;
    // While there is no window the tool denies having a view, and the pane has to manage without
    // one. A test that wants a view sets window before the pane is shown. A refused query must
    // null the out pointer.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_ISurveyObjectView && !window) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The qualified name calls the lookup of the base class; without it this override would
        // call itself.
        return Object::QueryInterface(riid, ppv);
    }
    HRESULT SetSite(ISurveyToolSite*, IBramwick*) override { return S_OK; }
    HRESULT CanHandle(ISurveyObject*, VARIANT_BOOL* can) override { return *can = VARIANT_TRUE, S_OK; }
    HRESULT put_ReadOnly(VARIANT_BOOL) override { return S_OK; }
    HRESULT Activate() override { return calls.push_back("activate"), S_OK; }
    HRESULT Deactivate() override { return calls.push_back("deactivate"), S_OK; }
    HRESULT EditSessionChanged() override { return S_OK; }
    HRESULT get_NewObjectName(BSTR* name) override { return *name = NewBstr(u"Lot 9"), S_OK; }
    HRESULT get_CanCreateObject(VARIANT_BOOL* can) override {
        return *can = canCreate ? VARIANT_TRUE : VARIANT_FALSE, S_OK;
    }
    // The reference that the new object starts with passes to the caller.
    HRESULT CreateObject(IUnknown** object) override {
        *object = static_cast<ISurveyObject*>(new SurveyObject);
        return S_OK;
    }
    HRESULT get_CanCreateFeatures(VARIANT_BOOL* can) override { return *can = VARIANT_TRUE, S_OK; }
    // Logged in the same list as activate and deactivate, so tests can check the order of the
    // calls as well.
    HRESULT put_SketchCommandState(VARIANT_BOOL s) override {
        return calls.push_back(s ? "sketch on" : "sketch off"), S_OK;
    }
    HRESULT get_HostedObject(IUnknown** o) override {
        *o = nullptr;
        return S_OK;
    }
    HRESULT get_Window(HWND* w) override { return *w = window, S_OK; }
    HRESULT GetPreferredSize(int* w, int* h) override {
        *w = 240;
        *h = 150;
        return S_OK;
    }
    // Accepts Q and refuses other keys, which gives the tests both answers to compare.
    HRESULT OfferKey(LONG key, LONG, VARIANT_BOOL* handled) override {
        *handled = key == 'Q' ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_HasSelection(VARIANT_BOOL* has) override { return *has = VARIANT_TRUE, S_OK; }
    HRESULT get_Selection(IUnknown** s) override {
        *s = nullptr;
        return S_OK;
    }
    HRESULT HandleKey(LONG, LONG) override { return S_OK; }
    HRESULT get_SketchComplete(VARIANT_BOOL* c) override { return *c = VARIANT_TRUE, S_OK; }
    HRESULT get_AcceleratorCount(int* n) override { return *n = static_cast<int>(keys.size()), S_OK; }
    // The index is not checked and has to be below the count. Both methods read keys as it is at
    // the moment, so a test can replace the set between two registrations.
    HRESULT GetAccelerator(int i, int* key, int* modifiers) override {
        *key = keys[static_cast<std::size_t>(i)].first;
        *modifiers = keys[static_cast<std::size_t>(i)].second;
        return S_OK;
    }
    // Both state interfaces answer through the same two slots.
    HRESULT get_ReportedState(int* s) override { return *s = reported, S_OK; }
    HRESULT get_State(int* s) override { return *s = dataState, S_OK; }
};

class ViewHost : public surveyui::UiTest {
protected:
    // The history gets its application and document before Init, so the way to the host's key list
    // is complete when the site first sees the history. The site is left inactive; tests activate
    // it themselves.
    void SetUp() override {
        UiTest::SetUp();
        BramwickServer();
        com::RegisterComClasses();
        history.Attach(new History);
        history->app.Attach(new Application);
        history->app->document.Attach(new Document);
        tool.Attach(new Tool);
        site.Attach(new CObjectViewHost);
        site->Init(static_cast<ISurveyObjectTool*>(tool.GetInterfacePtr()), history, nullptr);
    }
    // The pane goes first, because its callbacks use the site and may still return a view to it.
    // Then the site is detached and released, and the pane's parent window is destroyed last.
    void TearDown() override {
        pane.reset();
        if (site) site->Detach();
        site = nullptr;
        if (explorer) DestroyWindow(explorer);
        UiTest::TearDown();
    }
    // Refers to the document's own list, so each check sees the keys as they are at that moment.
    const Keys& HostKeys() { return history->app->document->keys; }
    ObjectViewHostWnd& MakePane(int w = 360, int h = 260) {
        explorer = Plain(u"", WS_POPUP | WS_VISIBLE, 0, 0, w, h);
        ViewHostOwner owner;
        owner.bramwick = history;
        owner.activeSite = [this] { return site.GetInterfacePtr(); };
        // If the site does not take the window back, nobody else would own it, so it is destroyed
        // here.
        owner.takeBack = [this](HWND v) {
            if (!site->TakeBackViewWindow(v)) DestroyWindow(v);
        };
        pane = std::make_unique<ObjectViewHostWnd>(std::move(owner));
        HWND p = pane->CreatePane(explorer);
        EXPECT_NE(p, nullptr);
        MoveWindow(p, 0, 0, w, h, TRUE);
        ShowWindow(p, SW_SHOW);
        return *pane;
    }
    _com_ptr_t<History> history;
    _com_ptr_t<Tool> tool;
    _com_ptr_t<CObjectViewHost> site;
    std::unique_ptr<ObjectViewHostWnd> pane;
    HWND explorer = nullptr;
};

TEST_F(ViewHost, ToolKeysComeBackAfterADeactivation) {
    EXPECT_EQ(site->EnableAccelerators(), E_UNEXPECTED);  // not active yet
    site->SetActive(TRUE);
    // Activation calls the tool first and then turns its sketch command on. It registers no keys
    // for this tool, as the next check shows; that takes EnableAccelerators.
    EXPECT_EQ(tool->calls, (std::vector<std::string>{"activate", "sketch on"}));
    EXPECT_TRUE(HostKeys().empty());
    EXPECT_EQ(site->EnableAccelerators(), S_OK);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(HostKeys(), (Keys{{'K', 2}, {'M', 5}}));

    site->SetActive(FALSE);
    // Deactivation empties the host's list and also clears the registered mark. If the mark
    // stayed, the next EnableAccelerators could take the keys for registered.
    EXPECT_TRUE(HostKeys().empty());
    EXPECT_FALSE(site->AcceleratorsRegistered());
    site->SetActive(TRUE);
    EXPECT_EQ(site->EnableAccelerators(), S_OK);
    EXPECT_EQ(HostKeys(), (Keys{{'K', 2}, {'M', 5}}));

    // A changed set is registered again while registered.
    tool->keys = {{'J', 0}};
    EXPECT_EQ(site->AcceleratorsChanged(), S_OK);
    // The comparison covers the whole list: J has to be there, and K and M have to be gone.
    EXPECT_EQ(HostKeys(), (Keys{{'J', 0}}));
    EXPECT_EQ(site->DisableAccelerators(), S_OK);
    EXPECT_TRUE(HostKeys().empty());
    site->ResetSketchState();  // not registered: nothing
    // The last entry is still the one from the second activation, so the reset did not reach the
    // tool.
    EXPECT_EQ(tool->calls.back(), "sketch on");
}

// A tool that enables its keys while it is being activated has them in
// the host, at every activation.
TEST_F(ViewHost, KeysEnabledWhileActivatingReachTheHost) {
    // This tool gets a site of its own. The fixture's site stays inactive, so the keys in the host
    // come from this one.
    _com_ptr_t<fakes::FakeTool> keyed;
    keyed.Attach(new fakes::FakeTool("keyed"));
    // The same key with two modifier values makes two entries, and both have to arrive.
    keyed->keys = {{'P', 2}, {'P', 3}};
    _com_ptr_t<CObjectViewHost> s;
    s.Attach(new CObjectViewHost);
    // The tool needs its site before the activation, since it enables its keys through it while it
    // is being activated.
    ASSERT_EQ(keyed->SetSite(s, history), S_OK);
    s->Init(static_cast<ISurveyObjectTool*>(keyed.GetInterfacePtr()), history, nullptr);
    // The second round fails if anything left from the first deactivation keeps the keys from
    // being registered again.
    for (int round = 0; round < 2; ++round) {
        s->SetActive(TRUE);
        EXPECT_EQ(HostKeys(), (Keys{{'P', 2}, {'P', 3}})) << round;
        s->SetActive(FALSE);
        EXPECT_TRUE(HostKeys().empty()) << round;
    }
    s->Detach();
    // Clears the tool's pointer to the site, which goes away at the end of the test.
    keyed->site = nullptr;
}

TEST_F(ViewHost, AltKeysStepTheCurrentItemWithinItsObjects) {
    struct Case {
        LONG index, count;
        UINT key;
        LONG modifiers;
        std::vector<LONG> moves;
    };
    // With 5 objects the valid positions are 0 to 4. Next moves from 2 to 3 but not on from 4, and
    // Prior moves from 3 to 2 but not back from 0. Home goes to 0 and End to 4. An empty item
    // would make End 0 - 1 = -1, so no move is expected. The last two rows have the wrong modifier
    // and a key without a meaning here.
    const Case cases[] = {
        {2, 5, VK_NEXT, kModAlt, {3}},  {4, 5, VK_NEXT, kModAlt, {}},  {0, 5, VK_PRIOR, kModAlt, {}},
        {3, 5, VK_PRIOR, kModAlt, {2}}, {3, 5, VK_HOME, kModAlt, {0}}, {1, 5, VK_END, kModAlt, {4}},
        {-1, 0, VK_END, kModAlt, {}},   {2, 5, VK_NEXT, kModCtrl, {}}, {2, 5, 'A', kModAlt, {}},
    };
    for (const Case& c : cases) {
        history->index = c.index;
        history->count = c.count;
        // Cleared for each case, because the history keeps adding to the list.
        history->moves.clear();
        site->HandleKey(static_cast<LONG>(c.key), c.modifiers);
        EXPECT_EQ(history->moves, c.moves) << c.key << " at " << c.index;
    }
}

TEST_F(ViewHost, NewObjectOnlyWhenTheEditStateAllowsIt) {
    site->SetActive(TRUE);
    // Both states refuse with S_FALSE, which is a success code, so a caller has to compare the
    // result and not just test for failure.
    for (LONG state : {0, 3}) {
        history->editState = state;
        EXPECT_EQ(site->NewObject(), S_FALSE);
    }
    history->editState = 1;
    tool->canCreate = false;
    // The edit state would allow it now, but the tool itself says no. Both have to agree, and up
    // to here nothing may have been added.
    EXPECT_EQ(site->NewObject(), S_FALSE);
    EXPECT_TRUE(history->added.empty());
    tool->canCreate = true;
    EXPECT_EQ(site->NewObject(), S_OK);
    // "New", a single-object definition (kind 0), view kind 2.
    EXPECT_EQ(history->added, (std::vector<std::pair<std::u16string, LONG>>{{u"New", 20}}));
    site->SetActive(FALSE);
    // Without activation the result is an error and no longer S_FALSE, although the edit state and
    // the tool would both allow a new object.
    EXPECT_EQ(site->NewObject(), E_UNEXPECTED);
}

TEST_F(ViewHost, ViewShownInThePaneAndParkedInTheHolderBetweenDisplays) {
    // A child window cannot be created without a parent, so this one serves until the pane takes
    // the view over.
    HWND maker = Plain(u"", WS_POPUP, 0, 0, 10, 10);
    tool->window = Plain(u"view", WS_CHILD | WS_BORDER, 0, 0, 50, 50, maker);
    ASSERT_NE(tool->window, nullptr);
    // The window is already set at this point, so the tool offers its view interface from the
    // activation on.
    site->SetActive(TRUE);
    history->index = 2;
    history->count = 12;
    ObjectViewHostWnd& p = MakePane();
    p.Show(7, nullptr);
    session->RunUntilIdle();
    EXPECT_EQ(p.GetItemId(), 7);
    ASSERT_EQ(p.HostedView(), tool->window);
    // The window itself moves into the pane; no copy or second view is made.
    EXPECT_EQ(GetParent(tool->window), p.Window());
    // The view was created with a border, and the pane takes the style away while it hosts the
    // window.
    EXPECT_EQ(GetWindowLongW(tool->window, GWL_STYLE) & WS_BORDER, 0);
    EXPECT_FALSE(IsWindowVisible(p.NoViewControl()));
    char16_t text[64] = {};
    GetWindowTextW(GetDlgItem(p.Navigator().m_hWnd, ObjectNavigatorBar::kPositionText), text, 64);
    // The text counts from 1, so index 2 reads as 3. The space at the end belongs to it.
    EXPECT_EQ(std::u16string(text), u"Object 3 of 12 ");
    // The states read from the tool at refresh.
    EXPECT_EQ(p.StateBar().GetImageIndex(ObjectStateBar::kObjectState),
              p.StateBar().GetImageIndex(ObjectStateBar::kObjectState, 3));

    // The view fills the client above the band.
    RECT client{}, view{};
    GetClientRect(p.Window(), &client);
    GetWindowRect(tool->window, &view);
    RECT nav{};
    GetWindowRect(p.Navigator().m_hWnd, &nav);
    // The height of the navigator is measured and not written as a number. The two further
    // subtractions are gaps of 2 each.
    EXPECT_EQ(view.bottom - view.top, client.bottom - (nav.bottom - nav.top) - 2 - 2);

    // A report while shown reaches the state bar.
    tool->reported = 5;
    EXPECT_EQ(site->DataStateChanged(), S_OK);
    EXPECT_EQ(p.StateBar().GetImageIndex(ObjectStateBar::kObjectState),
              p.StateBar().GetImageIndex(ObjectStateBar::kObjectState, 5));

    // Navigation requests: go-to beyond the count goes to the last object.
    SendMessageW(p.Window(), kNavigatorRequest, kGoTo, 40);
    // 12 objects have the positions 0 to 11, so a request for 40 is cut to 11.
    EXPECT_EQ(history->moves.back(), 11);
    history->moves.clear();
    // The history has moved to 11 but tells nobody, so the pane has to read the position again
    // before it can know that it is on the last object.
    p.Refresh();
    SendMessageW(p.Window(), kNavigatorRequest, kGoNext, 0);  // on the last: nothing
    EXPECT_TRUE(history->moves.empty());
    SendMessageW(p.Window(), kNavigatorRequest, kGoTo, -3);
    // The lower end is cut in the same way: -3 becomes 0.
    EXPECT_EQ(history->moves.back(), 0);

    // Keys offered to the view.
    MSG key{};
    key.message = WM_KEYDOWN;
    key.wParam = 'Q';
    // The address of the message travels in wParam. A local variable will do, because SendMessageW
    // returns after the message has been handled. The result 1 means that the tool took the key.
    EXPECT_EQ(SendMessageW(p.Window(), kOfferKey, reinterpret_cast<WPARAM>(&key), 0), 1);
    key.wParam = 'W';
    EXPECT_EQ(SendMessageW(p.Window(), kOfferKey, reinterpret_cast<WPARAM>(&key), 0), 0);

    HBITMAP bitmap = ui::Render(p.Window());
    surveyui::ExpectPng(bitmap, "explorer-object-view");
    DeleteObject(bitmap);

    // Destroying the pane parks the view; reports then go to the holder and are lost.
    p.DestroyPane();
    // The window has to outlive the pane, since the tool still refers to it and a later display
    // uses it again.
    EXPECT_EQ(GetParent(tool->window), site->Holder());
    EXPECT_TRUE(IsWindow(tool->window));
    EXPECT_EQ(site->DataStateChanged(), S_OK);
    // The view is no longer a child of this window, so destroying it does not take the view along.
    DestroyWindow(maker);
}

TEST_F(ViewHost, NoViewPictureAndTheBandOfTheStateBarAlone) {
    site->SetActive(TRUE);
    // No current item, and the tool has no window either, so neither the navigator nor a view can
    // be shown.
    history->item = -1;
    ObjectViewHostWnd& p = MakePane(300, 280);
    p.Show(3, nullptr);
    session->RunUntilIdle();
    EXPECT_EQ(p.HostedView(), nullptr);
    EXPECT_TRUE(IsWindowVisible(p.NoViewControl()));
    EXPECT_FALSE(IsWindowVisible(p.Navigator().m_hWnd));
    RECT r{};
    GetWindowRect(p.NoViewControl(), &r);
    // The picture gets the height of the pane less the band of 16: 280 - 16 = 264.
    EXPECT_EQ(r.bottom - r.top, 280 - 16);
    int w = 0, h = 0;
    EXPECT_EQ(p.GetPreferredSize(&w, &h), S_OK);
    EXPECT_EQ(w, 200);
    // Without a view the size does not come from the tool, which would say 240 by 150. The pane
    // asks for 200 by 300 + 16 - 2 = 314.
    EXPECT_EQ(h, 300 + 16 - 2);

    // The same index again does nothing; Show always refreshes.
    history->item = 0;
    // The item has changed from -1 to 0, but the object index is still the -1 that Show saw, so
    // the navigator stays hidden.
    p.Refresh();
    EXPECT_FALSE(IsWindowVisible(p.Navigator().m_hWnd));
    history->index = 0;
    history->count = 1;
    p.Show(3, nullptr);
    EXPECT_TRUE(IsWindowVisible(p.Navigator().m_hWnd));

    HBITMAP bitmap = ui::Render(p.Window());
    surveyui::ExpectPng(bitmap, "explorer-no-object-view");
    DeleteObject(bitmap);
}

}  // namespace
