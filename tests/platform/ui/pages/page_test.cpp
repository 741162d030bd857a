// Pages in a site: style rewriting, the site contract and its order,
// objects refused, activation twice, deactivation inside a page's message.
#include "tests/platform/ui/pages/pages_fixture.h"

namespace pagetest {
namespace {

const RECT kPlace{10, 20, 250, 150};

// Whatever frame the template has, the page is a control-parent child at
// the site's rectangle, hidden until Show.
TEST_F(PagesTest, StylesRewrittenOnActivate) {
    const struct Case {
        const char* what;
        DWORD style, ex;
    } cases[] = {
        {"caption, system menu, modal frame", kEditorStyle, WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME},
        {"caption only", WS_POPUP | WS_CAPTION, 0},
        {"system menu only", WS_POPUP | WS_SYSMENU, WS_EX_WINDOWEDGE},
        {"bare child", WS_CHILD, 0},
        {"visible popup", WS_POPUP | WS_VISIBLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterTemplates({{kStyleTemplate, PageTemplate(u"Styled", c.style, c.ex, {})}});
        class StylePage final : public ui::DialogPage {
        public:
            StylePage() : DialogPage(Module(), kStyleTemplate, u"Styled") {}
            const IID& ObjectInterface() const override { return IID_ITestValues; }
            void Load(HWND) override {}
            bool Store(HWND, int, int) override { return false; }
            HRESULT Commit() override { return S_OK; }
        };
        _com_ptr_t<IPropertyPage> page(new StylePage, false);
        ASSERT_EQ(page->Activate(owner, &kPlace, FALSE), S_OK);
        HWND w = PageWindow(owner);
        ASSERT_NE(w, nullptr);
        const DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
        const DWORD ex = static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE));
        EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_POPUP | DS_MODALFRAME | WS_VISIBLE), 0u);
        EXPECT_EQ(style & (WS_CHILD | DS_CONTROL), static_cast<DWORD>(WS_CHILD | DS_CONTROL));
        EXPECT_EQ(ex & (WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME), 0u);
        EXPECT_NE(ex & WS_EX_CONTROLPARENT, 0u);
        RECT r;
        GetWindowRect(w, &r);
        POINT o{0, 0};
        ClientToScreen(owner, &o);
        EXPECT_EQ(r.left - o.x, kPlace.left);
        EXPECT_EQ(r.top - o.y, kPlace.top);
        EXPECT_EQ(r.right - r.left, kPlace.right - kPlace.left);
        EXPECT_EQ(GetParent(w), owner);
        EXPECT_EQ(page->Show(SW_SHOW), S_OK);
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_EQ(page->Deactivate(), S_OK);
        EXPECT_FALSE(IsWindow(w));
    }
}

