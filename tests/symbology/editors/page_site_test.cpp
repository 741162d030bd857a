// The editors' page machinery: pages found in a category, ordered by
// priority, named on a tab strip, hosted and shown by the site control,
// told the unit, and applied when dirty. Recording pages stand for the page
// classes; the last test hosts the library's own fill pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/taskmem.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/test/session.h"
#include "symbology/editors/PageSite.h"
#include "tests/symbology/ModalHost.h"
#include "symbology/module/PageClasses.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"
#include "tests/support/RegistryDump.h"
#include "tests/symbology/editors/TestPageBase.h"

namespace {

using symbology::ListedPage;
using symbology::PageList;
using symbology::PageListRequest;

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// What a recording page was told, in order, shared by all of them.
std::vector<std::string> gLog;

struct PageTraits {
    std::u16string title;
    LONG priority = 0;
    bool applies = true;
    bool dirty = false;
};

// A page class's object: its applicability, priority and title from the
// traits, every call recorded as "<title>.<call>".
class RecordingPage final
    : public symbology_test::TestPageBase<IPropertyPage, IHostPageContext, IPageUnits, IReadOnlyEditing> {
public:
    explicit RecordingPage(PageTraits traits) : traits_(std::move(traits)) {}

    HRESULT SetPageSite(IPropertyPageSite* site) override {
        site_ = site;
        Log(site ? "site" : "site(null)");
        return S_OK;
    }
    HRESULT Activate(HWND, LPCRECT r, BOOL modal) override {
        Log("activate(" + std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) +
            "," + std::to_string(r->bottom) + (modal ? ",modal)" : ")"));
        return S_OK;
    }
    HRESULT Deactivate() override {
        Log("deactivate");
        return S_OK;
    }
    HRESULT GetPageInfo(PROPPAGEINFO* info) override {
        info->pszTitle = Copy(traits_.title);
        info->pszDocString = Copy(u"doc");
        info->pszHelpFile = Copy(u"help");
        return S_OK;
    }
    HRESULT SetObjects(ULONG count, IUnknown** objects) override {
        objects_.assign(objects, objects + count);
        Log("objects(" + std::to_string(count) + ")");
        return S_OK;
    }
    HRESULT Show(UINT cmd) override {
        Log(cmd == SW_HIDE ? "hide" : "show");
        return S_OK;
    }
    HRESULT IsPageDirty() override { return traits_.dirty ? S_OK : S_FALSE; }
    HRESULT Apply() override {
        Log("apply");
        return S_OK;
    }

    HRESULT get_Priority(LONG* p) override {
        *p = traits_.priority;
        return S_OK;
    }
    HRESULT Applies(VARIANT objects, VARIANT_BOOL* applies) override {
        const bool one = objects.vt == (VT_ARRAY | VT_UNKNOWN) && objects.parray &&
                         objects.parray->rgsabound[0].cElements == 1;
        Log(one ? "applies?" : "applies?(bad)");
        *applies = traits_.applies ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    HRESULT put_Units(LONG u) override {
        Log("units(" + std::to_string(u) + ")");
        return S_OK;
    }
    HRESULT get_Units(LONG* u) override {
        *u = 2;
        return S_OK;
    }
    HRESULT put_ReadOnly(VARIANT_BOOL r) override {
        Log(r ? "readonly" : "readwrite");
        return S_OK;
    }
    HRESULT get_ReadOnly(VARIANT_BOOL* r) override {
        *r = VARIANT_FALSE;
        return S_OK;
    }

    void Change() { site_->OnStatusChange(PROPPAGESTATUS_DIRTY); }
    std::vector<IUnknown*> objects_;

private:
    ~RecordingPage() override { gLog.push_back(Narrow(traits_.title) + ".gone"); }
    void Log(const std::string& what) { gLog.push_back(Narrow(traits_.title) + "." + what); }
    static LPOLESTR Copy(const std::u16string& s) {
        auto* p = static_cast<char16_t*>(CoTaskMemAlloc((s.size() + 1) * sizeof(char16_t)));
        std::char_traits<char16_t>::copy(p, s.c_str(), s.size() + 1);
        return p;
    }
    PageTraits traits_;
    IPropertyPageSite* site_ = nullptr;
};

const CATID kCategory = {0x5E1E0000, 0x1234, 0x4321, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11}};

