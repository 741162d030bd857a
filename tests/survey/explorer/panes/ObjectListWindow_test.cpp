/*
 * Shows an ObjectListPane in a real window and checks its grid, layout, selection, saved state and
 * context menu. The fixture fills a history with one item of twelve objects, and the pane reads
 * the current item and object index from it through callbacks. A test therefore moves the history
 * and looks at the grid, or clicks the grid and looks at the history; clicks count once the
 * session has run until idle. The menu test puts a forwarding history in between, whose
 * application leads through fakes from the document to the command bars, the menu bar, its entry
 * and the command.
 */
#include <gtest/gtest.h>

#include "platform/host/HostAccelerators.h"
#include "platform/host/HostCommand.h"
#include "platform/host/HostCommandBars.h"
#include "platform/ui/controls/listview.h"
#include "survey/commands/CommandBars.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "survey/explorer/panes/ObjectListPane.h"
#include "tests/survey/support/ExplorerFakes.h"
#include "tests/survey/support/PngGolden.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/UiFixture.h"

using namespace survey;

namespace {

// The host side of the left-column menu: one command item "Export" whose
// command records its runs, and a status bar that records its messages.
class ExportCommand final : public com::Object<IHostCommand> {
public:
    int runs = 0;
    // The comma expression stores the out value first and then yields S_OK as the result; the
    // short methods of these fakes share this form.
    HRESULT IsEnabled(VARIANT_BOOL* v) override { return *v = VARIANT_TRUE, S_OK; }
    HRESULT Execute() override { return ++runs, S_OK; }
    HRESULT IsChecked(VARIANT_BOOL*) NOT_USED() HRESULT GetName(BSTR*) NOT_USED() HRESULT GetCaption(BSTR*) NOT_USED()
    HRESULT GetTooltip(BSTR*) NOT_USED() HRESULT GetMessageText(BSTR*) NOT_USED() HRESULT GetHelpFile(BSTR*) NOT_USED()
    HRESULT GetHelpContext(LONG*) NOT_USED() HRESULT GetBitmap(DWORD*) NOT_USED() HRESULT GetCategory(BSTR*) NOT_USED()
    HRESULT Attach(IUnknown*) NOT_USED()
};

// One object plays two parts: the command item that MenuBars::Find returns, and the bar that lists
// the entries. A caller holding the item reaches the bar through QueryInterface.
class MenuBar final : public com::Object<IHostCommandBar, IHostCommandItem> {
public:
    _com_ptr_t<ExportCommand> command;
    class Entry final : public com::Object<IHostCommandItem> {
    public:
        explicit Entry(ExportCommand* c) : c_(c) {}
        // The pointer goes out with a reference of its own, which the caller releases. Without the
        // AddRef that release would use up the reference the entry itself holds.
        HRESULT get_Command(IHostCommand** c) override {
            *c = static_cast<IHostCommand*>(c_.GetInterfacePtr());
            (*c)->AddRef();
            return S_OK;
        }
        HRESULT get_Group(VARIANT_BOOL* g) override { return *g = VARIANT_FALSE, S_OK; }
        // A new string for each call, because an out BSTR belongs to the caller, who frees it.
        HRESULT get_Caption(BSTR* c) override { return *c = NewBstr(u"Export"), S_OK; }
        HRESULT get_Message(BSTR* m) override { return *m = NewBstr(u"Exports the rows"), S_OK; }
        HRESULT get_Style(LONG*) NOT_USED() HRESULT get_Tooltip(BSTR*) NOT_USED() HRESULT get_Flag(LONG*) NOT_USED()
        HRESULT Execute() NOT_USED()

