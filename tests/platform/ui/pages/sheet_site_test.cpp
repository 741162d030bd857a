// Pages of the test server as pages of a modeless property sheet: the
// scenario of the page frame through the sheet's tabs and buttons.
#include <sstream>

#include "platform/gdi/image_files.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/input.h"
#include "platform/ui/pages/sheet_site.h"
#include "platform/ui/render.h"
#include "tests/platform/ui/pages/pages_fixture.h"

namespace pagetest {
namespace {

std::string Calls(const std::vector<ui::SheetPages::Status>& calls) {
    std::ostringstream out;
    for (const auto& c : calls) out << c.page << ":" << c.flags << " ";
    return out.str();
}

HWND OpenSheet(HWND owner, const ui::SheetPages& pages) {
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    h.hwndParent = owner;
    h.pszCaption = u"Values";
    h.nPages = static_cast<UINT>(pages.Pages().size());
    h.ppsp = pages.Pages().data();
    const INT_PTR r = PropertySheetW(&h);
    return r == -1 ? nullptr : reinterpret_cast<HWND>(r);
}

// A count page whose values cannot be written back.
class StubbornPage final : public ui::DialogPage {
public:
    StubbornPage() : DialogPage(Module(), kCountTemplate, u"Stubborn") {}

protected:
    const IID& ObjectInterface() const override { return IID_ITestValues; }
    void Load(HWND) override {}
    bool Store(HWND, int id, int code) override { return id == kCountEdit && code == EN_CHANGE; }
    HRESULT Commit() override { return E_FAIL; }
};

// The first page activated into its container and shown, the second when
// its tab is chosen; leaving a changed page validates (applies) it; Apply
// applies the second; the status calls in order; PSM_CHANGED and
// PSM_UNCHANGED drive the Apply button; the sheet's end deactivates both.
TEST_F(PagesTest, SheetHostsPages) {
    _com_ptr_t<ITestValues> values(new Values, false);
    ui::SheetPages pages({Make(CLSID_NamePage), Make(CLSID_CountPage)}, {values.GetInterfacePtr()}, 0x0409);
    ASSERT_EQ(pages.Prepare(), S_OK);
    ASSERT_EQ(pages.Pages().size(), 2u);
    HWND sheet = OpenSheet(owner, pages);
    ASSERT_NE(sheet, nullptr);
    session->RunUntilIdle();
    if (std::getenv("UI_UPDATE_GOLDENS")) {  // for review
        HBITMAP shot = ui::Render(sheet);
        std::string why;
        gdi::WritePng(shot, std::string(QUILLON_TEST_DATA_DIR) + "/ui/png/hosting/page_sheet.png", why);
        DeleteObject(shot);
    }
    const std::string afterActivate = session->Dump();
    EXPECT_EQ(afterActivate, Golden("sheet_activated.golden", afterActivate));

    HWND name = session->WindowById(kNameEdit);
    ASSERT_NE(name, nullptr);
    HWND page0 = GetParent(name);
    // The page inside its container inside the sheet.
    EXPECT_EQ(GetParent(GetParent(page0)), sheet);
    RECT inner, outer;
    GetWindowRect(page0, &inner);
    GetWindowRect(GetParent(page0), &outer);
    EXPECT_EQ(inner.right - inner.left, outer.right - outer.left);
    EXPECT_GE(inner.right - inner.left, 240);
    EXPECT_GE(inner.bottom - inner.top, 130);
    EXPECT_EQ(Text(page0, kNameEdit), u"alpha");
    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
    EXPECT_FALSE(IsWindowEnabled(apply));
    SetDlgItemTextW(page0, kNameEdit, u"delta");
    EXPECT_EQ(values->name, u"delta");
    EXPECT_EQ(values->appliedName, u"alpha");
    EXPECT_TRUE(IsWindowEnabled(apply));

    // The sheet's loop gives the page its keystrokes: Tab moves to Bold.
    SetFocus(name);
    MSG tab{name, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(pages.TranslateSheetMessage(sheet, &tab));
    EXPECT_EQ(GetFocus(), GetDlgItem(page0, kBoldCheck));

    auto* tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    ASSERT_TRUE(session->Select(tabs, 1));
    session->RunUntilIdle();
    EXPECT_EQ(values->appliedName, u"delta");
    EXPECT_FALSE(IsWindowEnabled(apply));
    EXPECT_FALSE(IsWindowVisible(name));
    EXPECT_EQ(Text(page0, kNameEdit), u"delta");
    const std::string afterHide = session->Dump();
    EXPECT_EQ(afterHide, Golden("sheet_hidden.golden", afterHide));

    HWND count = session->WindowById(kCountEdit);
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(IsWindowVisible(count));
    EXPECT_EQ(Text(GetParent(count), kCountEdit), u"3");
    SetDlgItemTextW(GetParent(count), kCountEdit, u"12");
    EXPECT_EQ(values->count, 12);
    EXPECT_EQ(values->appliedCount, 3);
    EXPECT_TRUE(IsWindowEnabled(apply));
    ASSERT_TRUE(session->Click(apply));
    session->RunUntilIdle();
    EXPECT_EQ(values->appliedCount, 12);
    EXPECT_FALSE(IsWindowEnabled(apply));
    // each page dirty|validate then clean, the first on leaving it
    EXPECT_EQ(Calls(pages.StatusCalls()), "0:3 0:4 1:3 1:4 ");

    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    EXPECT_EQ(SendMessageW(sheet, PSM_GETRESULT, 0, 0), 1);
    DestroyWindow(sheet);
    session->RunUntilIdle();
    EXPECT_EQ(session->WindowById(kNameEdit), nullptr);
    EXPECT_EQ(session->WindowById(kCountEdit), nullptr);
    EXPECT_EQ(values->appliedName, u"delta");
}

// A page whose Apply fails keeps the sheet on it, whichever way it is left.
TEST_F(PagesTest, SheetKeepsAPageThatCannotApply) {
    const struct Case {
        const char* how;
        int button;  // PSBTN_ to press, or -1 for the other tab
    } cases[] = {{"other tab", -1}, {"Apply", PSBTN_APPLYNOW}, {"OK", PSBTN_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        _com_ptr_t<ITestValues> values(new Values, false);
        _com_ptr_t<IPropertyPage> stubborn(new StubbornPage, false);
        ui::SheetPages pages({stubborn, Make(CLSID_NamePage)}, {values.GetInterfacePtr()}, 0x0409);
        ASSERT_EQ(pages.Prepare(), S_OK);
        HWND sheet = OpenSheet(owner, pages);
        ASSERT_NE(sheet, nullptr);
        session->RunUntilIdle();
        HWND count = session->WindowById(kCountEdit);
        ASSERT_NE(count, nullptr);
        SetDlgItemTextW(GetParent(count), kCountEdit, u"7");
        auto* tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
        if (c.button < 0) {
            session->Select(tabs, 1);
        } else {
            SendMessageW(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(c.button), 0);
        }
        session->RunUntilIdle();
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), reinterpret_cast<LRESULT>(GetParent(GetParent(count))));
        EXPECT_TRUE(IsWindowVisible(count));
        EXPECT_EQ(SendMessageW(sheet, PSM_GETRESULT, 0, 0), -1);  // not ended
        EXPECT_EQ(session->WindowById(kNameEdit), nullptr);       // the second page never made
        DestroyWindow(sheet);
        session->RunUntilIdle();
        EXPECT_EQ(session->WindowById(kCountEdit), nullptr);
    }
}

// A page refusing the objects: no sheet pages, nothing held.
TEST_F(PagesTest, SheetPagesRefusedObjects) {
    _com_ptr_t<IOther> other(new Other, false);
    ui::SheetPages pages({Make(CLSID_CountPage), Make(CLSID_NamePage)}, {other.GetInterfacePtr()}, 0x0409);
    EXPECT_EQ(pages.Prepare(), E_NOINTERFACE);
    EXPECT_TRUE(pages.Pages().empty());
}

}  // namespace
}  // namespace pagetest
