/*
 * Tests the control that opens, closes, refreshes and questions the explorer, using a real
 * explorer window and map highlight over fake host objects. The control reports through hooks, and
 * each of these but the application hook adds a word to one log, so tests can check which were
 * called and in what order. Effects on the map are read from a counter in the fake view.
 */
#include "survey/explorer/ExplorerControl.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/ui/input.h"
#include "tests/survey/support/ExplorerFakes.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::ExplorerControl;
using Log = std::vector<std::string>;

// The focus map's view: counts the invalidations of its selection cache.
class View final : public com::Object<IHostActiveView, IHostScreenDisplay> {
public:
    int invalidations = 0;
    // One object plays both the view and its display. The pointer handed out carries a reference
    // of its own, which the caller releases.
    HRESULT get_ScreenDisplay(IHostScreenDisplay** d) override {
        *d = this;
        AddRef();
        return S_OK;
    }
    HRESULT get_ScreenCacheID(LONG, LONG, SHORT* id) override { return *id = 3, S_OK; }
    HRESULT Invalidate(const RECT*, VARIANT_BOOL, SHORT) override { return ++invalidations, S_OK; }
};

// Supplies little more than the main window, which the explorer takes as its owner. It has no
// document to give and finds no extension.
class Application final : public com::Object<IApplication> {
public:
    explicit Application(HWND main) : main_(main) {}
    HRESULT get_Document(IHostDocument** d) override { return *d = nullptr, E_NOTIMPL; }
    HRESULT get_hWnd(LONG* h) override { return *h = static_cast<LONG>(reinterpret_cast<INT_PTR>(main_)), S_OK; }
    HRESULT FindExtension(IUID*, IUnknown** e) override { return *e = nullptr, S_OK; }

private:
    HWND main_;
};

using Pane = surveyui::FakeSelectionPane;

// The control keeps working with the window and the highlight it is given, so they are made before
// it and outlive it. No item is current at first, and the explorer is closed.
class ExplorerControlTest : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        mainWindow = Plain(u"map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600);
        view.Attach(new View());
        app.Attach(new Application(mainWindow));
        bramwick = new surveyui::FakeBramwick();
        bramwick->items = {{1, 1, u"list"}};
        // The pane pointer is filled in when the explorer makes a pane; until then it stays null.
        window = std::make_unique<survey::SurveyExplorerWnd>(surveyui::OwnerWithPanes(bramwick, pane));
        survey::MapHighlight::Context c;
        c.current = [] { return survey::MapHighlight::Entry{}; };
        c.focusMap = [this]() -> IUnknown* { return static_cast<IHostActiveView*>(view); };
        highlight = std::make_unique<survey::MapHighlight>(std::move(c));
        ExplorerControl::Hooks h;
        h.application = [this]() -> IApplication* { return app; };
        h.stateChanged = [this] { log.push_back("state changed"); };
        // Mimics a reload that fails while no item is current, which is the state each test starts
        // in.
        h.reloadCurrent = [this] {
            log.push_back("reload");
            return bramwick->index < 0 ? E_FAIL : S_OK;
        };
        h.reloaded = [this] { log.push_back("reloaded"); };
        h.setDirty = [this] { log.push_back("dirty"); };
        control = std::make_unique<ExplorerControl>(*window, *highlight, std::move(h));
    }
    void TearDown() override {
        // The control goes before the window it refers to, and the window before the fake whose
        // plain pointer it was given. That fake is held by one counted reference, released by
        // hand.
        control.reset();
        window.reset();
        bramwick->Release();
        DestroyWindow(mainWindow);
        UiTest::TearDown();
    }
    HWND mainWindow = nullptr;
    _com_ptr_t<View> view;
    _com_ptr_t<Application> app;
    surveyui::FakeBramwick* bramwick = nullptr;
    std::unique_ptr<survey::SurveyExplorerWnd> window;
    std::unique_ptr<survey::MapHighlight> highlight;
    std::unique_ptr<ExplorerControl> control;
    Pane* pane = nullptr;
    Log log;
};