    private:
        // A counted reference, so an entry that a caller keeps longer than the menu bar still has
        // its command.
        _com_ptr_t<ExportCommand> c_;
    };
    HRESULT get_Count(LONG* n) override { return *n = 1, S_OK; }
    // The index can be ignored because get_Count reports a single entry. The reference that the
    // new Entry starts with passes to the caller.
    HRESULT get_Item(LONG, IHostCommandItem** item) override { return *item = new Entry(command), S_OK; }
    HRESULT get_Command(IHostCommand**) NOT_USED() HRESULT get_Group(VARIANT_BOOL*) NOT_USED()
    HRESULT get_Caption(BSTR*) NOT_USED() HRESULT get_Style(LONG*) NOT_USED() HRESULT get_Tooltip(BSTR*) NOT_USED()
    HRESULT get_Flag(LONG*) NOT_USED() HRESULT get_Message(BSTR*) NOT_USED() HRESULT Execute() NOT_USED()
};

class MenuBars final : public com::Object<IHostCommandBars> {
public:
    _com_ptr_t<MenuBar> bar;
    // Looks the bar up by the GUID inside a UID object. Another variant type, an object without
    // IUID or a different GUID leaves the item null while the result is still S_OK, so a caller
    // has to test the pointer and not the result.
    HRESULT Find(VARIANT id, VARIANT_BOOL, VARIANT_BOOL, IHostCommandItem** item) override {
        *item = nullptr;
        _com_ptr_t<IUID> uid;
        // The order of the tests matters: pdispVal holds a pointer only if vt says so, and uid is
        // filled only if the query succeeded.
        if (id.vt == VT_DISPATCH && SUCCEEDED(id.pdispVal->QueryInterface(IID_IUID, reinterpret_cast<void**>(&uid))) &&
            GetGuidFromUID(uid) == CLSID_ListViewLColMenu)
            (*item = static_cast<IHostCommandItem*>(bar.GetInterfacePtr()))->AddRef();
        return S_OK;
    }
};

// Application, document and status bar are the same object, so one pointer in the test keeps the
// whole host alive and gives access to the recorded messages.
class MenuHost final : public com::Object<IApplication, IHostDocumentCommands, IHostStatusBar> {
public:
    _com_ptr_t<MenuBars> bars;
    std::vector<std::u16string> messages;
    // Handing out this object under another interface is still a new reference, hence the AddRef
    // here and in get_StatusBar.
    HRESULT get_Document(IHostDocument** d) override {
        *d = static_cast<IHostDocumentCommands*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT get_StatusBar(IHostStatusBar** b) override {
        *b = this;
        AddRef();
        return S_OK;
    }
    // The text is kept as a string of the host's own, since the BSTR stays with the caller and may
    // be freed after the call.
    HRESULT put_Message(LONG, BSTR text) override { return messages.push_back(BstrText(text)), S_OK; }
    HRESULT get_CommandBars(IUnknown** b) override {
        *b = static_cast<IHostCommandBars*>(bars.GetInterfacePtr());
        (*b)->AddRef();
        return S_OK;
    }
    HRESULT get_AcceleratorTable(IHostAcceleratorTable**) NOT_USED()
    HRESULT get_hWnd(LONG* h) override { return *h = 0, S_OK; }
    // An extension that is not there is reported as null with S_OK, not as an error.
    HRESULT FindExtension(IUID*, IUnknown** e) override { return *e = nullptr, S_OK; }
};

// The history above, with the menu host as its application.
class MenuHistory final : public com::Object<IBramwick> {
public:
    explicit MenuHistory(IBramwick* inner, IApplication* app) : inner_(inner), app_(app) {}
    // The one answer that differs from the inner history. The temporary pointer takes a reference,
    // and Detach passes it to the caller instead of releasing it. Apart from Nop, the other
    // methods forward, so both histories share one state.
    HRESULT GetApplication(IUnknown** a) override { return *a = _com_ptr_t<IUnknown>(app_).Detach(), S_OK; }
    HRESULT SetCurrentSurvey(IUnknown* s) override { return inner_->SetCurrentSurvey(s); }
    HRESULT GetCurrentSurvey(IUnknown** s) override { return inner_->GetCurrentSurvey(s); }
    HRESULT Add(BSTR n, IResultSetDef* d, LONG k, LONG* id) override { return inner_->Add(n, d, k, id); }
    HRESULT SetCurrentIndex(LONG i) override { return inner_->SetCurrentIndex(i); }
    HRESULT RemoveAt(LONG i) override { return inner_->RemoveAt(i); }
    HRESULT FindById(LONG id, LONG* i) override { return inner_->FindById(id, i); }
    HRESULT Nop() override { return S_OK; }
    HRESULT GetCurrentIndex(LONG* i) override { return inner_->GetCurrentIndex(i); }
    HRESULT GetObjectCount(LONG* n) override { return inner_->GetObjectCount(n); }
    HRESULT GetItemCount(LONG* n) override { return inner_->GetItemCount(n); }
    HRESULT SetMaxCount(LONG n) override { return inner_->SetMaxCount(n); }
    HRESULT GetMaxCount(LONG* n) override { return inner_->GetMaxCount(n); }
    HRESULT Clear() override { return inner_->Clear(); }
    HRESULT GetItemDefinition(LONG i, IResultSetDef** d) override { return inner_->GetItemDefinition(i, d); }
    HRESULT GetItemId(LONG i, LONG* id) override { return inner_->GetItemId(i, id); }
    HRESULT GetItemName(LONG i, BSTR* n) override { return inner_->GetItemName(i, n); }
    HRESULT GetItemViewKind(LONG i, LONG* k) override { return inner_->GetItemViewKind(i, k); }
    HRESULT GetObjectIndex(LONG* i) override { return inner_->GetObjectIndex(i); }
    HRESULT GetCurrentObject(ISurveyObject** o) override { return inner_->GetCurrentObject(o); }
    HRESULT GetCurrentObjectText(BSTR* t) override { return inner_->GetCurrentObjectText(t); }
    HRESULT SetObjectIndex(LONG i) override { return inner_->SetObjectIndex(i); }
    HRESULT GetToolCount(LONG* n) override { return inner_->GetToolCount(n); }
    HRESULT GetTool(LONG i, IUnknown** t) override { return inner_->GetTool(i, t); }
    HRESULT GetCurrentTool(IUnknown** t) override { return inner_->GetCurrentTool(t); }
    HRESULT GetEditState(LONG* s) override { return inner_->GetEditState(s); }

private:
    _com_ptr_t<IBramwick> inner_;
    _com_ptr_t<IApplication> app_;
};

class ObjectListWindow : public surveyui::UiTest {
protected:
    // The class registrations come before the first object is created. The table gets 40 rows, 101
    // to 140, but the item names just twelve of them, so a grid of 12 rows proves that the pane
    // follows the item and not the table.
    void SetUp() override {
        UiTest::SetUp();
        com::RegisterComClasses();
        BramwickServer();
        fakes::RegisterFilterClasses();
        _com_ptr_t<IUnknown> unk;
        ASSERT_EQ(CreateBramwick(&unk), S_OK);
        bramwick = _com_ptr_t<IBramwick>(unk);
        fakes::Table t;
        for (LONG id = 101; id <= 140; ++id) t.rows.push_back({id, 0});
        cls.Attach(new fakes::FakeClass(t));
        cls->name = u"Parcel";
        std::vector<LONG> ids;
        // Object index i has the ID 101 + i: index 0 is 101, index 7 is 108 and index 11 is 112.
        // The expected values in the tests rest on this.
        for (LONG id = 101; id <= 112; ++id) ids.push_back(id);
        _com_ptr_t<IUnknown> d;
        CreateMultiObjResSetDef(&d);
        _com_ptr_t<IMultiObjResSetDef> def(d);
        BSTR group = NewBstr(u"Parcels");
        def->Add(group, cls, nullptr, fakes::MakeIDSet(ids), VARIANT_FALSE);
        // An in BSTR stays with the caller, so it is freed here once the call is over.
        SysFreeString(group);
        BSTR name = NewBstr(u"Twelve parcels");
        // The history chooses the ID of the new item and writes it to itemId, which the tests then
        // pass to Show.
        ASSERT_EQ(bramwick->Add(name, _com_ptr_t<IResultSetDef>(def), 1, &itemId), S_OK);
        SysFreeString(name);
        parent = Plain(u"", WS_POPUP | WS_VISIBLE, 0, 0, 420, 300);
    }
    // The pane goes first: its callbacks use bramwick, and its window is a child of parent.
    // Releasing either before it would leave the pane with a null history or a destroyed window.
    void TearDown() override {
        pane.reset();
        DestroyWindow(parent);
        bramwick = nullptr;
        UiTest::TearDown();
    }
    // The callbacks read the fixture's bramwick even when another host is given. That fits
    // MenuHistory, which forwards to the same bramwick, so the pane sees one object index by both
    // ways.
    ObjectListPane& MakePane(IBramwick* host = nullptr) {
        ListPaneOwner owner;
        owner.currentItem = [this] { return CurrentExplorerItem(bramwick); };
        owner.objectIndex = [this](LONG* i) { return bramwick->GetObjectIndex(i); };
        // Counted so that a test can tell a user's click from a move that the pane made itself.
        owner.refreshHighlight = [this] { ++highlights; };
        _com_ptr_t<IUnknown> simple;
        CreateSimpleListRow(&simple);
        owner.defaultRenderer = _com_ptr_t<IListRowRenderer>(simple);
        pane = std::make_unique<ObjectListPane>(std::move(owner), host ? host : bramwick.GetInterfacePtr());
        HWND w = pane->CreatePane(parent);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return a reference.
        EXPECT_NE(w, nullptr);
        MoveWindow(w, 0, 0, 420, 300, TRUE);
        ShowWindow(w, SW_SHOW);
        return *pane;
    }

