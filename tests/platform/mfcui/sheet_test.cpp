// The class library's property sheets and pages: a three-page wizard
// driven by the session (its button states after each step against a
// golden), a tabbed sheet through its modal loop, and module states.
#include "platform/mfcui/sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "platform/mfcui/exchange.h"
#include "platform/mfcui/module_state.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/test/session.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"

// Runs property pages inside wizard and tabbed sheets and checks the page shown, the frame's
// buttons, the messages and the saved values after each action. Pages set the wizard buttons when
// they are activated and save their controls when they are left; the summary page refers to the
// name page, so one flag skips the scale page in both directions. Templates come from two
// registered test modules, and pages note the selected one when they are constructed, so the
// resource handle must be set before any page is made. Message-box answers are queued before the
// action that needs them.
bool RegisterSheetResources(HMODULE module);
bool RegisterExchangeResources(HMODULE module);

namespace {

// tests/data/rc/sheets.rc
enum : UINT { kPageName = 300, kPageScale = 310, kPageSummary = 320 };
enum : int { kName = 301, kSkip = 302, kScale = 311 };
constexpr UINT kIddExchange = 200;  // tests/data/rc/exchange.rc

// The static registers the module and its resources once, on the first call; later calls return
// the same handle, which lets the tests compare handles for equality.
HINSTANCE Module() {
    static HMODULE m = [] {
        HMODULE h = win32::RegisterModule(u"mfc_sheet_test_module");
        RegisterSheetResources(h);
        return h;
    }();
    return reinterpret_cast<HINSTANCE>(m);
}

// Holds the exchange dialog but not the page templates, so finding or missing a template shows
// which module was searched.
HINSTANCE OtherModule() {
    static HMODULE m = [] {
        HMODULE h = win32::RegisterModule(u"mfc_sheet_test_other_module");
        RegisterExchangeResources(h);
        return h;
    }();
    return reinterpret_cast<HINSTANCE>(m);
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// The first page: a layer name (at most 8 characters) and whether to skip
// the scale page.
class NamePage : public CPropertyPage {
public:
    NamePage() : CPropertyPage(kPageName) {}
    std::u16string name;
    int skip = 0;
    int activations = 0;
    int applied = 0;
    int cancelled = 0;  // OnReset's default calls OnCancel
    // Counts without calling the base handler; the modal test expects one call for a cancelled
    // sheet and none for the other endings.
    void OnCancel() override { ++cancelled; }
    BOOL OnSetActive() override {
        ++activations;
        // Only a wizard frame has these buttons. PSWIZB_BACK is left out because no page comes
        // before this one.
        if (CPropertySheet* s = GetSheet(); s && s->IsWizard()) s->SetWizardButtons(PSWIZB_NEXT);
        return CPropertyPage::OnSetActive();
    }
    // Asked before OnKillActive: the page reads its controls itself.
    LRESULT OnWizardNext() override {
        // Saving first brings skip up to date with the check box before it is used below. The
        // answer -1 keeps the wizard on this page when the name is refused.
        if (!UpdateData(TRUE)) return -1;
        // 0 moves to the next page in order, and another value names the page to show by its
        // template id: with skip set the answer is 320, the summary, and the scale page is passed
        // over.
        return skip ? LRESULT{kPageSummary} : 0;
    }
    BOOL OnApply() override {
        ++applied;
        return TRUE;
    }
    // FALSE keeps the sheet open, so an answer other than Yes declines the cancel.
    BOOL OnQueryCancel() override {
        return ::MessageBoxW(m_hWnd, u"Cancel the new layer?", u"New layer", MB_YESNO | MB_ICONQUESTION) == IDYES;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kName, name);
        // Stands between the two exchanges because it has to follow the DDX call of the control it
        // checks.
        DDV_MaxChars(pDX, name, 8);
        DDX_Check(pDX, kSkip, skip);
    }
};

class ScalePage : public CPropertyPage {
public:
    ScalePage() : CPropertyPage(kPageScale) {}
    // The default lies inside the range checked below, so a page left untouched can still be
    // saved.
    int scale = 1000;
    BOOL OnSetActive() override {
        if (CPropertySheet* s = GetSheet(); s && s->IsWizard()) s->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnQueryCancel() override { return FALSE; }  // never reached: the scenario cancels elsewhere

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kScale, scale);
        DDV_MinMaxInt(pDX, scale, 1, 1000000);
    }
};

