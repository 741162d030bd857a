// The explorer in a scripted session: keys through the thread's hook, the
// host's accelerators stepping the history, the highlight following.
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "platform/com/classes.h"
#include "platform/host/HostAccelerators.h"
#include "platform/host/HostCommandBars.h"
#include "platform/ui/input.h"
#include "survey/common/Module.h"
#include "survey/editor/MapHighlight.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "survey/explorer/SurveyExplorerWnd.h"
#include "tests/survey/support/ExplorerFakes.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using Action = std::function<void()>;
using Keys = std::map<std::pair<LONG, bool>, Action>;  // (key, ctrl) -> command

// The last link from key to command: Execute runs the action that was bound to the key. The other
// members are not needed on this path.
class CommandItem final : public com::Object<IHostCommandItem> {
public:
    explicit CommandItem(Action a) : a_(std::move(a)) {}
    HRESULT get_Command(IHostCommand**) NOT_USED() HRESULT get_Group(VARIANT_BOOL*) NOT_USED()
    HRESULT get_Caption(BSTR*) NOT_USED() HRESULT get_Style(LONG*) NOT_USED() HRESULT get_Tooltip(BSTR*) NOT_USED()
    HRESULT get_Flag(LONG*) NOT_USED() HRESULT get_Message(BSTR*) NOT_USED()
    HRESULT Execute() override { return a_(), S_OK; }

private:
    Action a_;
};

// The command identifier: an object carrying its action.
class CommandId final : public com::Object<IUnknown> {
public:
    explicit CommandId(Action a) : action(std::move(a)) {}
    Action action;
};

class Bars final : public com::Object<IHostCommandBars> {
public:
    // Turns the identifier from an accelerator back into its command. The cast holds only because
    // Accelerator puts nothing but a CommandId into the variant. An identifier of another type
    // finds no item, yet the call succeeds.
    HRESULT Find(VARIANT id, VARIANT_BOOL, VARIANT_BOOL, IHostCommandItem** item) override {
        *item = id.vt == VT_UNKNOWN ? new CommandItem(static_cast<CommandId*>(id.punkVal)->action) : nullptr;
        return S_OK;
    }
};

// What the table returns for a bound key. Just its command identifier is asked for.
class Accelerator final : public com::Object<IHostAccelerator> {
public:
    explicit Accelerator(Action a) : a_(std::move(a)) {}
    HRESULT get_IsShift(VARIANT_BOOL*) NOT_USED() HRESULT get_IsAlt(VARIANT_BOOL*) NOT_USED()
    HRESULT get_IsCtrl(VARIANT_BOOL*) NOT_USED() HRESULT get_Key(LONG*) NOT_USED() HRESULT Delete() NOT_USED()
    HRESULT get_CommandID(VARIANT* id) override {
        id->vt = VT_UNKNOWN;
        // The new object's first reference passes to the variant, so whoever receives it must
        // clear it.
        id->punkVal = new CommandId(a_);
        return S_OK;
    }

private:
    Action a_;
};

// Looks a key up by its code and the Ctrl state; Shift and Alt are ignored. An unbound key gives a
// null accelerator and still S_OK, so callers have to check the pointer.
class Table final : public com::Object<IHostAcceleratorTable> {
public:
    explicit Table(const Keys& k) : keys_(k) {}
    HRESULT Add(VARIANT, LONG, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL*) NOT_USED()
    HRESULT FindByKey(LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL, VARIANT_BOOL, IHostAccelerator** out) override {
        // Comparing with VARIANT_FALSE turns the flag into a plain bool, as the map's keys need:
        // Ctrl+Page Down is looked up as {VK_NEXT, true}.
        const auto found = keys_.find({key, ctrl != VARIANT_FALSE});
        *out = found == keys_.end() ? nullptr : new Accelerator(found->second);
        return S_OK;
    }

private:
    // A reference and not a copy, so commands bound after the host objects are made are still
    // found. The map has to outlive them.
    const Keys& keys_;
};