    _com_ptr_t<IBramwick> bramwick;
    _com_ptr_t<fakes::FakeClass> cls;
    LONG itemId = -1;
    HWND parent = nullptr;
    std::unique_ptr<ObjectListPane> pane;
    int highlights = 0;
};

TEST_F(ObjectListWindow, TwelveRowsWithTheirCellsAndTheCurrentObjectSelected) {
    // Set before Show, so the grid has to take up the position while it is being filled. Index 2
    // is the third row.
    ASSERT_EQ(bramwick->SetObjectIndex(2), S_OK);
    ObjectListPane& p = MakePane();
    p.Show(itemId, nullptr);
    session->RunUntilIdle();
    HWND list = p.Grid();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 12);
    // Column 0 holds the name of the group and column 1 the ID of the object. The first and last
    // rows together show that the order and the range are right.
    EXPECT_EQ(surveyui::ListCellText(list, 0, 0), u"Parcels");
    EXPECT_EQ(surveyui::ListCellText(list, 0, 1), u"101");
    EXPECT_EQ(surveyui::ListCellText(list, 11, 1), u"112");
    // A start of -1 searches from before the first row, so row 0 would be found as well.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
    EXPECT_EQ(highlights, 0);  // the list's own move is no user's

    // The layout: the grid above the separator and the hidden state bar's band.
    RECT r{};
    GetWindowRect(list, &r);
    RECT client{};
    GetClientRect(p.Window(), &client);
    // In a client area 300 high the grid would be 300 - 16 - 2 = 282 high.
    EXPECT_EQ(r.bottom - r.top, client.bottom - 16 - 2);

