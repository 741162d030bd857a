// Pannery's COM page and its dialog page, driven as a site drives them.
#include "platform/pannery/PropertyPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/taskmem.h"
#include "platform/com/unknown.h"
#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/test/session.h"
#include "platform/win32/module.h"

bool RegisterPanneryResources(HMODULE module);

namespace {

enum : UINT { kPage = 410, kPageEdit = 411 };

// The lambda runs on the first call alone, so the tests share one module handle and its resources
// are registered once. Later calls return the stored handle.
HINSTANCE Module() {
    static HMODULE m = [] {
        HMODULE h = win32::RegisterModule(u"pannery_page_test_module");
        RegisterPanneryResources(h);
        return h;
    }();
    return m;
}

inline constexpr IID IID_INamed = {0x5A1E0001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
// Adds no methods: answering this IID is how an object tells the page that it is one to take.
// Plain answers a different IID and so stands for the objects the page refuses.
struct INamed : IUnknown {
    static constexpr const IID& iid = IID_INamed;
};

// The page reads name and writes applied. Keeping them apart lets a test tell what was written
// back from what was loaded.
struct Named final : com::Object<INamed> {
    explicit Named(std::u16string n) : name(std::move(n)) {}
    std::u16string name;
    std::u16string applied;
};

inline constexpr IID IID_IPlain = {0x5A1E0002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};
struct IPlain : IUnknown {
    static constexpr const IID& iid = IID_IPlain;
};
struct Plain final : com::Object<IPlain> {};

// Keeps the flags of each status change in the order they arrive, so a test can look at the first
// and the last notification.
struct Site final : com::Object<IPropertyPageSite> {
    HRESULT OnStatusChange(DWORD flags) override {
        calls.push_back(flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* id) override {
        *id = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    std::vector<DWORD> calls;
};

// What the dialog page was asked to do.
struct Log {
    int made = 0;
    std::vector<bool> setActive;  // first-activation flag at each OnSetActive
    std::vector<std::u16string> loaded;
    int queryCancel = 0;
    int cancelled = 0;
    // The answer OnQueryCancel gives; a test sets it to false to play a page that refuses to
    // close.
    bool allowCancel = true;
};

// The text travels from the object into name_ on load, between name_ and the edit control through
// DoDataExchange, and from name_ into the object on apply. The steps are noted in the Log, which
// must outlive the page because only a reference is kept.
class NamePage final : public pannery::CComPropertyPage {
public:
    explicit NamePage(Log& log) : CComPropertyPage(kPage, 0), log_(log) {}
    // A successful QueryInterface adds a reference, which is given back at once because only the
    // answer matters here. The void pointer may be cast to IUnknown because INamed derives from it
    // alone.
    bool TakesObject(IUnknown* o) override {
        void* p = nullptr;
        if (FAILED(o->QueryInterface(IID_INamed, &p))) return false;
        static_cast<IUnknown*>(p)->Release();
        return true;
    }
    // The downcast relies on TakesObject: Named is the one class here that answers IID_INamed, so
    // another class answering it would break this cast and the one in ApplyToObject.
    void LoadFromObject(IUnknown* o) override {
        named_ = static_cast<Named*>(o);
        name_ = named_->name;
        log_.loaded.push_back(name_);
    }
    bool ApplyToObject(IUnknown* o) override {
        // Pulls the edit's text into name_ first; without it the object would get the text as it
        // was last loaded or exchanged, not what was typed since.
        UpdateData(TRUE);
        static_cast<Named*>(o)->applied = name_;
        return true;
    }
    BOOL OnSetActive() override {
        // Read before the base class runs, so the log holds the flag as it stood on entry.
        log_.setActive.push_back(IsFirstActivation());
        return CComPropertyPage::OnSetActive();
    }
    BOOL OnQueryCancel() override {
        ++log_.queryCancel;
        return log_.allowCancel;
    }
    void OnCancel() override { ++log_.cancelled; }

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, kPageEdit, name_); }
    BOOL OnCommand(WPARAM wp, LPARAM) override {
        // For a control notification the high word of wp is the code and the low word the
        // control's id. Only a text change in this one edit marks the page modified.
        if (HIWORD(wp) == EN_CHANGE && LOWORD(wp) == kPageEdit) SetModified();
        return TRUE;
    }

private:
    Log& log_;
    Named* named_ = nullptr;
    std::u16string name_;
};

// Counts its own references and deletes itself when the last one goes, so it must be created with
// new and never on the stack.
class TestPage final : public pannery::PropertyPage {
public:
    explicit TestPage(Log& log) : PropertyPage(Module(), kPage, &state_, u"test_help"), log_(log) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown and IPropertyPage share one pointer, so that comparing IUnknown pointers
        // identifies the object. IHostPageContext is reached by its own cast because another base
        // can lie at another address.
        if (riid == IID_IUnknown || riid == IID_IPropertyPage) *ppv = static_cast<IPropertyPage*>(this);
        if (riid == IID_IHostPageContext) *ppv = static_cast<IHostPageContext*>(this);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT get_Priority(LONG* p) override {
        *p = 7;
        return S_OK;
    }
    HRESULT Applies(VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT CreateDefaultObject(VARIANT, VARIANT*) override { return E_NOTIMPL; }

protected:
    pannery::CComPropertyPage* CreatePage() override {
        ++log_.made;
        return new NamePage(log_);
    }

private:
    // Base classes are built before members, so PropertyPage receives this address before state_
    // is initialised. The constructor may store the address, but the contents can be read only
    // later.
    AFX_MODULE_STATE state_{Module()};
    Log& log_;
    // Starts at one for the creator. SetUp hands that reference to the smart pointer with
    // Attach(..., false), which adds none, so the counts balance.
    ULONG refs_ = 1;
};

class PanneryPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the session starts, so that a failure the session reports counts
        // against the running test.
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = Module();
        wc.lpszClassName = u"TPageOwner";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        // The owner has to be visible itself: IsWindowVisible is false for a child whose parent is
        // hidden, whatever the child's own style says.
        owner = CreateWindowExW(0, u"TPageOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr, Module(), nullptr);
        page.Attach(new TestPage(log), false);
        site.Attach(new Site, false);
    }
    // The order matters: the page goes while its owner window and the session still exist, and the
    // window goes before its class, since a class with a live window can't be unregistered.
    void TearDown() override {
        page = nullptr;
        DestroyWindow(owner);
        UnregisterClassW(u"TPageOwner", Module());
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    std::unique_ptr<ui::test::Session> session;
    HWND owner = nullptr;
    Log log;
    _com_ptr_t<IPropertyPage> page;
    _com_ptr_t<Site> site;
};

std::u16string EditText(HWND page) {
    // Room for 63 characters and the terminator; longer text would be cut. The zeroed buffer
    // yields an empty string if nothing is copied.
    char16_t buf[64] = {};
    GetDlgItemTextW(page, kPageEdit, buf, 64);
    return buf;
}

// The whole round: objects taken and the first loaded, the window made as
// a child without a frame, the first Show initialising the page once, a
// typed change marking it dirty, Apply writing it and cleaning it, and
// Deactivate taking the window; the dialog page is made once.
TEST_F(PanneryPage, SiteDrivesThePageThroughItsWholeLife) {
    _com_ptr_t<Named> first(new Named(u"alpha"), false), second(new Named(u"beta"), false);
    _com_ptr_t<IUnknown> plain(new Plain, false);
    // Plain comes first to show that an object the page doesn't take is passed over: SetObjects
    // still succeeds, and the one name loaded is that of the first object taken.
    IUnknown* objs[] = {plain.GetInterfacePtr(), first->Identity(), second->Identity()};
    ASSERT_EQ(page->SetPageSite(site.GetInterfacePtr()), S_OK);
    ASSERT_EQ(page->SetObjects(3, objs), S_OK);
    EXPECT_EQ(log.loaded, (std::vector<std::u16string>{u"alpha"}));

    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.pszTitle), u"Layers");
    // The sizes fit a dialog font 6 pixels wide and 13 high: 210 * 6 / 4 = 315, and 100 * 13 / 8 =
    // 162.5, rounded up to 163.
    EXPECT_EQ(info.size.cx, 315);  // 210 dialog units
    EXPECT_EQ(info.size.cy, 163);  // 100 dialog units
    // The title was allocated for the caller, who has to free it with the COM task allocator.
    CoTaskMemFree(info.pszTitle);

    const RECT area{10, 20, 300, 200};
    ASSERT_EQ(page->Activate(owner, &area, TRUE), S_OK);
    auto* self = static_cast<TestPage*>(page.GetInterfacePtr());
    HWND w = self->Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetParent(w), owner);
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_FALSE(style & WS_CAPTION);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(EditText(w), u"alpha");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    ASSERT_EQ(page->Show(SW_SHOW), S_OK);
    ASSERT_EQ(page->Show(SW_HIDE), S_OK);
    ASSERT_EQ(page->Show(SW_SHOW), S_OK);
    EXPECT_EQ(log.setActive, (std::vector<bool>{true}));
    EXPECT_TRUE(IsWindowVisible(w));

