#include "survey/explorer/SurveyExplorerWnd.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/HostAccelerators.h"
#include "platform/host/HostCommandBars.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/metrics.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "survey/editor/ResultSets.h"
#include "survey/explorer/bars/BarSupport.h"
#include "tests/survey/support/ExplorerFakes.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::ExplorerPane;
using survey::SurveyExplorerWnd;
using Log = std::vector<std::string>;

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::u16string TitleOf(HWND w) {
    char16_t b[256] = {};
    const int n = GetWindowTextW(w, b, 256);
    return std::u16string(b, static_cast<std::size_t>(n > 0 ? n : 0));
}

SIZE SizeOf(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

RECT WorkArea() {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

using surveyui::FakeBramwick;
using surveyui::Item;

// A pane's window: records the keys and focus moves it is sent.
class PaneWindow : public CWindowImpl<PaneWindow> {
public:
    DECLARE_WND_CLASS_EX(nullptr, 0, COLOR_WINDOW)
    Log* log = nullptr;
    bool takesKeys = false;
    BEGIN_MSG_MAP(PaneWindow)
        MESSAGE_HANDLER(WM_NEXTDLGCTL, OnNext)
        MESSAGE_HANDLER(survey::kOfferKey, OnOffer)
    END_MSG_MAP()
    LRESULT OnNext(UINT, WPARAM, LPARAM, BOOL&) {
        log->push_back("next control");
        return 0;
    }
    LRESULT OnOffer(UINT, WPARAM, LPARAM, BOOL&) { return takesKeys ? 1 : 0; }
};

// A pane that writes "<id>#<n>" as its state, n counting its saves.
class FakePane final : public ExplorerPane {
public:
    FakePane(LONG kind, Log& log, int& saves) : kind_(kind), log_(log), saves_(saves) { window_.log = &log; }
    HWND CreatePane(HWND explorer) override {
        log_.push_back("create " + std::to_string(kind_));
        RECT r{0, 0, 10, 10};
        return window_.Create(explorer, r, nullptr, WS_CHILD | WS_TABSTOP);
    }
    void DestroyPane() override {
        log_.push_back("destroy " + std::to_string(kind_));
        if (window_.IsWindow()) window_.DestroyWindow();
    }
    HWND Window() const override { return window_.m_hWnd; }
    void Show(LONG id, IStream* state) override {
        id_ = id;
        std::string bytes = "-";
        if (state) com::ReadWholeStream(state, bytes, 100);
        log_.push_back("show " + std::to_string(id) + " " + bytes);
    }
    void SaveState(IStream* stream) override {
        const std::string s = std::to_string(id_) + "#" + std::to_string(++saves_);
        com::WriteWholeStream(stream, s.data(), s.size());
        log_.push_back("save " + s);
    }
    LONG GetItemId() const override { return id_; }
    HRESULT HasSelection(VARIANT_BOOL* has) override { return *has = VARIANT_TRUE, S_OK; }
    HRESULT GetSelection(IUnknown** s) override { return *s = nullptr, S_FALSE; }
    void Refresh() override { log_.push_back("refresh " + std::to_string(kind_)); }
    void Focus() override { log_.push_back("focus " + std::to_string(kind_)); }
    SIZE PreferredSize() override { return SIZE{320, 240}; }
    PaneWindow window_;

private:
    LONG kind_, id_ = 0;
    Log& log_;
    int& saves_;
};

class Explorer : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        bramwick = new FakeBramwick();
        mainWindow = Plain(u"map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600);
        survey::ExplorerOwner owner;
        owner.bramwick = bramwick;
        owner.close = [this] { explorer->DestroyWindow(); };
        owner.stateChanged = [this] { log.push_back("state changed"); };
        owner.makePane = [this](LONG kind) -> std::unique_ptr<ExplorerPane> {
            auto p = std::make_unique<FakePane>(kind, log, saves);
            last = p.get();
            return p;
        };
        owner.application = [this]() -> IApplication* { return application; };
        explorer = std::make_unique<SurveyExplorerWnd>(std::move(owner));
    }
    void TearDown() override {
        explorer.reset();
        DestroyWindow(mainWindow);
        bramwick->Release();
        UiTest::TearDown();
    }
    void Open() {
        ASSERT_EQ(explorer->Create(mainWindow), 1);
        session->RunUntilIdle();
        // Activation reports the explorer's state.
        EXPECT_NE(std::find(log.begin(), log.end(), "state changed"), log.end());
        std::erase(log, "state changed");
    }
    void Go(LONG index) {
        bramwick->index = index;
        explorer->ShowCurrentView();
        explorer->UpdateCaption();
    }
    FakeBramwick* bramwick = nullptr;
    IApplication* application = nullptr;
    HWND mainWindow = nullptr;
    std::unique_ptr<SurveyExplorerWnd> explorer;
    Log log;
    int saves = 0;
    FakePane* last = nullptr;
};

TEST_F(Explorer, BlankWithNoCurrentEntry) {
    Open();
    EXPECT_EQ(explorer->Create(mainWindow), 0);
    EXPECT_TRUE(explorer->BlankShown());
    EXPECT_EQ(TitleOf(*explorer), u"Survey Explorer - Blank");
    ASSERT_NE(explorer->ToolbarWindow(), nullptr);
    EXPECT_EQ(SizeOf(*explorer).cx, 400);
    EXPECT_EQ(SizeOf(*explorer).cy, 400 + 28);
    EXPECT_EQ(GetWindow(*explorer, GW_OWNER), mainWindow);
    EXPECT_TRUE(IsWindowVisible(*explorer));
    // Without the toolbar the blank pane fills the client area.
    ASSERT_EQ(explorer->SetToolbarVisible(FALSE), S_OK);
    EXPECT_EQ(explorer->ToolbarWindow(), nullptr);
    explorer->ShowCurrentView();
    EXPECT_EQ(SizeOf(*explorer).cy, 400);
    EXPECT_TRUE(log.empty());
}

// The blank pane stays until the posted close arrives, after the new pane
// stands; an index past the history then leaves no pane at all.
TEST_F(Explorer, BlankClosedOnlyWhenTheDeferredCloseArrives) {
    bramwick->items = {{7, 1, u"Roads"}};
    Open();
    ASSERT_TRUE(explorer->BlankShown());
    Go(0);
    EXPECT_TRUE(explorer->BlankShown());
    ASSERT_NE(explorer->Pane(1), nullptr);
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, *explorer, survey::kDeferredWork, survey::kDeferredWork, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 1u);
    session->RunUntilIdle();
    EXPECT_FALSE(explorer->BlankShown());
    EXPECT_EQ(log, (Log{"create 1", "show 7 -", "refresh 1"}));

    log.clear();
    bramwick->index = 3;
    explorer->ShowCurrentView();
    explorer->UpdateTitle();
    EXPECT_EQ(explorer->Pane(1), nullptr);
    EXPECT_FALSE(explorer->BlankShown());
    EXPECT_EQ(TitleOf(*explorer), u"Survey Explorer - []");
    EXPECT_EQ(log, (Log{"save 7#1", "destroy 1"}));
}