    // A click on a row makes it the current object, once the deferred click arrives.
    RECT row{};
    // The left field is input here: it tells the list view which rectangle is wanted. The call
    // then overwrites it with a coordinate, so it has to be set again before another query.
    row.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&row));
    ASSERT_TRUE(session->ClickAt(list, POINT{row.left + 30, (row.top + row.bottom) / 2}));
    session->RunUntilIdle();
    LONG index = -1;
    bramwick->GetObjectIndex(&index);
    // Nothing in the test has set the index since it was 2, so the 5 can only come from the click.
    EXPECT_EQ(index, 5);
    EXPECT_EQ(highlights, 1);

    // The extension moving on is followed by the list.
    ASSERT_EQ(bramwick->SetObjectIndex(9), S_OK);
    p.Refresh();
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 9);
    // The label counts from 1, so index 9 reads as 10. The text ends in a space, which is part of
    // the comparison.
    char16_t label[64] = {};
    GetWindowTextW(GetDlgItem(p.Window(), ObjectListPane::kPositionLabel), label, 64);
    EXPECT_EQ(std::u16string(label), u"Object 10 of 12 ");

    session->RunUntilIdle();
    HBITMAP bitmap = ui::Render(p.Window());
    surveyui::ExpectPng(bitmap, "explorer-list-12-rows");
    // The rendered bitmap is a GDI handle that the test owns and has to delete.
    DeleteObject(bitmap);
}

