// The host's object set: objects once each, in the order added, handed out
// from the last reset; removal by identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/taskmem.h"
#include "platform/com/uid.h"
#include "platform/host/carto/ChartObjects.h"
#include "platform/host/carto/PropertySheet.h"
#include "platform/host/carto/TextObjects.h"
#include "platform/host/iids.h"
#include "platform/pannery/PropertyPage.h"
#include "platform/ui/pages/frame.h"
#include "platform/ui/test/session.h"
#include "platform/win32/registry.h"
#include "tests/platform/host/carto/CloneHelpers.h"
#include "tests/support/RegistryDump.h"
#include "tests/symbology/ModalHost.h"

namespace {

// The two chart symbols only serve as distinct COM objects. Three successful Adds leave a count of
// 2, the walk gives a, then b, and once a is removed b is the first object after Reset.
TEST(HostSet, OrderIdentityAndRemoval) {
    _com_ptr_t<IHostSet> set = hostcarto::NewSet();
    _com_ptr_t<IUnknown> a(hostcarto::NewBarChartSymbol()), b(hostcarto::NewPieChartSymbol());
    ASSERT_EQ(set->Add(a), S_OK);
    ASSERT_EQ(set->Add(b), S_OK);
    // Asking an object for another interface can give a different pointer value, so the set has to
    // compare COM identity and not raw addresses.
    _com_ptr_t<IHostChart3D> sameAsA(a);
    // A duplicate is answered with S_OK just like a new object, so a caller can tell the two apart
    // only by the count.
    ASSERT_EQ(set->Add(sameAsA), S_OK);  // the same object through another interface
    EXPECT_EQ(set->Add(nullptr), E_POINTER);
    long count = 0;
    set->get_Count(&count);
    EXPECT_EQ(count, 2);

    _com_ptr_t<IUnknown> first, second, none;
    // No Reset comes before this walk: a set that was only added to starts at its first object.
    EXPECT_EQ(set->Next(&first), S_OK);
    EXPECT_EQ(set->Next(&second), S_OK);
    EXPECT_EQ(set->Next(&none), S_FALSE);
    EXPECT_FALSE(none);
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, b);

    VARIANT_BOOL found = VARIANT_FALSE;
    set->Find(sameAsA, &found);
    EXPECT_EQ(found, VARIANT_TRUE);
    // Added through one interface and again through the other, the object is a single entry.
    // Removing it through either pointer takes it out, and the second Remove finds nothing and
    // says S_FALSE.
    EXPECT_EQ(set->Remove(sameAsA), S_OK);
    EXPECT_EQ(set->Remove(a), S_FALSE);
    set->Find(a, &found);
    EXPECT_EQ(found, VARIANT_FALSE);
    // The walk above ran to its end, so without this Reset the next call would have nothing to
    // give.
    set->Reset();
    first = nullptr;
    EXPECT_EQ(set->Next(&first), S_OK);
    EXPECT_EQ(first, b);
    set->RemoveAll();
    set->get_Count(&count);
    EXPECT_EQ(count, 0);
}

}  // namespace