TEST_F(Explorer, CaptionFromTheItemTheObjectAndItsClass) {
    bramwick->items = {{7, 2, u"Roads"}};
    Open();
    _com_ptr_t<survey::fakes::FakeClass> parcel;
    parcel.Attach(new survey::fakes::FakeClass(survey::fakes::Table{}));
    parcel->name = u"Parcel";
    const struct {
        bool object, isNew;
        const char16_t* text;
        const char16_t* title;
    } cases[] = {
        {true, false, u"Main St", u"Survey Explorer | Roads [Main St 42]"},
        {true, true, u"Main St", u"Survey Explorer | Roads [Main St *]"},
        {true, false, u"", u"Survey Explorer | Roads [Parcel 42]"},
        {false, false, u"", u"Survey Explorer | Roads []"},
        {false, false, u"Main St", u"Survey Explorer | Roads [Main St]"},
    };
    for (const auto& c : cases) {
        bramwick->object = nullptr;
        if (c.object) {
            auto* o = new survey::fakes::FakeObject(parcel, 42);
            o->isNew = c.isNew;
            bramwick->object.Attach(o);
        }
        bramwick->text = c.text;
        Go(0);
        EXPECT_EQ(TitleOf(*explorer), c.title) << Narrow(c.title);
    }
}

// Leaving an item saves its pane's state; coming back shows the state of
// the last departure, read from the stream's start.
TEST_F(Explorer, ItemStateSavedOnLeavingAndRestoredOnReturn) {
    bramwick->items = {{7, 1, u"A"}, {8, 1, u"B"}, {9, 2, u"C"}};
    Open();
    Go(0);
    session->RunUntilIdle();
    log.clear();
    Go(1);
    Go(0);
    Go(1);
    Go(0);
    EXPECT_EQ(log, (Log{"save 7#1", "show 8 -", "refresh 1", "save 8#2", "show 7 7#1", "refresh 1", "save 7#3",
                        "show 8 8#2", "refresh 1", "save 8#4", "show 7 7#3", "refresh 1"}));
    log.clear();
    Go(2);
    EXPECT_EQ(log, (Log{"save 7#5", "destroy 1", "create 2", "show 9 -", "refresh 2"}));
    EXPECT_EQ(explorer->ItemStreamCount(), 2u);
    explorer->DropItemState(7);
    EXPECT_EQ(explorer->ItemStreamCount(), 1u);
    EXPECT_EQ(explorer->GetItemStream(SurveyExplorerWnd::StreamMode::Lookup, 7), nullptr);
}