TEST_F(ObjectListWindow, StateSavedOnLeavingIsShownAgain) {
    ASSERT_EQ(bramwick->SetObjectIndex(7), S_OK);
    ObjectListPane& p = MakePane();
    p.Show(itemId, nullptr);
    _com_ptr_t<IStream> state;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &state), S_OK);
    p.SaveState(state);
    LARGE_INTEGER zero{};
    // Saving leaves the stream positioned behind the written data. Without going back to the
    // start, Show would find nothing to read.
    state->Seek(zero, STREAM_SEEK_SET, nullptr);
    p.Show(itemId, state);
    EXPECT_EQ(SendMessageW(p.Grid(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 7);
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(p.HasSelection(&has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);
    _com_ptr_t<IUnknown> selection;
    ASSERT_EQ(p.GetSelection(&selection), S_OK);
    // The smart pointer queries for the interface and stays null if the selection does not have
    // it, which the assertion below turns into a failure.
    _com_ptr_t<IMultiObjResSetDef> def(selection);
    ASSERT_TRUE(def);
    LONG groups = 0;
    def->GetCount(&groups);
    EXPECT_EQ(groups, 1);
    _com_ptr_t<ISurveyObject> active;
    ASSERT_EQ(p.GetActiveSurveyObject(&active), S_OK);
    ASSERT_TRUE(active);
    LONG id = 0;
    active->get_ID(&id);
    // Index 7 gives 101 + 7 = 108, so the active object is that of the focused row.
    EXPECT_EQ(id, 108);
}

TEST_F(ObjectListWindow, RightClickShowsTheLeftColumnMenuAndRunsTheChoice) {
    _com_ptr_t<MenuHost> host;
    // Built from the outside in, because each step goes through the object made before it. Attach
    // takes over the reference that a new object starts with; a plain assignment would add a
    // second one and leak the object.
    host.Attach(new MenuHost);
    host->bars.Attach(new MenuBars);
    host->bars->bar.Attach(new MenuBar);
    host->bars->bar->command.Attach(new ExportCommand);
    _com_ptr_t<MenuHistory> history;
    history.Attach(new MenuHistory(bramwick, static_cast<IApplication*>(host.GetInterfacePtr())));
    ObjectListPane& p = MakePane(history);
    p.Show(itemId, nullptr);
    session->RunUntilIdle();
    // The choice is prepared before the click, since the menu is modal and has to be answered
    // while it is open.
    session->Respond(u"", u"1");
    ASSERT_TRUE(session->ClickAt(p.Grid(), POINT{40, 60}, true));
    session->RunUntilIdle();
    ASSERT_EQ(session->ModalCalls().size(), 1u);
    EXPECT_EQ(session->ModalCalls()[0].kind, ui::ModalKind::PopupMenu);
    // One run shows that the choice went through the bar's entry to the command, and that it was
    // carried out once.
    EXPECT_EQ(host->bars->bar->command->runs, 1);
    // The menu's end clears the status text; selections after it reach nothing.
    EXPECT_EQ(host->messages, (std::vector<std::u16string>{u""}));
    SendMessageW(p.Window(), WM_MENUSELECT, 1, 0);
    EXPECT_EQ(host->messages.size(), 1u);
}

}  // namespace
