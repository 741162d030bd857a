/*
 * Drives the list's column menu against a faked host command bar and a scripted popup, checking
 * which entries can be chosen, where the popup opens and how the choice reaches the owner. The
 * fakes form a chain: a document hands out the bar collection, the collection finds the bar by its
 * UID, and the bar builds a new item on each fetch, which builds its command on request. Show is
 * given the bar directly, while the update and find functions start from the document. Owner and
 * menu point at each other, because the owner asks the menu for the chosen item during the
 * callback.
 */
#include "survey/explorer/bars/ListColumnMenu.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/HostCommand.h"
#include "survey/commands/CommandBars.h"
#include "survey/common/ComUtilities.h"
#include "tests/survey/support/ExplorerFakes.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::ListColumnMenu;

class Command final : public com::Object<IHostCommand> {
public:
    explicit Command(bool enabled) : enabled_(enabled) {}
    HRESULT IsEnabled(VARIANT_BOOL* v) override { return *v = enabled_ ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
    HRESULT IsChecked(VARIANT_BOOL*) NOT_USED() HRESULT GetName(BSTR*) NOT_USED() HRESULT GetCaption(BSTR*) NOT_USED()
    HRESULT GetTooltip(BSTR*) NOT_USED() HRESULT GetMessageText(BSTR*) NOT_USED() HRESULT GetHelpFile(BSTR*) NOT_USED()
    HRESULT GetHelpContext(LONG*) NOT_USED() HRESULT GetBitmap(DWORD*) NOT_USED() HRESULT GetCategory(BSTR*) NOT_USED()
    HRESULT Attach(IUnknown*) NOT_USED() HRESULT Execute() NOT_USED()

private:
    bool enabled_;
};

struct Entry {
    std::u16string caption;
    bool group;
    int command;  // 0 none, 1 enabled, 2 disabled
    bool failsCaption = false;
};

// Holds a copy of the entry made when the bar is read, so a test has to change an entry before it
// calls Show.
class Item final : public com::Object<IHostCommandItem> {
public:
    explicit Item(Entry e) : e_(std::move(e)) {}
    // A command value of 0 gives S_OK with a null pointer, so a missing command is told apart from
    // a failed call. Otherwise the caller receives the new object's first reference.
    HRESULT get_Command(IHostCommand** c) override {
        *c = e_.command ? new Command(e_.command == 1) : nullptr;
        return S_OK;
    }
    HRESULT get_Group(VARIANT_BOOL* g) override { return *g = e_.group ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
    HRESULT get_Caption(BSTR* c) override {
        *c = nullptr;
        // The out pointer is already null here, so a caller that frees it after a failure frees
        // nothing.
        if (e_.failsCaption) return E_FAIL;
        return *c = survey::NewBstr(e_.caption), S_OK;
    }
    HRESULT get_Style(LONG*) NOT_USED() HRESULT get_Tooltip(BSTR*) NOT_USED() HRESULT get_Flag(LONG*) NOT_USED()
    HRESULT get_Message(BSTR*) NOT_USED() HRESULT Execute() NOT_USED()
    const std::u16string& Caption() const { return e_.caption; }

private:
    Entry e_;
};

// The menu's bar: entries (a null entry is a missing item), counting fetches.
class Bar final : public com::Object<IHostCommandBar, IHostCommandItem> {
public:
    std::vector<std::unique_ptr<Entry>> entries;
    int fetched = 0;
    HRESULT get_Count(LONG* n) override { return *n = static_cast<LONG>(entries.size()), S_OK; }
    HRESULT get_Item(LONG i, IHostCommandItem** item) override {
        // Counted before the lookup, so a missing item adds to the total as well.
        ++fetched;
        // The index is 0-based and has to be below get_Count, as operator[] does no range check.
        const auto& e = entries[static_cast<std::size_t>(i)];
        *item = e ? new Item(*e) : nullptr;
        return S_OK;
    }
    // The bar found as a command-bar item.
    HRESULT get_Command(IHostCommand**) NOT_USED() HRESULT get_Group(VARIANT_BOOL*) NOT_USED()
    HRESULT get_Caption(BSTR*) NOT_USED() HRESULT get_Style(LONG*) NOT_USED() HRESULT get_Tooltip(BSTR*) NOT_USED()
    HRESULT get_Flag(LONG*) NOT_USED() HRESULT get_Message(BSTR*) NOT_USED() HRESULT Execute() NOT_USED()
};

class Bars final : public com::Object<IHostCommandBars> {
public:
    explicit Bars(Bar* bar) : bar_(bar) {}
    // Accepts an object as id, not a name or number, and returns the bar through its item
    // interface with a reference added for the caller.
    HRESULT Find(VARIANT id, VARIANT_BOOL, VARIANT_BOOL, IHostCommandItem** item) override {
        *item = nullptr;
        if (id.vt != VT_DISPATCH) return E_INVALIDARG;
        _com_ptr_t<IUID> uid;
        // An object without IUID and one with a different GUID end alike: S_OK with a null item,
        // which means not found.
        if (FAILED(id.pdispVal->QueryInterface(IID_IUID, reinterpret_cast<void**>(&uid))) ||
            survey::GetGuidFromUID(uid) != CLSID_ListViewLColMenu)
            return S_OK;
        *item = static_cast<IHostCommandItem*>(bar_.GetInterfacePtr());
        (*item)->AddRef();
        return S_OK;
    }

private:
    _com_ptr_t<Bar> bar_;
};

class Document final : public com::Object<IHostDocumentCommands> {
public:
    explicit Document(Bar* bar) : bar_(bar) {}
    HRESULT get_CommandBars(IUnknown** b) override { return *b = static_cast<IHostCommandBars*>(new Bars(bar_)), S_OK; }
    HRESULT get_AcceleratorTable(IHostAcceleratorTable**) NOT_USED()

private:
    // Not reference-counted: the fixture's own reference outlives the document, which is local to
    // a test. The Bars object made from it does take a reference.
    Bar* bar_;
};

class Owner final : public survey::ListMenuCallback {
public:
    ListColumnMenu* menu = nullptr;
    std::vector<std::u16string> chosen;
    // Runs inside Show, while the menu still holds its items. With five slots the valid ids are 1
    // to 5, so 0 and 7 test both sides of the range.
    void OnMenuCommand(int id) override {
        IUnknown* item = nullptr;
        EXPECT_TRUE(menu->IsTracking());
        EXPECT_EQ(menu->GetChosenItem(0, &item), 0);
        EXPECT_EQ(menu->GetChosenItem(7, &item), 0);
        ASSERT_EQ(menu->GetChosenItem(id, &item), 1);
        // The casts rely on the menu handing back the very Item that the bar created.
        chosen.push_back(static_cast<Item*>(static_cast<IHostCommandItem*>(item))->Caption());
        // The item arrives with a reference that the caller has to give back.
        item->Release();
    }
};

class ExplorerListMenu : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        com::RegisterComClasses();
        bar.Attach(new Bar());
        const Entry entries[] = {{u"Columns", true, 1}, {u"Sort", false, 2}, {u"Hidden", false, 0},
                                 {u"Export", true, 1}};
        for (const Entry& e : entries) bar->entries.push_back(std::make_unique<Entry>(e));
        // Slots are now 0 Columns, 1 Sort, 2 missing, 3 Hidden, 4 Export. The gap shows that
        // skipped slots still use up an id.
        bar->entries.insert(bar->entries.begin() + 2, nullptr);
        window = Plain(u"list", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
        owner.menu = &menu;
    }
    void TearDown() override {
        DestroyWindow(window);
        UiTest::TearDown();
    }
    _com_ptr_t<Bar> bar;
    HWND window = nullptr;
    // Declared before the menu, which keeps its address, so the owner is built first and destroyed
    // last.
    Owner owner;
    ListColumnMenu menu{&owner};
};

// Entry ids are item indexes plus one; disabled commands are greyed,
// items without an item or a command left out; the choice is handed back
// while the menu is still tracked.
TEST_F(ExplorerListMenu, ChoiceHandedBackWhileTracking) {
    // The popup will answer 5, which is slot 4, Export. Sort has id 2 but is greyed, so the
    // choices are 1 and 5.
    session->Respond(u"", u"5");
    ASSERT_EQ(menu.Show(bar, window, 40, 50), 1);
    EXPECT_FALSE(menu.IsTracking());
    ASSERT_EQ(session->ModalCalls().size(), 1u);
    const ui::ModalCall& call = session->ModalCalls()[0];
    EXPECT_EQ(call.kind, ui::ModalKind::PopupMenu);
    EXPECT_EQ(call.choices, (std::vector<int>{1, 5}));
    EXPECT_EQ(call.point.x, 40);
    EXPECT_EQ(call.point.y, 50);
    EXPECT_EQ(owner.chosen, (std::vector<std::u16string>{u"Export"}));
    IUnknown* item = nullptr;
    // The same id that worked in the callback finds nothing once Show has returned.
    EXPECT_EQ(menu.GetChosenItem(5, &item), 0);
    // Cancelled: nobody is told.
    session->Respond(u"", u"0");
    // Show still returns 1 after a cancel: the result says that the menu was shown, not that
    // something was chosen.
    ASSERT_EQ(menu.Show(bar, window, 0, 0), 1);
    EXPECT_EQ(owner.chosen.size(), 1u);
}

TEST_F(ExplorerListMenu, NothingShownWhenTheBarCannotBeRead) {
    EXPECT_EQ(menu.Show(nullptr, window, 0, 0), 0);
    // Slot 3 is Hidden, which has no command and would be left out anyway. Its unreadable caption
    // still stops the whole menu.
    bar->entries[3]->failsCaption = true;
    EXPECT_EQ(menu.Show(bar, window, 0, 0), 0);
    EXPECT_TRUE(session->ModalCalls().empty());
    EXPECT_FALSE(menu.IsTracking());
}

TEST_F(ExplorerListMenu, UpdateFetchesEveryItemOfTheDocumentsBar) {
    _com_ptr_t<Document> document;
    document.Attach(new Document(bar));
    survey::UpdateListViewLColMenu(nullptr);
    survey::UpdateListViewLColMenu(document);
    // Five slots, each fetched once, the missing one included; the call with a null document added
    // none.
    EXPECT_EQ(bar->fetched, 5);
    EXPECT_EQ(survey::FindListViewLColMenu(document).GetInterfacePtr(), static_cast<IHostCommandBar*>(bar));
}

}  // namespace