// Gives access to both halves of a key command: the table that finds the accelerator and the bars
// that find the item to execute. Each call makes a new object over the same key map.
class Document final : public com::Object<IHostDocumentCommands> {
public:
    explicit Document(const Keys& k) : keys_(k) {}
    HRESULT get_CommandBars(IUnknown** b) override { return *b = static_cast<IHostCommandBars*>(new Bars()), S_OK; }
    HRESULT get_AcceleratorTable(IHostAcceleratorTable** t) override { return *t = new Table(keys_), S_OK; }

private:
    const Keys& keys_;
};

// The entry point of the fake host: from here a key goes to the document, its accelerator table,
// the command identifier, the command bars and at last the bound action.
class Application final : public com::Object<IApplication> {
public:
    Application(const Keys& k, HWND main) : keys_(k), main_(main) {}
    HRESULT get_Document(IHostDocument** d) override { return *d = new Document(keys_), S_OK; }
    HRESULT get_hWnd(LONG* h) override { return *h = static_cast<LONG>(reinterpret_cast<INT_PTR>(main_)), S_OK; }
    HRESULT FindExtension(IUID*, IUnknown**) NOT_USED()

private:
    const Keys& keys_;
    HWND main_;
};

// The object view of a single object: a child with two tab stops.
class ObjectPane final : public survey::ExplorerPane {
public:
    explicit ObjectPane(ui::test::Session& s) : session_(s) {}
    HWND CreatePane(HWND explorer) override {
        window_ = CreateWindowExW(0, surveyui::kPlainClass, u"object view", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                  explorer, reinterpret_cast<HMENU>(static_cast<INT_PTR>(11085)), nullptr, nullptr);
        return window_;
    }
    void DestroyPane() override { DestroyWindow(window_); }
    HWND Window() const override { return window_; }
    // Writes the item to the session's output, so the golden file records each change of view
    // along with the keys.
    void Show(LONG id, IStream*) override {
        id_ = id;
        session_.Note("object view shows item " + std::to_string(id));
    }
    void SaveState(IStream*) override {}
    LONG GetItemId() const override { return id_; }
    // The pane never has a selection, which it answers as success and not as a failure.
    HRESULT HasSelection(VARIANT_BOOL* h) override { return *h = VARIANT_FALSE, S_OK; }
    HRESULT GetSelection(IUnknown** s) override { return *s = nullptr, S_OK; }
    void Refresh() override {}

private:
    ui::test::Session& session_;
    HWND window_ = nullptr;
    LONG id_ = 0;
};

class ExplorerScenario : public surveyui::UiTest {};