    // Setting the text sends the parent EN_CHANGE, just as typing does, so this runs through
    // OnCommand to SetModified.
    SetDlgItemTextW(w, kPageEdit, u"gamma");
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(first->applied, u"gamma");
    EXPECT_EQ(second->applied, u"gamma");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    ASSERT_FALSE(site->calls.empty());
    EXPECT_EQ(site->calls.front(), static_cast<DWORD>(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE));
    EXPECT_EQ(site->calls.back(), static_cast<DWORD>(PROPPAGESTATUS_CLEAN));

    ASSERT_EQ(page->Deactivate(), S_OK);
    EXPECT_FALSE(IsWindow(w));
    // Activated again: a new window, a new first activation.
    ASSERT_EQ(page->Activate(owner, &area, TRUE), S_OK);
    ASSERT_EQ(page->Show(SW_SHOW), S_OK);
    // The second entry is false although the window is new: the flag follows the dialog page
    // object, which lives on through Deactivate, as made staying at 1 confirms.
    EXPECT_EQ(log.setActive, (std::vector<bool>{true, false}));
    EXPECT_EQ(log.made, 1);
    page->SetPageSite(nullptr);
}

// Calls out of order or with objects the page takes none of.
TEST_F(PanneryPage, RefusedCalls) {
    _com_ptr_t<IUnknown> plain(new Plain, false);
    IUnknown* none[] = {plain.GetInterfacePtr(), nullptr};
    const RECT area{0, 0, 10, 10};
    // The calls are made while the array is initialised, in row order and on one page. Apply
    // therefore comes after the failed SetObjects and finds no objects.
    const struct Case {
        const char* what;
        HRESULT got;
        HRESULT want;
    } cases[] = {
        {"objects none of which the page takes", page->SetObjects(2, none), E_NOINTERFACE},
        {"apply without objects", page->Apply(), E_UNEXPECTED},
        {"show before activate", page->Show(SW_SHOW), E_UNEXPECTED},
        {"move before activate", page->Move(&area), E_UNEXPECTED},
        {"activate without a rectangle", page->Activate(owner, nullptr, TRUE), E_POINTER},
        {"objects without an array", page->SetObjects(1, nullptr), E_POINTER},
        {"no info block", page->GetPageInfo(nullptr), E_POINTER},
        {"releasing the objects", page->SetObjects(0, nullptr), S_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

// The page context's object and help operations.
TEST_F(PanneryPage, ContextObjectAndHelpOperations) {
    _com_ptr_t<IHostPageContext> context;
    ASSERT_EQ(page->QueryInterface(IID_IHostPageContext, reinterpret_cast<void**>(&context)), S_OK);
    _com_ptr_t<Named> loaded(new Named(u"alpha"), false), target(new Named(u"x"), false);
    IUnknown* objs[] = {loaded->Identity()};
    ASSERT_EQ(page->SetObjects(1, objs), S_OK);
    const RECT area{0, 0, 100, 100};
    ASSERT_EQ(page->Activate(owner, &area, TRUE), S_OK);

    _com_ptr_t<IUnknown> plain(new Plain, false);
    VARIANT v{};
    v.vt = VT_UNKNOWN;
    // The variant only borrows the pointer, as target keeps the reference. Clearing the variant
    // would release a reference it doesn't own.
    v.punkVal = target->Identity();
    EXPECT_EQ(context->QueryObject(v), S_OK);
    // The page's current text goes into the object passed in, not into the one loaded: target
    // started as "x" and was never given to SetObjects.
    EXPECT_EQ(target->applied, u"alpha");
    v.punkVal = plain.GetInterfacePtr();
    EXPECT_EQ(context->QueryObject(v), E_NOINTERFACE);
    v.vt = VT_I4;
    v.lVal = 3;
    EXPECT_EQ(context->QueryObject(v), E_INVALIDARG);

    BSTR file = nullptr;
    ASSERT_EQ(context->GetHelpFile(kPageEdit, &file), S_OK);
    EXPECT_EQ(std::u16string(file, SysStringLen(file)), u"test_help.hlp");
    SysFreeString(file);
    LONG id = 0;
    ASSERT_EQ(context->GetHelpId(kPageEdit, &id), S_OK);
    // The help id is the control's id on top of 0x50000: 327680 + 411 = 328091.
    EXPECT_EQ(id, 0x50000 + static_cast<LONG>(kPageEdit));
    EXPECT_EQ(context->GetHelpId(1, nullptr), E_POINTER);

    EXPECT_EQ(context->Cancel(), S_OK);
    EXPECT_EQ(log.cancelled, 1);
    log.allowCancel = false;
    EXPECT_EQ(context->Cancel(), S_FALSE);
    // Both Cancel calls asked the page, but the refused one stopped there with S_FALSE, so
    // cancelled stays at 1.
    EXPECT_EQ(log.queryCancel, 2);
    EXPECT_EQ(log.cancelled, 1);
}

}  // namespace