class SummaryPage : public CPropertyPage {
public:
    // Keeps only a reference, so the name page has to outlive this one; the wizard test declares
    // it first.
    explicit SummaryPage(NamePage& first) : CPropertyPage(kPageSummary), first_(first) {}
    int finishes = 0;
    BOOL OnSetActive() override {
        if (CPropertySheet* s = GetSheet(); s && s->IsWizard()) s->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        return CPropertyPage::OnSetActive();
    }
    // Mirrors the forward jump: 0 would go to the page before in order, the scale page, which the
    // user never saw when skip is set.
    LRESULT OnWizardBack() override { return first_.skip ? LRESULT{kPageName} : 0; }
    // The first Finish finds the name taken.
    BOOL OnWizardFinish() override {
        // The increment comes after the comparison: the first call sees 0 and refuses, the second
        // sees 1 and lets the wizard finish, and finishes counts both.
        if (finishes++ == 0) {
            ::MessageBoxW(m_hWnd, (u"The layer name " + first_.name + u" is taken.").c_str(), u"New layer", MB_OK);
            return FALSE;
        }
        return TRUE;
    }
    BOOL OnQueryCancel() override {
        return ::MessageBoxW(m_hWnd, u"Cancel the new layer?", u"New layer", MB_YESNO | MB_ICONQUESTION) == IDYES;
    }

private:
    NamePage& first_;
};

class MfcSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        // Has to come before a test makes its pages, since a page takes its module from this
        // handle in its constructor.
        AfxSetResourceHandle(Module());
        AfxSetAppName(u"Quillon");
        // A visible top-level window, so the modal test can check that it is disabled, enabled
        // again and made active.
        owner = CreateWindowExW(0, u"Static", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr,
                                nullptr, Module(), nullptr);
        session->RunUntilIdle();
    }
    void TearDown() override {
        // The owner was made under the session, so it is destroyed before the session finishes.
        // Clearing the handle next keeps this module from leaking into later tests.
        DestroyWindow(owner);
        AfxSetResourceHandle(nullptr);
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    // The frame's buttons: + enabled, - disabled, hidden ones left out.
    static std::string Buttons(HWND frame) {
        // The order of this table fixes the order in the result, so a whole frame can be compared
        // as one string such as "OK+ Cancel+ Apply-".
        const struct {
            int id;
            const char* name;
        } all[] = {{ID_WIZBACK, "Back"}, {ID_WIZNEXT, "Next"}, {ID_WIZFINISH, "Finish"}, {IDOK, "OK"},
                   {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "Apply"}};
        std::string out;
        for (const auto& b : all) {
            HWND w = GetDlgItem(frame, b.id);
            // A missing button is treated like a hidden one, which lets the same function describe
            // wizard and tabbed frames.
            if (!w || !IsWindowVisible(w)) continue;
            out += std::string(out.empty() ? "" : " ") + b.name + (IsWindowEnabled(w) ? "+" : "-");
        }
        return out;
    }
    std::unique_ptr<ui::test::Session> session;
    HWND owner = nullptr;
};