// A class of the category: classes numbered in the order the category
// lists them (their identifiers ascend).
CLSID ClassNumber(int n) {
    return CLSID{0x5E1E1000u + static_cast<unsigned>(n), 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}

class PageSite : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        session = std::make_unique<ui::test::Session>();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TEditorDialog";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        dialog = CreateWindowExW(0, u"TEditorDialog", u"Editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300,
                                 nullptr, nullptr, nullptr, nullptr);
        tabs = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE, 200, 10, 280, 20, dialog,
                               reinterpret_cast<HMENU>(2666), nullptr, nullptr);
        area = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 200, 40, 280, 200, dialog,
                               reinterpret_cast<HMENU>(2673), nullptr, nullptr);
        site = symbology::SymbolEditorPageSite::Create(area);
        site->SetInnerSite(&own);
    }
    void TearDown() override {
        symbology::ClearPageTabs(tabs);
        site->Close();
        site = nullptr;
        for (int n : registered) com::UnregisterClass(ClassNumber(n));
        DestroyWindow(dialog);
        UnregisterClassW(u"TEditorDialog", nullptr);
        session->Finish();
        session.reset();
    }

    // Registers the pages as the category's classes 0, 1, ...
    void Register(const std::vector<PageTraits>& traitsList) {
        for (std::size_t i = 0; i < traitsList.size(); ++i) {
            const int n = static_cast<int>(i);
            const CLSID clsid = ClassNumber(n);
            const PageTraits traits = traitsList[i];
            ASSERT_TRUE(com::RegisterClass(clsid, u"", [traits](IUnknown** out) {
                *out = static_cast<IPropertyPage*>(new RecordingPage(traits));
                return S_OK;
            }));
            registered.push_back(n);
            HKEY key = nullptr;
            const std::u16string path =
                u"CLSID\\" + com::GuidText(clsid) + u"\\Implemented Categories\\" + com::GuidText(kCategory);
            ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, path.c_str(), &key), ERROR_SUCCESS);
            RegCloseKey(key);
        }
    }
    PageList Build(IUnknown* object, IUnknown* options = nullptr, bool readOnly = false) {
        PageListRequest request;
        request.category = kCategory;
        request.object = object;
        request.options = options;
        request.readOnly = readOnly;
        return symbology::BuildPageList(request);
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> out;
        for (const std::u16string& t : symbology_test::TabTexts(tabs)) out.push_back(Narrow(t));
        return out;
    }
    int Selected() { return static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)); }
    // The log entries of one kind ("show", "apply"), in order.
    static std::vector<std::string> Logged(const std::string& call) {
        std::vector<std::string> out;
        for (const std::string& e : gLog)
            if (e.size() > call.size() && e.compare(e.size() - call.size(), call.size(), call) == 0 &&
                e[e.size() - call.size() - 1] == '.')
                out.push_back(e.substr(0, e.size() - call.size() - 1));
        return out;
    }

    const testsupport::ScratchRegistry registry;
    std::unique_ptr<ui::test::Session> session;
    HWND dialog = nullptr, tabs = nullptr, area = nullptr;
    int changes = 0;
    symbology::EditorOwnSite own{[this] { ++changes; }};
    _com_ptr_t<symbology::SymbolEditorPageSite> site;
    std::vector<int> registered;
    _com_ptr_t<IHostSymbol> object = hostcarto::NewSymbolObject(hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleFill));
};

using Names = std::vector<std::string>;

// The insertion rule alone: ascending, and among equal priorities the page
// inserted later first.
TEST(PagePriority, InsertionOrder) {
    const struct Case {
        std::vector<LONG> priorities;  // in insertion order
        std::vector<int> order;        // insertion indexes in list order
    } cases[] = {
        {{5, 5}, {1, 0}},
        {{1, 2, 3}, {0, 1, 2}},
        {{3, 2, 1}, {2, 1, 0}},
        {{10, 30, 20, 20, 5}, {4, 0, 3, 2, 1}},
        {{0, -1, 0}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        PageList list;
        std::vector<IPropertyPage*> made;
        for (LONG p : c.priorities) {
            auto* page = new RecordingPage(PageTraits{u"p", p});
            made.push_back(page);
            _com_ptr_t<IPropertyPage> held;
            held.Attach(page);
            symbology::InsertByPriority(list, ListedPage{held, p});
        }
        ASSERT_EQ(list.size(), c.order.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].page.GetInterfacePtr(), made[static_cast<std::size_t>(c.order[i])]) << i;
    }
}