// Opening and closing invalidate the map unless the option is 0, and
// report the explorer's state; a second Open does nothing.
TEST_F(ExplorerControlTest, OpenAndCloseInvalidateAndReport) {
    // Both rounds use the same control, so the second also shows that a closed explorer can be
    // opened again.
    for (const LONG option : {2, 0}) {
        highlight->LoadOption(option);
        view->invalidations = 0;
        log.clear();
        // Activating needs an open explorer.
        EXPECT_EQ(control->Activate(), E_FAIL);
        ASSERT_EQ(control->Open(), S_OK);
        EXPECT_EQ(GetWindow(*window, GW_OWNER), mainWindow);
        EXPECT_EQ(control->Open(), S_OK);
        // Both start with the opposite of the expected answer, so a call that wrote nothing would
        // be noticed.
        VARIANT_BOOL open = VARIANT_FALSE, active = VARIANT_TRUE;
        EXPECT_EQ(control->IsOpen(&open), S_OK);
        EXPECT_EQ(open, VARIANT_TRUE);
        // Takes the activation away from the explorer, so that Activate has something to change.
        SetActiveWindow(mainWindow);
        EXPECT_EQ(control->IsActive(&active), S_OK);
        EXPECT_EQ(active, VARIANT_FALSE);
        EXPECT_EQ(control->Activate(), S_OK);
        EXPECT_EQ(control->IsActive(&active), S_OK);
        EXPECT_EQ(active, VARIANT_TRUE);
        ASSERT_EQ(control->Close(), S_OK);
        EXPECT_EQ(control->IsOpen(&open), S_OK);
        EXPECT_EQ(open, VARIANT_FALSE);
        // Two is one for opening and one for closing. The repeated Open adds neither an
        // invalidation nor a state report.
        EXPECT_EQ(view->invalidations, option == 0 ? 0 : 2) << option;
        EXPECT_EQ(log, (Log{"state changed", "state changed"})) << option;
    }
    EXPECT_EQ(control->IsOpen(nullptr), E_POINTER);
    EXPECT_EQ(control->IsActive(nullptr), E_POINTER);
}

// The first refresh fails in the reload and stops there, so "reloaded" is missing from the log.
// With index 0 the reload succeeds, the follow-up hook runs and a pane exists.
TEST_F(ExplorerControlTest, RefreshShowsTheReloadedItem) {
    ASSERT_EQ(control->Open(), S_OK);
    log.clear();
    EXPECT_EQ(control->Refresh(), E_FAIL);
    EXPECT_EQ(log, (Log{"reload"}));
    log.clear();
    bramwick->index = 0;
    EXPECT_EQ(control->Refresh(), S_OK);
    EXPECT_EQ(log, (Log{"reload", "reloaded"}));
    EXPECT_NE(window->Pane(1), nullptr);
}

// A pane that does not implement selection counts as one without a selection: E_NOTIMPL becomes
// S_OK and VARIANT_FALSE. Any other failure, here E_FAIL, is passed on. The flag reads
// VARIANT_TRUE in that case, so callers must look at the result first.
TEST_F(ExplorerControlTest, SelectionAnswersOfThePane) {
    bramwick->index = 0;
    ASSERT_EQ(control->Open(), S_OK);
    ASSERT_NE(pane, nullptr);
    const struct {
        HRESULT pane, result;
        VARIANT_BOOL has;
    } cases[] = {{S_OK, S_OK, VARIANT_TRUE}, {E_NOTIMPL, S_OK, VARIANT_FALSE}, {E_FAIL, E_FAIL, VARIANT_TRUE}};
    for (const auto& c : cases) {
        pane->selectionResult = c.pane;
        VARIANT_BOOL has = VARIANT_FALSE;
        EXPECT_EQ(control->HasSelection(&has), c.result);
        EXPECT_EQ(has, c.has);
        // A pointer that is not null and must never be used. It shows that the control clears the
        // output in each case, even when the pane fails.
        IUnknown* selection = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(control->GetSelection(&selection), c.result);
        EXPECT_EQ(selection, nullptr);
    }
    EXPECT_EQ(control->HasSelection(nullptr), E_POINTER);
    EXPECT_EQ(control->GetSelection(nullptr), E_POINTER);
}

TEST_F(ExplorerControlTest, ToolbarFlagSetsTheDocumentDirty) {
    // The toolbar counts as shown before the explorer has ever been opened.
    VARIANT_BOOL shown = VARIANT_FALSE;
    EXPECT_EQ(control->GetToolbarVisible(&shown), S_OK);
    EXPECT_EQ(shown, VARIANT_TRUE);
    ASSERT_EQ(control->Open(), S_OK);
    log.clear();
    EXPECT_EQ(control->SetToolbarVisible(VARIANT_FALSE), S_OK);
    EXPECT_EQ(window->ToolbarWindow(), nullptr);
    // VARIANT_TRUE is -1, so 1 is a different value. The getter below still answers with
    // VARIANT_TRUE itself.
    EXPECT_EQ(control->SetToolbarVisible(1), S_OK);  // any nonzero value shows it
    EXPECT_NE(window->ToolbarWindow(), nullptr);
    EXPECT_EQ(control->GetToolbarVisible(&shown), S_OK);
    EXPECT_EQ(shown, VARIANT_TRUE);
    // One mark for each of the two changes; reading the flag adds none.
    EXPECT_EQ(log, (Log{"dirty", "dirty"}));
    EXPECT_EQ(control->GetToolbarVisible(nullptr), E_POINTER);
}

}  // namespace