// A resize while a list item is shown is kept for later list items; the
// object view snaps back to its preferred size (plus the toolbar).
TEST_F(Explorer, ListSizeKeptAndObjectViewSnapsBack) {
    bramwick->items = {{7, 1, u"A"}, {9, 2, u"C"}, {8, 1, u"B"}};
    Open();
    Go(0);
    EXPECT_EQ(SizeOf(*explorer).cx, 600);
    EXPECT_EQ(SizeOf(*explorer).cy, 400);
    explorer->MoveWindow(100, 100, 500, 300);
    Go(1);
    EXPECT_EQ(SizeOf(*explorer).cx, 320);
    EXPECT_EQ(SizeOf(*explorer).cy, 240 + 28);
    explorer->MoveWindow(100, 100, 700, 500);
    explorer->UpdateCaption();
    EXPECT_EQ(SizeOf(*explorer).cx, 320);
    EXPECT_EQ(SizeOf(*explorer).cy, 240 + 28);
    Go(2);
    EXPECT_EQ(SizeOf(*explorer).cx, 500);
    EXPECT_EQ(SizeOf(*explorer).cy, 300);
    EXPECT_EQ(explorer->ListSize().cx, 500);
}

TEST_F(Explorer, RectanglesFittedIntoTheWorkArea) {
    const RECT w = WorkArea();
    const struct {
        RECT in, out;
    } cases[] = {
        {{200, 200, 500, 500}, {200, 200, 500, 500}},
        {{w.right - 100, 10, w.right + 200, 310}, {w.right - 300, 10, w.right, 310}},
        {{10, w.bottom - 50, 310, w.bottom + 250}, {10, w.bottom - 300, 310, w.bottom}},
        {{w.left - 40, w.top - 30, w.left + 60, w.top + 70}, {w.left, w.top, w.left + 100, w.top + 100}},
        // Wider and taller than the work area: the top-left corner wins.
        {{300, 300, 300 + w.right + 500, 300 + w.bottom + 500}, {w.left, w.top, w.left + w.right + 500, w.top + w.bottom + 500}},
    };
    for (const auto& c : cases) {
        RECT r = c.in;
        SurveyExplorerWnd::FitRectToWorkArea(r);
        EXPECT_TRUE(EqualRect(&r, &c.out)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST_F(Explorer, LayoutPutsThePaneBelowTheToolbar) {
    bramwick->items = {{7, 1, u"A"}};
    Open();
    Go(0);
    session->RunUntilIdle();
    RECT c{};
    explorer->GetClientRect(&c);
    const RECT bar = survey::RectInParent(explorer->ToolbarWindow(), *explorer);
    const RECT pane = survey::RectInParent(last->Window(), *explorer);
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(bar.bottom, 28);
    EXPECT_EQ(bar.right, c.right);
    EXPECT_EQ(pane.top, 28);
    EXPECT_EQ(pane.bottom, c.bottom);
    EXPECT_EQ(pane.right, c.right);
    ASSERT_EQ(explorer->SetToolbarVisible(FALSE), S_OK);
    EXPECT_EQ(survey::RectInParent(last->Window(), *explorer).top, 0);
}

TEST_F(Explorer, SelectionAndActiveObjectFromThePaneShown) {
    VARIANT_BOOL has = VARIANT_TRUE;
    EXPECT_EQ(explorer->HasActiveSelection(nullptr), E_POINTER);
    EXPECT_EQ(explorer->HasActiveSelection(&has), S_OK);
    EXPECT_EQ(has, VARIANT_FALSE);
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(explorer->GetActiveObject(&object), S_OK);
    EXPECT_EQ(object, nullptr);
    bramwick->items = {{9, 2, u"C"}};
    bramwick->object.Attach(new survey::fakes::FakeObject(nullptr, 5));
    Open();
    Go(0);
    EXPECT_EQ(explorer->HasActiveSelection(&has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);
    EXPECT_EQ(explorer->GetActiveObject(&object), S_FALSE);
    _com_ptr_t<ISurveyObject> active;
    EXPECT_EQ(explorer->GetActiveSurveyObject(&active), S_OK);
    EXPECT_EQ(active.GetInterfacePtr(), bramwick->object.GetInterfacePtr());
}

TEST_F(Explorer, ContextHelpForTheExplorersChildren) {
    bramwick->items = {{7, 1, u"A"}};
    Open();
    Go(0);
    session->RunUntilIdle();
    const int paneId = GetDlgCtrlID(last->Window());
    RECT pane{};
    GetWindowRect(last->Window(), &pane);
    const struct {
        int type, id;
        POINT at;
        bool shown;
    } cases[] = {
        {HELPINFO_WINDOW, -1, {0, 0}, false},
        {HELPINFO_WINDOW, paneId, {0, 0}, true},
        {HELPINFO_MENUITEM, 4711, {0, 0}, false},
        {HELPINFO_WINDOW, 4711, {pane.left + 5, pane.top + 5}, true},
    };
    std::size_t shown = 0;
    for (const auto& c : cases) {
        HELPINFO info{sizeof info, c.type, c.id, nullptr, 0, c.at};
        if (c.shown) session->Respond(u"", u"0");
        explorer->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        if (c.shown) ++shown;
        ASSERT_EQ(session->ModalCalls().size(), shown) << c.id;
        if (c.shown) {
            EXPECT_EQ(session->ModalCalls().back().kind, ui::ModalKind::Help);
            EXPECT_EQ(session->ModalCalls().back().text, u"vosk_csSurveyApps.hlp");
            EXPECT_EQ(session->ModalCalls().back().style, static_cast<UINT>(HELP_CONTEXTPOPUP));
        }
    }
}

TEST_F(Explorer, CloseBoxAndDestroyEndThePanesAndStreams) {
    bramwick->items = {{7, 1, u"A"}, {8, 1, u"B"}};
    Open();
    Go(0);
    Go(1);
    EXPECT_EQ(explorer->ItemStreamCount(), 1u);
    log.clear();
    explorer->SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(explorer->IsWindow());
    EXPECT_EQ(explorer->ItemStreamCount(), 0u);
    EXPECT_EQ(log, (Log{"destroy 1"}));
    // Opened again, it shows the current item anew.
    log.clear();
    Open();
    EXPECT_EQ(log.front(), "create 1");
}

}  // namespace

namespace {

// The host's accelerators as the pre-translation finds them: one
// accelerator (F5) whose command item counts its executions.
struct HostKeys {
    int executed = 0;
    LONG key = VK_F5;
};

class CommandItem final : public com::Object<IHostCommandItem> {
public:
    explicit CommandItem(HostKeys& k) : keys_(k) {}
    HRESULT get_Command(IHostCommand**) NOT_USED() HRESULT get_Group(VARIANT_BOOL*) NOT_USED()
    HRESULT get_Caption(BSTR*) NOT_USED() HRESULT get_Style(LONG*) NOT_USED()
    HRESULT get_Tooltip(BSTR*) NOT_USED() HRESULT get_Flag(LONG*) NOT_USED()
    HRESULT get_Message(BSTR*) NOT_USED()
    HRESULT Execute() override { return ++keys_.executed, S_OK; }

private:
    HostKeys& keys_;
};

class Bars final : public com::Object<IHostCommandBars> {
public:
    explicit Bars(HostKeys& k) : keys_(k) {}
    HRESULT Find(VARIANT id, VARIANT_BOOL, VARIANT_BOOL, IHostCommandItem** item) override {
        *item = nullptr;
        if (id.vt != VT_UNKNOWN) return S_OK;
        *item = new CommandItem(keys_);
        return S_OK;
    }

private:
    HostKeys& keys_;
};

class Accelerator final : public com::Object<IHostAccelerator> {
public:
    explicit Accelerator(HostKeys& k) : keys_(k) {}
    HRESULT get_IsShift(VARIANT_BOOL*) NOT_USED() HRESULT get_IsAlt(VARIANT_BOOL*) NOT_USED()
    HRESULT get_IsCtrl(VARIANT_BOOL*) NOT_USED() HRESULT get_Key(LONG*) NOT_USED() HRESULT Delete() NOT_USED()
    HRESULT get_CommandID(VARIANT* id) override {
        id->vt = VT_UNKNOWN;
        id->punkVal = new Bars(keys_);  // any object names the command
        return S_OK;
    }

private:
    HostKeys& keys_;
};

class Table final : public com::Object<IHostAcceleratorTable> {
public:
    explicit Table(HostKeys& k) : keys_(k) {}
    HRESULT Add(VARIANT, LONG, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL*) NOT_USED()
    HRESULT FindByKey(LONG key, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, IHostAccelerator** out) override {
        asked.push_back(key);
        *out = key == keys_.key ? new Accelerator(keys_) : nullptr;
        return S_OK;
    }
    std::vector<LONG> asked;

private:
    HostKeys& keys_;
};

class Document final : public com::Object<IHostDocumentCommands> {
public:
    explicit Document(HostKeys& k) : keys_(k), table(new Table(k)) {}
    ~Document() override { table->Release(); }
    HRESULT get_CommandBars(IUnknown** bars) override { return *bars = static_cast<IHostCommandBars*>(new Bars(keys_)), S_OK; }
    HRESULT get_AcceleratorTable(IHostAcceleratorTable** t) override {
        table->AddRef();
        return *t = table, S_OK;
    }

private:
    HostKeys& keys_;

public:
    Table* const table;
};

class Application final : public com::Object<IApplication> {
public:
    Application(HostKeys& k, HWND main) : document(new Document(k)), main_(main) {}
    ~Application() override { document->Release(); }
    HRESULT get_Document(IHostDocument** d) override {
        document->AddRef();
        return *d = document, S_OK;
    }
    HRESULT get_hWnd(LONG* h) override { return *h = static_cast<LONG>(reinterpret_cast<INT_PTR>(main_)), S_OK; }
    HRESULT FindExtension(IUID*, IUnknown**) NOT_USED()
    Document* const document;

private:
    HWND main_;
};

class ExplorerKeys : public Explorer {
protected:
    void SetUp() override {
        Explorer::SetUp();
        app = new Application(keys, mainWindow);
        application = app;
        bramwick->items = {{7, 1, u"A"}};
        Open();
        Go(0);
        session->RunUntilIdle();
        SetActiveWindow(*explorer);
        SetFocus(last->Window());
    }
    void TearDown() override {
        explorer.reset();
        app->Release();
        Explorer::TearDown();
    }
    LRESULT Offer(UINT message, WPARAM key, LPARAM modifiers = 0) {
        MSG m{};
        m.hwnd = GetFocus();
        m.message = message;
        m.wParam = key;
        return explorer->SendMessage(survey::kOfferKey, reinterpret_cast<WPARAM>(&m), modifiers);
    }
    HostKeys keys;
    Application* app = nullptr;
};

// With the focus in a pane, what the explorer does not take goes through
// the pane's dialog manager; with the focus elsewhere it is left alone.
TEST_F(ExplorerKeys, KeysTheExplorerTakesOrOffersToTheHost) {
    const struct {
        UINT message;
        WPARAM key;
        LRESULT inPane, outside;
        bool asked;
        int executed;
        const char* next;
    } cases[] = {
        {WM_KEYDOWN, VK_ESCAPE, 1, 1, false, 0, nullptr},
        {WM_KEYDOWN, VK_CANCEL, 1, 1, false, 0, nullptr},
        {WM_KEYDOWN, VK_EXECUTE, 1, 1, false, 0, nullptr},
        {WM_KEYDOWN, VK_RETURN, 1, 0, false, 0, "next control"},
        {WM_KEYDOWN, VK_F5, 1, 1, true, 1, nullptr},
        {WM_KEYDOWN, VK_F6, 1, 0, true, 0, nullptr},
        {WM_KEYDOWN, VK_LEFT, 1, 0, false, 0, nullptr},
        {WM_KEYDOWN, VK_RIGHT, 1, 0, false, 0, nullptr},
        {WM_KEYDOWN, VK_UP, 1, 0, false, 0, nullptr},
        {WM_KEYDOWN, VK_DOWN, 1, 0, false, 0, nullptr},
        {WM_KEYDOWN, VK_DELETE, 1, 0, false, 0, nullptr},
        {WM_KEYUP, VK_F5, 1, 0, false, 0, nullptr},
    };
    for (const bool inPane : {true, false}) {
        SetFocus(inPane ? last->Window() : nullptr);
        for (const auto& c : cases) {
            log.clear();
            app->document->table->asked.clear();
            keys.executed = 0;
            EXPECT_EQ(Offer(c.message, c.key), inPane ? c.inPane : c.outside) << c.key << inPane;
            // Enter without a focused pane control is a key like others.
            const bool asked = c.asked || (!inPane && c.key == VK_RETURN);
            EXPECT_EQ(!app->document->table->asked.empty(), asked) << c.key << inPane;
            EXPECT_EQ(keys.executed, c.executed) << c.key << inPane;
            EXPECT_EQ(log, c.next && inPane ? Log{c.next} : Log{}) << c.key << inPane;
        }
    }
}

TEST_F(ExplorerKeys, PaneFirstAndNothingWhileAnotherWindowIsActive) {
    last->window_.takesKeys = true;
    EXPECT_EQ(Offer(WM_KEYDOWN, VK_F5), 1);
    EXPECT_EQ(keys.executed, 0);
    last->window_.takesKeys = false;
    HWND other = Plain(u"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    SetActiveWindow(other);
    EXPECT_EQ(Offer(WM_KEYDOWN, VK_ESCAPE), 0);
    // The host's main window active: the pane may take it, the explorer not.
    SetActiveWindow(mainWindow);
    EXPECT_EQ(Offer(WM_KEYDOWN, VK_ESCAPE), 0);
    last->window_.takesKeys = true;
    EXPECT_EQ(Offer(WM_KEYDOWN, VK_ESCAPE), 1);
    DestroyWindow(other);
}

TEST_F(ExplorerKeys, ActivationFocusesTheListAndReportsTheState) {
    log.clear();
    SetActiveWindow(mainWindow);
    SetActiveWindow(*explorer);
    session->RunUntilIdle();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "state changed");
    EXPECT_NE(std::find(log.begin(), log.end(), "focus 1"), log.end());
}

}  // namespace

#include "platform/ui/render.h"
#include "tests/survey/support/PngGolden.h"

namespace {

TEST_F(Explorer, RendersBlankBelowTheToolbar) {
    Open();
    HBITMAP b = ui::Render(*explorer);
    surveyui::ExpectPng(b, "explorer-blank");
    DeleteObject(b);
}

}  // namespace