// The host's property sheet class: the pages of its categories that apply
// to the set's objects, by priority, over copies of the objects; Cancel
// leaves the set and its objects as they were, OK puts the edited copies in.
// The sheet's window tree: tests/data/host/carto/property_sheet.tree.
namespace {

// One category and four page classes, whose ids differ in the first field and the last byte. The
// sheet has to find the pages through the category keys that InCategory writes for these ids.
const GUID kCategory = {0x6C0F3A10, 0x51D2, 0x4B7E, {0x8A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x01}};
const CLSID kLatePage = {0x6C0F3A11, 0x51D2, 0x4B7E, {0x8A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x02}};
const CLSID kEarlyPage = {0x6C0F3A12, 0x51D2, 0x4B7E, {0x8A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x03}};
const CLSID kNeverPage = {0x6C0F3A13, 0x51D2, 0x4B7E, {0x8A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x04}};
const CLSID kMissingPage = {0x6C0F3A14, 0x51D2, 0x4B7E, {0x8A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x05}};

// A page over line callouts: dirty once shown, its Apply sets every
// object's gap to 5. It applies unless made as "Never".
class GapPage final : public com::Object<IPropertyPage, IHostPageContext> {
public:
    GapPage(const char16_t* title, LONG priority, bool applies)
        : title_(title), priority_(priority), applies_(applies) {}
    // Keeps a reference to the site, which Show needs to report the page dirty. Passing null lets
    // the site go.
    HRESULT SetPageSite(IPropertyPageSite* site) override {
        site_ = site;
        return S_OK;
    }
    // The window has no WS_VISIBLE, so it stays hidden until Show. The rectangle holds edges while
    // the call wants a width and height: left 10 and right 310 give a width of 300.
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL) override {
        window_ = CreateWindowExW(0, u"Static", title_, WS_CHILD, rect->left, rect->top, rect->right - rect->left,
                                  rect->bottom - rect->top, parent, nullptr, nullptr, nullptr);
        return window_ ? S_OK : E_FAIL;
    }
    // Clearing the handle makes a second Deactivate harmless and keeps Show from using a destroyed
    // window. The site and the objects are kept.
    HRESULT Deactivate() override {
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
        return S_OK;
    }
    HRESULT GetPageInfo(PROPPAGEINFO* info) override {
        const std::u16string title(title_);
        // The caller of GetPageInfo frees the title with CoTaskMemFree, so it must come from this
        // allocator. The extra element is for the terminator: "Early" takes 6 units, 12 bytes.
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(char16_t)));
        std::copy(title.c_str(), title.c_str() + title.size() + 1, info->pszTitle);
        info->size = SIZE{300, 150};
        // The unused strings are set to null because the structure belongs to the caller and may
        // hold anything on entry.
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }
    // All or nothing: the first object that is no line callout drops those already taken and
    // refuses the whole list, so Apply can never edit part of a refused selection. The old list
    // goes first in either case.
    HRESULT SetObjects(ULONG count, IUnknown** objects) override {
        objects_.clear();
        for (ULONG i = 0; i < count; ++i) {
            _com_ptr_t<IHostLineCallout> c;
            if (FAILED(objects[i]->QueryInterface(IID_IHostLineCallout, reinterpret_cast<void**>(&c)))) {
                objects_.clear();
                return E_NOINTERFACE;
            }
            objects_.push_back(c);
        }
        return S_OK;
    }
    HRESULT Show(UINT show) override {
        if (window_) ShowWindow(window_, static_cast<int>(show));
        // Reporting dirty on show takes the place of a user's edit. It is what lets the test
        // expect an enabled Apply button without typing anything into the page.
        if (site_ && show != SW_HIDE) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
        return S_OK;
    }
    HRESULT Move(LPCRECT) override { return S_OK; }
    // S_OK means dirty in this interface and S_FALSE clean. The page stays dirty even after Apply,
    // and applying again just writes the same gap.
    HRESULT IsPageDirty() override { return S_OK; }
    // Edits exactly the objects handed to SetObjects. Whether those are copies or the caller's own
    // is up to the sheet, and that is what the first sheet test finds out.
    HRESULT Apply() override {
        for (const auto& c : objects_) c->put_Gap(5);
        return S_OK;
    }
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

    // A lower number comes first: the page with 10 is expected before the one with 20.
    HRESULT get_Priority(LONG* priority) override {
        *priority = priority_;
        return S_OK;
    }
    // Ignores the object it is asked about and gives the fixed answer. The "Never" page has
    // priority 0, so it would be the first tab if the sheet did not heed this.
    HRESULT Applies(VARIANT, VARIANT_BOOL* applies) override {
        *applies = applies_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT CreateDefaultObject(VARIANT, VARIANT*) override { return E_NOTIMPL; }
    HRESULT QueryObject(VARIANT) override { return E_NOTIMPL; }
    HRESULT GetHelpFile(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetHelpId(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT Cancel() override { return S_OK; }

private:
    // Only the pointer is kept, so the text must outlive the page. The titles used here are string
    // literals.
    const char16_t* title_;
    LONG priority_;
    bool applies_;
    _com_ptr_t<IPropertyPageSite> site_;
    std::vector<_com_ptr_t<IHostLineCallout>> objects_;
    HWND window_ = nullptr;
};

// The result of CreateInstance is dropped. A class that cannot be created shows as a null pointer,
// which Sheet and the tests check for.
template <class I>
_com_ptr_t<I> Made(const CLSID& clsid) {
    _com_ptr_t<I> p;
    p.CreateInstance(clsid);
    return p;
}

// The key itself is the membership, and no value is written. RegCreateKeyExW makes every missing
// level of the path, so this also works for a class id that has no registration of its own.
void InCategory(const CLSID& clsid) {
    HKEY key = nullptr;
    const std::u16string path =
        u"CLSID\\" + com::GuidText(clsid) + u"\\Implemented Categories\\" + com::GuidText(kCategory);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class HostPropertySheet : public ::testing::Test {
protected:
    // Being a member, it exists before SetUp writes the first key, and being declared first, it is
    // destroyed after the session and the modal host.
    testsupport::ScratchRegistry registry;
    void SetUp() override {
        // Installed before the session is made and removed only after Finish, so that failures
        // reported at either end of the session still fail the test.
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        modal = std::make_unique<symbology_test::ModalHost>();
        com::RegisterComClasses();  // the identifier object
        hostcarto::RegisterTextClasses();
        hostcarto::RegisterSetClass();
        hostcarto::RegisterPropertySheetClass();
        // Late is registered ahead of Early on purpose: the expected tab order Early, Late can
        // then come only from the priorities.
        Page(kLatePage, u"Late", 20, true);
        Page(kEarlyPage, u"Early", 10, true);
        Page(kNeverPage, u"Never", 0, false);
        InCategory(kMissingPage);  // in the category, but no class: skipped
    }
    void TearDown() override {
        // kMissingPage is not in this list because no class was ever registered for it.
        for (const CLSID* c : {&kLatePage, &kEarlyPage, &kNeverPage}) com::UnregisterClass(*c);
        hostcarto::UnregisterPropertySheetClass();
        hostcarto::UnregisterSetClass();
        hostcarto::UnregisterTextClasses();
        // Taken down in the reverse of the order in SetUp: the modal host goes while the session
        // still exists.
        modal.reset();
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    void Page(const CLSID& clsid, const char16_t* title, LONG priority, bool applies) {
        // Drops a registration that may be left under this id, so that the one below, with its own
        // title and priority, is the one in force.
        com::UnregisterClass(clsid);
        // The values are captured by copy because the factory runs long after Page has returned,
        // and each call makes a fresh page. The cast names one interface, since a page reaches
        // IUnknown through two of them.
        ASSERT_TRUE(com::RegisterClass(clsid, u"", [=](IUnknown** out) {
            *out = static_cast<IPropertyPage*>(new GapPage(title, priority, applies));
            return S_OK;
        }));
        InCategory(clsid);
    }
    // Gives a sheet limited to one category, or null when its class cannot be created. If only the
    // identifier fails, the sheet comes back without a category, which EditProperties answers with
    // E_FAIL.
    static _com_ptr_t<IHostPropertySheet> Sheet(const GUID& category) {
        _com_ptr_t<IHostPropertySheet> sheet = Made<IHostPropertySheet>(CLSID_HostPropertySheet);
        _com_ptr_t<IUID> uid = Made<IUID>(CLSID_UID);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(com::GuidText(category).c_str());
        if (uid) uid->put_Value(v);
        // Frees the string allocated above, as the variant owns it.
        VariantClear(&v);
        if (sheet && uid) sheet->AddCategoryID(uid);
        if (sheet) sheet->put_CategoryPagesOnly(VARIANT_TRUE);
        return sheet;
    }
    static double GapOf(IUnknown* callout) {
        // A gap of -1 in a failure message means that get_Gap wrote nothing.
        double gap = -1;
        carto_test::As<IHostLineCallout>(callout)->get_Gap(&gap);
        return gap;
    }

    std::unique_ptr<ui::test::Session> session;
    std::unique_ptr<symbology_test::ModalHost> modal;
};

// Both cases share one sheet and one callout but use a new set each. The second run therefore also
// shows that a sheet can be used again after OK.
TEST_F(HostPropertySheet, PagesByPriorityOverCopies) {
    _com_ptr_t<IHostPropertySheet> sheet = Sheet(kCategory);
    ASSERT_TRUE(sheet);
    _com_ptr_t<IUnknown> callout(hostcarto::NewTextBackground(CLSID_LineCallout));
    const double gap = GapOf(callout);
    // Apply writes 5, so a callout that began with 5 would make the later checks prove nothing.
    ASSERT_NE(gap, 5);

    struct Case {
        const char* end;
        VARIANT_BOOL ok;
    };
    std::string tree;  // the window tree as the sheet shows its first page
    // The buttons are named by their standard ids: 1 is OK and 2 is Cancel.
    for (const Case c : {Case{"Click 1\n", VARIANT_TRUE}, Case{"Click 2\n", VARIANT_FALSE}}) {
        SCOPED_TRACE(c.end);
        _com_ptr_t<IHostSet> set = hostcarto::NewSet();
        set->Add(callout);
        std::vector<std::u16string> tabs;
        bool applies = false;
        HRESULT hr = E_FAIL;
        VARIANT_BOOL ok = VARIANT_FALSE;
        // EditProperties does not return until the sheet closes, so the script drives it from
        // within. The last callback reads the tabs and the Apply button while their windows still
        // exist.
        modal->Run(
            *session, [&] { hr = sheet->EditProperties(set, modal->window, &ok); },
            std::string("Advance 20\nClick ") + std::to_string(IDC_PAGE_APPLY) + "\n" + c.end,
            [&] {
                tabs = symbology_test::TabTexts(session->WindowById(IDC_PAGE_TABS));
                applies = IsWindowEnabled(session->WindowById(IDC_PAGE_APPLY)) != FALSE;
                if (tree.empty()) tree = session->Dump();
            });
        EXPECT_TRUE(applies);  // Apply runs before the end in both cases
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(tabs, (std::vector<std::u16string>{u"Early", u"Late"}));
        long count = 0;
        set->get_Count(&count);
        ASSERT_EQ(count, 1);
        _com_ptr_t<IUnknown> held;
        // Starts from the first object wherever the sheet's own walk through the set ended.
        set->Reset();
        set->Next(&held);
        EXPECT_EQ(GapOf(callout), gap);  // the caller's object is never edited
        // After OK the set still counts one object, but a different one, with a gap of 5. After
        // Cancel it holds the original, although Apply had already run, so Apply reached only the
        // copy.
        if (c.ok == VARIANT_TRUE) {
            EXPECT_NE(held, callout);
            EXPECT_EQ(GapOf(held), 5);
        } else {
            EXPECT_EQ(held, callout);
        }
    }
    symbology_test::ExpectTextAsGolden(tree, QUILLON_TEST_DATA_DIR "/host/carto/property_sheet.tree");
}

// No category, an empty set, or no page that applies: no sheet is shown.
TEST_F(HostPropertySheet, NothingToShow) {
    // No page is ever entered under this category id.
    const GUID kEmpty = {0x6C0F3A1F, 0x51D2, 0x4B7E, {0x8A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x0F}};
    _com_ptr_t<IUnknown> callout(hostcarto::NewTextBackground(CLSID_LineCallout));
    _com_ptr_t<IUnknown> text(hostcarto::NewTextSymbol());
    _com_ptr_t<IHostSet> withCallout = hostcarto::NewSet(), withText = hostcarto::NewSet(), empty = hostcarto::NewSet();
    withCallout->Add(callout);
    withText->Add(text);  // the pages apply but refuse a text symbol
    _com_ptr_t<IHostPropertySheet> bare = Made<IHostPropertySheet>(CLSID_HostPropertySheet);
    ASSERT_TRUE(bare);
    // Only a sheet without any category is an error. The three cases where nothing fits give
    // S_FALSE, so a caller testing with FAILED alone would not notice them.
    struct Case {
        const char* name;
        _com_ptr_t<IHostPropertySheet> sheet;
        IHostSet* set;
        HRESULT hr;
    } cases[] = {
        {"no category", bare, withCallout, E_FAIL},
        {"empty set", Sheet(kCategory), empty, S_FALSE},
        {"category without pages", Sheet(kEmpty), withCallout, S_FALSE},
        {"the pages refuse the object", Sheet(kCategory), withText, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true so that the check below proves EditProperties writes false itself, on the
        // error as well as on S_FALSE.
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ(c.sheet->EditProperties(c.set, nullptr, &ok), c.hr);
        EXPECT_EQ(ok, VARIANT_FALSE);
    }
    // The results alone could also follow a sheet that opened and closed, so this checks that no
    // modal call was made.
    EXPECT_TRUE(session->ModalCalls().empty());
    _com_ptr_t<IUnknown> held;
    withCallout->Reset();
    withCallout->Next(&held);
    EXPECT_EQ(held, callout);
    _com_ptr_t<IUID> bad = Made<IUID>(CLSID_UID);
    EXPECT_EQ(bare->AddCategoryID(bad), E_INVALIDARG);  // no value set
    EXPECT_EQ(bare->AddCategoryID(nullptr), E_POINTER);
}

}  // namespace