// The change is in the objects when the site hears of it; dirty only
// after a change since the last apply; Apply writes back and reports clean.
TEST_F(PagesTest, SiteHearsOfChangesAfterTheObjectsHoldThem) {
    _com_ptr_t<IPropertyPage> page = Make(CLSID_NamePage);
    _com_ptr_t<ITestValues> values(new Values, false);
    _com_ptr_t<RecordingSite> site(new RecordingSite, false);
    std::vector<std::u16string> seen;
    site->hook = [&](DWORD) { seen.push_back(values->name); };
    IUnknown* objs[] = {values.GetInterfacePtr()};
    ASSERT_EQ(page->SetPageSite(site), S_OK);
    ASSERT_EQ(page->SetObjects(1, objs), S_OK);
    ASSERT_EQ(page->Activate(owner, &kPlace, FALSE), S_OK);
    HWND w = PageWindow(owner);
    EXPECT_EQ(Text(w, kNameEdit), u"alpha");  // loaded without a report
    EXPECT_TRUE(site->calls.empty());
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    SetDlgItemTextW(w, kNameEdit, u"beta");
    EXPECT_EQ(site->calls, (std::vector<DWORD>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE}));
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"beta"}));
    EXPECT_EQ(values->appliedName, u"alpha");
    EXPECT_EQ(page->IsPageDirty(), S_OK);

    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(values->appliedName, u"beta");
    EXPECT_EQ(site->calls.back(), static_cast<DWORD>(PROPPAGESTATUS_CLEAN));
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page->Apply(), S_OK);  // clean: nothing to write
    EXPECT_EQ(site->calls.size(), 2u);

    // Hidden, the controls keep their state; after Deactivate the values
    // live on in the objects and come back with the next window.
    EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    session->Click(GetDlgItem(w, kBoldCheck));
    EXPECT_TRUE(values->bold);
    EXPECT_EQ(page->Show(SW_HIDE), S_OK);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(IsDlgButtonChecked(w, kBoldCheck), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(Text(w, kNameEdit), u"beta");
    EXPECT_EQ(page->Deactivate(), S_OK);
    ASSERT_EQ(page->Activate(owner, &kPlace, FALSE), S_OK);
    w = PageWindow(owner);
    EXPECT_EQ(Text(w, kNameEdit), u"beta");
    EXPECT_EQ(IsDlgButtonChecked(w, kBoldCheck), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(page->IsPageDirty(), S_OK);  // the bold change is not applied yet
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
}

// An object without the page's interface is refused and none is kept;
// Apply then changes nothing and says so. (0, null) releases the objects.
TEST_F(PagesTest, ObjectsWithoutTheInterfaceAreRefused) {
    _com_ptr_t<IPropertyPage> page = Make(CLSID_NamePage);
    _com_ptr_t<ITestValues> values(new Values, false);
    _com_ptr_t<IOther> other(new Other, false);
    IUnknown* good[] = {values.GetInterfacePtr()};
    IUnknown* mixed[] = {values.GetInterfacePtr(), other.GetInterfacePtr()};
    const ULONG base = values->AddRef() - 1;
    values->Release();

    ASSERT_EQ(page->SetObjects(1, good), S_OK);
    EXPECT_EQ(values->AddRef() - 1, base + 1);
    values->Release();
    EXPECT_EQ(page->SetObjects(2, mixed), E_NOINTERFACE);
    EXPECT_EQ(values->AddRef() - 1, base);  // neither the old nor the new kept
    values->Release();
    EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
    values->name = u"kept";
    EXPECT_EQ(page->Apply(), E_UNEXPECTED);
    EXPECT_EQ(values->appliedName, u"alpha");

    ASSERT_EQ(page->SetObjects(1, good), S_OK);
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(values->AddRef() - 1, base);
    values->Release();
}

// GetPageInfo's strings are the caller's task memory; the size is the
// template's in pixels.
TEST_F(PagesTest, PageInfoInTaskMemory) {
    _com_ptr_t<IPropertyPage> page = Make(CLSID_CountPage);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(com::LiveTaskBlocks(), blocks + 1);
    EXPECT_EQ(std::u16string(info.pszTitle), u"Count");
    EXPECT_EQ(info.size.cx, 240);  // 160 * 6 / 4
    EXPECT_EQ(info.size.cy, 130);  // 80 * 13 / 8
    EXPECT_EQ(info.pszDocString, nullptr);
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
}

// A second Activate without Deactivate replaces the first window.
TEST_F(PagesTest, ActivatingTwiceKeepsOneWindow) {
    _com_ptr_t<IPropertyPage> page = Make(CLSID_CountPage);
    _com_ptr_t<ITestValues> values(new Values, false);
    IUnknown* objs[] = {values.GetInterfacePtr()};
    ASSERT_EQ(page->SetObjects(1, objs), S_OK);
    ASSERT_EQ(page->Activate(owner, &kPlace, FALSE), S_OK);
    HWND first = PageWindow(owner);
    ASSERT_EQ(page->Activate(owner, &kPlace, FALSE), S_OK);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(DialogChildren(owner), 1);
    page->Deactivate();
    EXPECT_EQ(DialogChildren(owner), 0);
    page->SetObjects(0, nullptr);
}

// A site that deactivates (and lets go of) the page while the page reports
// a change: the page's message finishes on a live window first.
TEST_F(PagesTest, DeactivateInsideThePagesOwnMessage) {
    _com_ptr_t<IPropertyPage> page = Make(CLSID_NamePage);
    _com_ptr_t<ITestValues> values(new Values, false);
    _com_ptr_t<RecordingSite> site(new RecordingSite, false);
    IUnknown* objs[] = {values.GetInterfacePtr()};
    page->SetPageSite(site);
    page->SetObjects(1, objs);
    ASSERT_EQ(page->Activate(owner, &kPlace, FALSE), S_OK);
    HWND w = PageWindow(owner);
    HWND edit = GetDlgItem(w, kNameEdit);
    bool aliveInside = false;
    IPropertyPage* raw = page.Detach();  // the site holds the last reference
    site->hook = [&](DWORD) {
        EXPECT_EQ(raw->Deactivate(), S_OK);
        aliveInside = IsWindow(w) && IsWindow(edit);
        raw->SetPageSite(nullptr);
        raw->SetObjects(0, nullptr);
        raw->Release();
    };
    SetDlgItemTextW(w, kNameEdit, u"gamma");
    EXPECT_TRUE(aliveInside);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(values->name, u"gamma");
}

}  // namespace
}  // namespace pagetest