// The wizard scenario: the scale page skipped by OnWizardNext and by
// OnWizardBack, a refused number, Cancel asked and declined, Finish
// refused once and then accepted; after each step the page shown, the
// buttons and the messages, against tests/data/ui/dialogs/wizard.golden.
TEST_F(MfcSheetTest, WizardScenario) {
    // The pages are declared before the sheet, which is given their addresses, so they are
    // destroyed after it.
    NamePage name;
    ScalePage scale;
    SummaryPage summary(name);
    CPropertySheet sheet(u"New layer");
    sheet.AddPage(&name);
    sheet.AddPage(&scale);
    sheet.AddPage(&summary);
    // Has to precede Create, because the mode decides what kind of frame is built.
    sheet.SetWizardMode();
    ASSERT_TRUE(sheet.Create());
    session->RunUntilIdle();
    // Counts the messages already written out, so each message lands on the line of the step that
    // caused it.
    std::size_t seen = 0;
    auto step = [&](const std::string& what) {
        // Lets the page change and its messages finish before the state is read.
        session->RunUntilIdle();
        CPropertyPage* page = sheet.GetActivePage();
        std::string line = what + ": ";
        // An ended wizard has no active page; its line then also leaves out the buttons.
        line += page == &name ? "Name" : page == &scale ? "Scale" : page == &summary ? "Summary" : "(ended)";
        if (page) line += " | " + Buttons(sheet.m_hWnd);
        for (; seen < session->ModalCalls().size(); ++seen) line += " | \"" + Utf8(session->ModalCalls()[seen].text) + "\"";
        session->Note(line);
    };
    auto press = [&](int id) { ASSERT_TRUE(session->Click(sheet.GetDlgItem(id))) << id; };
    step("opened");
    name.SetDlgItemText(kName, u"roads");
    ASSERT_TRUE(session->Click(name.GetDlgItem(kSkip)));
    press(ID_WIZNEXT);
    step("Next, skipping");
    press(ID_WIZBACK);
    step("Back, skipping");
    // The second click clears the box, so this Next saves skip as 0 and goes to the scale page
    // instead of the summary.
    ASSERT_TRUE(session->Click(name.GetDlgItem(kSkip)));
    press(ID_WIZNEXT);
    step("Next");
    scale.SetDlgItemText(kScale, u"abc");
    // The refusal comes from the exchange and is titled with the application name, unlike the
    // pages' own boxes, which are titled "New layer".
    session->Respond(u"Quillon", u"OK");
    press(ID_WIZNEXT);
    step("Next, not a number");
    EXPECT_EQ(::GetFocus(), scale.GetDlgItem(kScale));
    scale.SetDlgItemText(kScale, u"25000");
    press(ID_WIZNEXT);
    step("Next");
    session->Respond(u"New layer", u"No");
    press(IDCANCEL);
    step("Cancel, declined");
    session->Respond(u"New layer", u"OK");
    press(ID_WIZFINISH);
    step("Finish, refused");
    // No answer is queued this time, since the second Finish is accepted without a message.
    press(ID_WIZFINISH);
    step("Finish");
    // The wizard has ended but its window lives until DestroyWindow below, so it can still be
    // asked for the result.
    EXPECT_EQ(sheet.SendMessage(PSM_GETRESULT), 1);
    EXPECT_EQ(name.name, u"roads");
    EXPECT_EQ(name.skip, 0);
    EXPECT_EQ(scale.scale, 25000);
    EXPECT_EQ(name.applied, 0);  // a wizard finishes without PSN_APPLY
    // Once on opening and once on Back from the summary; the refused steps later happen on other
    // pages.
    EXPECT_EQ(name.activations, 2);
    sheet.DestroyWindow();

    const std::string golden = std::string(QUILLON_TEST_DATA_DIR) + "/ui/dialogs/wizard.golden";
    // Setting the variable, to whatever value, rewrites the golden and compares nothing. Without
    // it the whole output has to match, and a golden that cannot be opened reads as empty text.
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::ofstream(golden, std::ios::binary) << session->Output();
    } else {
        std::ifstream g(golden);
        EXPECT_EQ(session->Output(), std::string((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>()));
    }
}