// Plays a key script against a real explorer and compares everything the session noted with a
// golden file. Keys bound below step through three items; each step moves the object, the
// highlight and the view together and notes the result.
TEST_F(ExplorerScenario, KeysStepTheHistoryAndTheHighlightFollows) {
    // Set before the explorer is created and cleared once it is gone.
    survey::ModelessDialogHook::SetModuleInstance(survey::ModuleInstance());
    HWND mainWindow = Plain(u"Map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700);
    auto* bramwick = new surveyui::FakeBramwick();
    bramwick->items = {{11, 2, u"Parcel 4"}, {12, 2, u"Parcel 7"}, {13, 2, u"Road 2"}};
    bramwick->index = 0;
    _com_ptr_t<survey::fakes::FakeClass> parcels;
    parcels.Attach(new survey::fakes::FakeClass(survey::fakes::Table{}));
    // Runs parallel to the items: index 0 is "Parcel 4" with object 4, index 2 is "Road 2" with
    // object 2.
    const LONG ids[] = {4, 7, 2};
    // Brings the fake's object and text in line with its index. It has to run after every change
    // of the index, or the highlight would be built from the object before.
    const auto current = [&] {
        bramwick->object.Attach(new survey::fakes::FakeObject(parcels, ids[bramwick->index]));
        bramwick->text = bramwick->items[static_cast<std::size_t>(bramwick->index)].name;
    };
    current();

    Keys keys;
    // Declared ahead of the lambdas that capture them by reference, and filled in further down. No
    // step may run before both exist.
    std::unique_ptr<survey::SurveyExplorerWnd> explorer;
    std::unique_ptr<survey::MapHighlight> highlight;
    _com_ptr_t<Application> app;
    app.Attach(new Application(keys, mainWindow));
    // Moves the history by one place and lets everything follow: first the object, then the
    // highlight built from it, then view, caption and focus. From index 0 a step back gives -1,
    // and from index 2 a step on gives 3; both return without a change or a note.
    const auto step = [&](LONG by) {
        const LONG to = bramwick->index + by;
        if (to < 0 || to >= static_cast<LONG>(bramwick->items.size())) return;
        bramwick->index = to;
        current();
        highlight->BuildSet();
        explorer->ShowCurrentView();
        explorer->UpdateCaption();
        // Keeps the keyboard in the view just shown, so the script's next key arrives there.
        explorer->FocusActivePane();
        std::string set;
        for (const auto& [cls, entry] : highlight->Objects())
            for (LONG id : static_cast<survey::fakes::FakeIDSet*>(entry.ids.GetInterfacePtr())->ids)
                set += " " + std::to_string(id);
        session->Note("highlighted:" + set);
    };
    keys[{VK_NEXT, true}] = [&] { step(1); };
    keys[{VK_PRIOR, true}] = [&] { step(-1); };
    // A command that has nothing to do with the history, to show that keys of the host work from
    // the explorer as well.
    keys[{VK_F5, false}] = [&] { session->Note("host command F5"); };

    survey::ExplorerOwner owner;
    owner.bramwick = bramwick;
    owner.application = [&]() -> IApplication* { return app; };
    // Every kind of item gets the same simple pane, so the argument is not looked at.
    owner.makePane = [&](LONG) -> std::unique_ptr<survey::ExplorerPane> { return std::make_unique<ObjectPane>(*session); };
    explorer = std::make_unique<survey::SurveyExplorerWnd>(std::move(owner));
    survey::MapHighlight::Context c;
    // Read anew at each call, so BuildSet sees the object that the latest step put in place.
    c.current = [&] { return survey::MapHighlight::Entry{2, bramwick->object}; };
    c.explorer = [&]() -> survey::SurveyExplorerWnd* { return explorer.get(); };
    highlight = std::make_unique<survey::MapHighlight>(std::move(c));
    highlight->BuildSet();
    // Noted by hand, as the first set is built without a step. The check that follows confirms
    // that it holds a single class.
    session->Note("highlighted: 4");
    ASSERT_EQ(highlight->Objects().size(), 1u);
    // The toolbar's class name is made at run time: left out of the dump.
    ASSERT_EQ(explorer->SetToolbarVisible(FALSE), S_OK);
    ASSERT_EQ(explorer->Create(mainWindow), 1);
    session->RunUntilIdle();
    // Puts the focus inside the explorer, where the script's keys are to start. All three items
    // and the highlight's entry carry the same 2 that picks the pane here.
    SetFocus(explorer->Pane(2)->Window());

    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/survey/ui/explorer-keys";
    std::ifstream in(base + ".uis", std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> errors;
    // If the script fails, the first error is shown with the failure.
    EXPECT_TRUE(session->RunScript(script, errors)) << (errors.empty() ? "" : errors.front());
    session->RunUntilIdle();
    // Taken before the teardown, so that nothing noted while the windows go gets into the
    // comparison.
    const std::string out = session->Output();
    // The explorer goes before the fake it was given as a plain pointer, and the main window that
    // owns it goes after both.
    explorer.reset();
    highlight.reset();
    bramwick->Release();
    DestroyWindow(mainWindow);
    survey::ModelessDialogHook::ClearModuleInstance();
    // Compared last, when the windows and the module instance are already cleared away, so a
    // difference leaves nothing behind.
    surveyui::ExpectGolden(base + ".golden", out);
}

}  // namespace