// Pages enumerated A then B with equal priority show as B, A; a lower
// priority goes first and a higher one last; a page that does not apply is
// skipped and let go. Each page is asked once with a one-element array and
// given the object (and the options object after it).
TEST_F(PageSite, PagesInPriorityOrderOnTheTabs) {
    Register({{u"A", 10}, {u"B", 10}, {u"Low", 1}, {u"Skipped", 0, false}, {u"High", 99}});
    _com_ptr_t<IHostSymbol> options = hostcarto::NewSymbolObject(hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine));
    PageList pages = Build(object, options);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(Logged("applies?"), (Names{"A", "B", "Low", "Skipped", "High"}));
    EXPECT_EQ(Logged("objects(2)"), (Names{"A", "B", "Low", "High"}));
    auto* a = static_cast<RecordingPage*>(pages[2].page.GetInterfacePtr());
    ASSERT_EQ(a->objects_.size(), 2u);
    EXPECT_EQ(a->objects_[0], static_cast<IUnknown*>(object.GetInterfacePtr()));
    EXPECT_EQ(a->objects_[1], static_cast<IUnknown*>(options.GetInterfacePtr()));
    EXPECT_EQ(Logged("gone"), (Names{"Skipped"}));
    EXPECT_TRUE(Logged("readonly").empty());

    EXPECT_EQ(symbology::FillPageTabs(tabs, std::move(pages), 7, *site), 0);
    EXPECT_EQ(Titles(), (Names{"Low", "B", "A", "High"}));
    EXPECT_EQ(Logged("units(7)"), (Names{"Low", "B", "A", "High"}));
    EXPECT_EQ(Logged("show"), (Names{"Low"}));
    EXPECT_EQ(site->HostedCount(), 4u);
}

// The tab titled like the one selected before (in any case) is selected
// after a rebuild; with none, the first.
TEST_F(PageSite, RebuildReselectsTheTitle) {
    Register({{u"General", 1}, {u"Mask", 2}, {u"Advanced", 3}});
    symbology::FillPageTabs(tabs, Build(object), 2, *site);
    SendMessageW(tabs, TCM_SETCURSEL, 1, 0);  // "Mask"
    com::UnregisterClass(ClassNumber(1));
    ASSERT_TRUE(com::RegisterClass(ClassNumber(1), u"", [](IUnknown** out) {
        *out = static_cast<IPropertyPage*>(new RecordingPage(PageTraits{u"MASK", 2}));
        return S_OK;
    }));
    gLog.clear();
    EXPECT_EQ(symbology::FillPageTabs(tabs, Build(object), 2, *site), 1);
    EXPECT_EQ(Titles(), (Names{"General", "MASK", "Advanced"}));
    EXPECT_EQ(Logged("show"), (Names{"MASK"}));
    // The old pages were deactivated and let go before the new ones came.
    EXPECT_EQ(Logged("deactivate"), (Names{"General", "Mask", "Advanced"}));
    Names gone = Logged("gone");
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (Names{"Advanced", "General", "Mask"}));

    com::UnregisterClass(ClassNumber(1));
    ASSERT_TRUE(com::RegisterClass(ClassNumber(1), u"", [](IUnknown** out) {
        *out = static_cast<IPropertyPage*>(new RecordingPage(PageTraits{u"Other", 2}));
        return S_OK;
    }));
    EXPECT_EQ(symbology::FillPageTabs(tabs, Build(object), 2, *site), 0);
}