// A page posting its wizard buttons and a button press from OnSetActive
// drives the modal loop: the owner disabled while it runs, enabled and
// active after; DoModal's answers.
class PressingPage : public NamePage {
public:
    int button = PSBTN_OK;
    DWORD wizardButtons = 0;
    bool ownerDisabled = false;
    HWND owner = nullptr;
    BOOL OnSetActive() override {
        // Zero stands for a tabbed sheet, where no wizard buttons are to be set.
        if (wizardButtons) GetSheet()->SetWizardButtons(wizardButtons);
        // Posted rather than sent, so the press is handled by the modal loop after this activation
        // has returned.
        PostMessageW(::GetParent(m_hWnd), PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
        // Goes past NamePage's version, which would replace the wizard buttons with Next alone.
        return CPropertyPage::OnSetActive();
    }
    // The owner's state has to be read while the loop still runs. The endings pass through
    // different handlers, so this one, OnQueryCancel and OnWizardFinish each record it.
    BOOL OnKillActive() override {
        ownerDisabled = !::IsWindowEnabled(owner);
        return NamePage::OnKillActive();
    }
    // Agrees without the question NamePage asks, so the cancelled cases need no queued answer.
    BOOL OnQueryCancel() override {
        ownerDisabled = !::IsWindowEnabled(owner);
        return TRUE;
    }
    BOOL OnWizardFinish() override {
        ownerDisabled = !::IsWindowEnabled(owner);
        return TRUE;
    }
};

TEST_F(MfcSheetTest, DoModalAnswersAndGivesTheOwnerBack) {
    // Only OK on a tabbed sheet applies the page; Finish ends a wizard with its own button id as
    // the result and an apply count of 0.
    const struct {
        bool wizard;
        int button;
        INT_PTR result;
        int applied;
    } cases[] = {{false, PSBTN_OK, IDOK, 1}, {false, PSBTN_CANCEL, IDCANCEL, 0}, {true, PSBTN_FINISH, ID_WIZFINISH, 0},
                 {true, PSBTN_CANCEL, IDCANCEL, 0}};
    CWnd ownerWnd;
    ASSERT_TRUE(ownerWnd.Attach(owner));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        PressingPage page;
        page.owner = owner;
        page.button = c.button;
        page.wizardButtons = c.wizard ? PSWIZB_FINISH : 0;
        page.name = u"rivers";
        ScalePage second;
        CPropertySheet sheet(u"Layer", &ownerWnd);
        sheet.AddPage(&page);
        sheet.AddPage(&second);
        if (c.wizard) sheet.SetWizardMode();
        EXPECT_EQ(sheet.DoModal(), c.result);
        EXPECT_TRUE(page.ownerDisabled);
        EXPECT_EQ(page.applied, c.applied);
        EXPECT_EQ(page.cancelled, c.button == PSBTN_CANCEL ? 1 : 0);
        EXPECT_EQ(page.name, u"rivers");  // loaded, then saved by OnKillActive
        // The objects are still in scope here, but their windows are already gone when DoModal
        // returns.
        EXPECT_EQ(sheet.m_hWnd, nullptr);
        EXPECT_EQ(page.m_hWnd, nullptr);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(GetActiveWindow(), owner);
    }
    // Gives the window back before ownerWnd is destroyed, because TearDown still has to destroy
    // it.
    ownerWnd.Detach();
}

// A tabbed sheet: SetModified enables Apply, Apply reaches every page made
// and disables it again; a page refusing to be left keeps its tab.
TEST_F(MfcSheetTest, TabbedSheetApplyAndValidation) {
    NamePage name;
    ScalePage scale;
    // The last argument is the index of the page to open on, so the sheet starts on the scale page
    // and not on the first.
    CPropertySheet sheet(u"Layer properties", nullptr, 1);
    sheet.AddPage(&name);
    sheet.AddPage(&scale);
    ASSERT_TRUE(sheet.Create());
    session->RunUntilIdle();
    EXPECT_EQ(sheet.GetActivePage(), &scale);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(Buttons(sheet.m_hWnd), "OK+ Cancel+ Apply-");
    scale.SetModified();
    EXPECT_EQ(Buttons(sheet.m_hWnd), "OK+ Cancel+ Apply+");
    scale.SetDlgItemText(kScale, u"0");
    session->Respond(u"Quillon", u"OK");
    // Leaving a page saves it first. The range check refuses 0, so the switch fails and the tab
    // stays.
    EXPECT_FALSE(sheet.SetActivePage(0));
    ASSERT_EQ(session->ModalCalls().size(), 1u);
    EXPECT_EQ(session->ModalCalls()[0].text, u"Please enter an integer between 1 and 1000000.");
    EXPECT_EQ(scale.scale, 1000);  // the refused number is not stored
    EXPECT_EQ(sheet.GetActivePage(), &scale);
    scale.SetDlgItemText(kScale, u"500");
    EXPECT_TRUE(sheet.SetActivePage(0));
    EXPECT_EQ(scale.scale, 500);
    EXPECT_EQ(sheet.GetActivePage(), &name);
    EXPECT_TRUE(sheet.PressButton(PSBTN_APPLYNOW));
    EXPECT_EQ(name.applied, 1);
    EXPECT_EQ(Buttons(sheet.m_hWnd), "OK+ Cancel+ Apply-");
    EXPECT_NE(sheet.GetActivePage(), nullptr);
    // OK applies once more, which takes the count from 1 to 2, and ends the sheet: no page is
    // active, though the window stays until it is destroyed.
    EXPECT_TRUE(sheet.PressButton(PSBTN_OK));
    EXPECT_EQ(name.applied, 2);
    EXPECT_EQ(sheet.GetActivePage(), nullptr);
    sheet.DestroyWindow();
}

// Module-state guards: the resource handle of the innermost guard, the
// one before restored at each guard's end, other threads untouched; the
// templates come from the module selected.
TEST_F(MfcSheetTest, ModuleStateGuardsSelectTheResources) {
    // Both states are declared outside the guarded blocks, so they outlive the guards pointing at
    // them.
    AFX_MODULE_STATE other(OtherModule());
    AFX_MODULE_STATE sheets(Module());
    EXPECT_EQ(AfxGetResourceHandle(), Module());
    {
        AFX_MANAGE_STATE(&other);
        EXPECT_EQ(AfxGetModuleState(), &other);
        EXPECT_EQ(AfxGetResourceHandle(), OtherModule());
        EXPECT_EQ(AfxGetInstanceHandle(), OtherModule());
        HINSTANCE elsewhere = nullptr;
        // The guard above holds for its own thread only, so the new thread sees the handle set in
        // SetUp.
        std::thread([&] { elsewhere = AfxGetResourceHandle(); }).join();
        EXPECT_EQ(elsewhere, Module());
        {
            AFX_MANAGE_STATE(&sheets);
            EXPECT_EQ(AfxGetResourceHandle(), Module());
            CPropertyPage page(kPageName);
            EXPECT_EQ(page.m_psp.hInstance, Module());
        }
        EXPECT_EQ(AfxGetResourceHandle(), OtherModule());
        CPropertyPage page(kPageName);
        EXPECT_EQ(page.m_psp.hInstance, OtherModule());
        // The exchange dialog is in the other module only.
        class Closing : public CDialog {
        public:
            // Closes itself while it is being initialised, so DoModal returns at once: IDCANCEL
            // means the template was found, -1 that it was not.
            Closing() : CDialog(kIddExchange) {}
            BOOL OnInitDialog() override {
                EndDialog(IDCANCEL);
                return TRUE;
            }
        } found;
        EXPECT_EQ(found.DoModal(), IDCANCEL);
        {
            AFX_MANAGE_STATE(&sheets);
            Closing missing;
            // The failed creation is reported in a message box, which needs its answer before
            // DoModal is called.
            session->Respond(u"", u"OK");
            EXPECT_EQ(missing.DoModal(), -1);
            EXPECT_EQ(session->ModalCalls().back().text, u"dialog 200: no such template");
        }
        {
            AFX_MAINTAIN_STATE program(nullptr);  // the program's own state
            EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
        }
        // The inner guards have ended, and each gave back the state it found, not the program's.
        EXPECT_EQ(AfxGetModuleState(), &other);
    }
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
    EXPECT_EQ(AfxGetResourceHandle(), Module());
}

}  // namespace