// The site activates every page over the page area (the group box in the
// dialog's client coordinates), modal; showing another page hides the
// current one; change reports reach the editor only as exactly DIRTY.
TEST_F(PageSite, SiteHostsShowsAndReports) {
    Register({{u"One", 1}, {u"Two", 2}});
    symbology::FillPageTabs(tabs, Build(object), 2, *site);
    RECT r{};
    GetWindowRect(area, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    const std::string rect = "activate(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                             std::to_string(r.right) + "," + std::to_string(r.bottom) + ",modal)";
    EXPECT_EQ(Logged(rect), (Names{"One", "Two"}));
    gLog.clear();
    site->ShowPage(symbology::PageOfTab(tabs, 1));
    EXPECT_EQ(gLog, (Names{"One.hide", "Two.show"}));
    EXPECT_EQ(site->CurrentPage(), symbology::PageOfTab(tabs, 1));

    static_cast<RecordingPage*>(symbology::PageOfTab(tabs, 0))->Change();
    EXPECT_EQ(changes, 1);
    site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    EXPECT_EQ(changes, 1);
    site->PageChanged();
    EXPECT_EQ(changes, 2);
    LCID locale = 99;
    EXPECT_EQ(site->GetLocaleID(&locale), S_OK);
    EXPECT_EQ(locale, 0u);
    EXPECT_EQ(own.TranslateAccelerator(nullptr), E_POINTER);
    EXPECT_EQ(own.GetPageContainer(nullptr), E_POINTER);
}

// Units reach every page; OK applies the dirty pages only; a read-only
// editor makes the pages read-only; clearing lets every page go.
TEST_F(PageSite, UnitsApplyReadOnlyAndClear) {
    Register({{u"Clean", 1}, {u"Dirty", 2, true, true}, {u"Dirty2", 3, true, true}});
    symbology::FillPageTabs(tabs, Build(object, nullptr, true), 2, *site);
    EXPECT_EQ(Logged("readonly"), (Names{"Clean", "Dirty", "Dirty2"}));
    EXPECT_EQ(Logged("objects(1)"), (Names{"Clean", "Dirty", "Dirty2"}));
    gLog.clear();
    symbology::TellPagesUnits(tabs, 8);
    EXPECT_EQ(Logged("units(8)"), (Names{"Clean", "Dirty", "Dirty2"}));
    EXPECT_EQ(symbology::ApplyDirtyPages(tabs), 2);
    EXPECT_EQ(Logged("apply"), (Names{"Dirty", "Dirty2"}));
    gLog.clear();
    symbology::ClearPageTabs(tabs);
    site->Close();
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(Logged("gone"), (Names{"Clean", "Dirty", "Dirty2"}));
}

// No page applies: an empty strip, nothing shown, nothing applied.
TEST_F(PageSite, NoPageApplies) {
    Register({{u"No", 1, false}});
    EXPECT_EQ(symbology::FillPageTabs(tabs, Build(object), 2, *site), -1);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(site->CurrentPage(), nullptr);
    EXPECT_EQ(symbology::ApplyDirtyPages(tabs), 0);
}

// The library's own page classes over a simple fill symbol: the pages whose
// rows take a fill, titled by their dialogs, in priority order, the first
// one's window a child of the dialog over the page area.
TEST_F(PageSite, LibraryFillPages) {
    ASSERT_EQ(symbology::SelvaneRegisterServer(u"C:\\Selvane.dll"), S_OK);
    symbology::SelvaneModule().Server().AddToClassTable();
    PageListRequest request;
    request.category = symbology::CATID_SymbolPropertyPages;
    request.object = object;
    PageList pages = symbology::BuildPageList(request);
    std::vector<LONG> priorities;
    for (const ListedPage& p : pages) priorities.push_back(p.priority);
    EXPECT_TRUE(std::is_sorted(priorities.begin(), priorities.end()));
    std::size_t expected = 0;
    for (const symbology::PageClass& row : symbology::PageClasses()) {
        if (row.category != symbology::CATID_SymbolPropertyPages) continue;
        IUnknown* answer = nullptr;
        if (SUCCEEDED(object->QueryInterface(*row.kind, reinterpret_cast<void**>(&answer))) ||
            (row.orElse && SUCCEEDED(object->QueryInterface(*row.orElse, reinterpret_cast<void**>(&answer))))) {
            answer->Release();
            ++expected;
        }
    }
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(pages.size(), expected);
    EXPECT_EQ(symbology::FillPageTabs(tabs, std::move(pages), 2, *site), 0);
    const std::vector<std::string> titles = Titles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Simple Fill"), titles.end());
    session->RunUntilIdle();
    HWND page = GetWindow(area, GW_HWNDLAST);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetParent(page), dialog);
    EXPECT_TRUE(IsWindowVisible(page));
    RECT want{}, got{};
    GetWindowRect(area, &want);
    GetWindowRect(page, &got);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    symbology::ClearPageTabs(tabs);
    site->Close();
    EXPECT_EQ(symbology::SelvaneUnregisterServer(), S_OK);
}

}  // namespace
