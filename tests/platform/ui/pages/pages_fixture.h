// A test page server: objects holding a name, a bold flag and a count
// (live values and the values last applied), and two page classes over
// them from dialog templates of a test module.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/taskmem.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/common.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/pages/frame.h"
#include "platform/ui/pages/page.h"
#include "platform/ui/pump.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

namespace pagetest {

inline constexpr IID IID_ITestValues = {0x5D1A8C01, 0x27B4, 0x4E19, {0x9A, 0x61, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01}};
inline constexpr CLSID CLSID_NamePage = {0x5D1A8C02, 0x27B4, 0x4E19, {0x9A, 0x61, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02}};
inline constexpr CLSID CLSID_CountPage = {0x5D1A8C03, 0x27B4, 0x4E19, {0x9A, 0x61, 0x11, 0x22, 0x33, 0x44, 0x55, 0x03}};

struct ITestValues : IUnknown {
    static constexpr const IID& iid = IID_ITestValues;
    std::u16string name = u"alpha", appliedName = u"alpha";
    bool bold = false, appliedBold = false;
    int count = 3, appliedCount = 3;
};

class Values final : public com::Object<ITestValues> {};

// Another interface only: a page must refuse it.
inline constexpr IID IID_IOther = {0x5D1A8C04, 0x27B4, 0x4E19, {0x9A, 0x61, 0x11, 0x22, 0x33, 0x44, 0x55, 0x04}};
struct IOther : IUnknown {
    static constexpr const IID& iid = IID_IOther;
};
class Other final : public com::Object<IOther> {};

inline constexpr int kNameTemplate = 500, kCountTemplate = 501, kStyleTemplate = 502;
inline constexpr int kNameEdit = 101, kBoldCheck = 102, kCountEdit = 201;

inline HMODULE Module() {
    static HMODULE m = win32::RegisterModule(u"pages_test_module");
    return m;
}

inline win32::DialogItem Item(const char16_t* cls, const char16_t* text, int id, DWORD style, int x, int y, int cx,
                              int cy) {
    win32::DialogItem i;
    i.windowClass = win32::ResourceId::Text(cls);
    i.title = win32::ResourceId::Text(text);
    i.id = static_cast<std::uint32_t>(id);
    i.style = style | WS_CHILD | WS_VISIBLE;
    i.x = static_cast<std::int16_t>(x);
    i.y = static_cast<std::int16_t>(y);
    i.cx = static_cast<std::int16_t>(cx);
    i.cy = static_cast<std::int16_t>(cy);
    return i;
}

// A page template as a resource editor writes one: a caption, a system
// menu and a modal frame (a page template may carry them).
inline win32::DialogTemplate PageTemplate(const char16_t* title, DWORD style, DWORD ex,
                                          std::vector<win32::DialogItem> items) {
    win32::DialogTemplate t;
    t.style = style;
    t.exStyle = ex;
    t.title = title;
    t.cx = 160;
    t.cy = 80;
    t.items = std::move(items);
    return t;
}

inline constexpr DWORD kEditorStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

inline void RegisterTemplates(const std::vector<std::pair<int, win32::DialogTemplate>>& templates) {
    std::vector<win32::ResourceEntry> entries;
    for (const auto& [id, t] : templates) {
        win32::ResourceEntry e;
        e.type = win32::ResourceId::Ordinal(win32::kResourceDialog);
        e.name = win32::ResourceId::Ordinal(static_cast<std::uint16_t>(id));
        e.language = 0x409;
        e.data = win32::WriteDialogTemplate(t);
        entries.push_back(e);
    }
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(entries);
    ASSERT_TRUE(win32::RegisterResources(Module(), table.data(), table.size()));
}

inline std::u16string Text(HWND dlg, int id) {
    char16_t b[128];
    const UINT n = GetDlgItemTextW(dlg, id, b, 128);
    return std::u16string(b, n);
}

class NamePage final : public ui::DialogPage {
public:
    NamePage() : DialogPage(Module(), kNameTemplate, u"Name") {}

protected:
    const IID& ObjectInterface() const override { return IID_ITestValues; }
    void Load(HWND dlg) override {
        SetDlgItemTextW(dlg, kNameEdit, First()->name.c_str());
        CheckDlgButton(dlg, kBoldCheck, First()->bold ? BST_CHECKED : BST_UNCHECKED);
    }
    bool Store(HWND dlg, int id, int code) override {
        if (id == kNameEdit && code == EN_CHANGE) {
            for (IUnknown* o : Objects()) static_cast<ITestValues*>(o)->name = Text(dlg, kNameEdit);
            return true;
        }
        if (id == kBoldCheck && code == BN_CLICKED) {
            for (IUnknown* o : Objects())
                static_cast<ITestValues*>(o)->bold = IsDlgButtonChecked(dlg, kBoldCheck) == BST_CHECKED;
            return true;
        }
        return false;
    }
    HRESULT Commit() override {
        for (IUnknown* o : Objects()) {
            auto* v = static_cast<ITestValues*>(o);
            v->appliedName = v->name;
            v->appliedBold = v->bold;
        }
        return S_OK;
    }

private:
    ITestValues* First() const { return static_cast<ITestValues*>(Objects().front()); }
};

class CountPage final : public ui::DialogPage {
public:
    CountPage() : DialogPage(Module(), kCountTemplate, u"Count") {}

protected:
    const IID& ObjectInterface() const override { return IID_ITestValues; }
    void Load(HWND dlg) override {
        SetDlgItemInt(dlg, kCountEdit, static_cast<UINT>(static_cast<ITestValues*>(Objects().front())->count), TRUE);
    }
    bool Store(HWND dlg, int id, int code) override {
        if (id != kCountEdit || code != EN_CHANGE) return false;
        BOOL ok = FALSE;
        const int n = static_cast<int>(GetDlgItemInt(dlg, kCountEdit, &ok, TRUE));
        if (!ok) return false;
        for (IUnknown* o : Objects()) static_cast<ITestValues*>(o)->count = n;
        return true;
    }
    HRESULT Commit() override {
        for (IUnknown* o : Objects()) {
            auto* v = static_cast<ITestValues*>(o);
            v->appliedCount = v->count;
        }
        return S_OK;
    }
};

// A site recording its calls; a hook may act inside OnStatusChange.
class RecordingSite final : public com::Object<IPropertyPageSite> {
public:
    std::vector<DWORD> calls;
    std::function<void(DWORD)> hook;
    HRESULT OnStatusChange(DWORD flags) override {
        calls.push_back(flags);
        if (hook) hook(flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* id) override {
        *id = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
};

// A golden of tests/data/ui/pages (UI_UPDATE_GOLDENS=1 rewrites it).
inline std::string Golden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(QUILLON_TEST_DATA_DIR) + "/ui/pages/" + name;
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::ofstream(path, std::ios::binary) << actual;
        return actual;
    }
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        static const bool registered = [] {
            RegisterTemplates(
                {{kNameTemplate, PageTemplate(u"Name", kEditorStyle, WS_EX_WINDOWEDGE,
                                              {Item(WC_EDITW, u"", kNameEdit, WS_TABSTOP | WS_BORDER, 8, 8, 100, 14),
                                               Item(WC_BUTTONW, u"&Bold", kBoldCheck, WS_TABSTOP | BS_AUTOCHECKBOX, 8,
                                                    28, 60, 12)})},
                 {kCountTemplate, PageTemplate(u"Count", WS_POPUP | WS_CAPTION, 0,
                                               {Item(WC_EDITW, u"", kCountEdit, WS_TABSTOP | WS_BORDER, 8, 8, 40, 14)})}});
            com::RegisterClass(CLSID_NamePage, u"", [](IUnknown** out) {
                *out = (new NamePage)->Identity();
                return S_OK;
            });
            com::RegisterClass(CLSID_CountPage, u"", [](IUnknown** out) {
                *out = (new CountPage)->Identity();
                return S_OK;
            });
            return true;
        }();
        ASSERT_TRUE(registered);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = Module();
        wc.lpszClassName = u"TSiteOwner";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        owner = CreateWindowExW(0, u"TSiteOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 600, 400,
                                nullptr, nullptr, Module(), nullptr);
        session->RunUntilIdle();
        blocks = com::LiveTaskBlocks();
    }
    void TearDown() override {
        EXPECT_EQ(com::LiveTaskBlocks(), blocks);
        DestroyWindow(owner);
        UnregisterClassW(u"TSiteOwner", Module());
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    static _com_ptr_t<IPropertyPage> Make(REFCLSID clsid) {
        _com_ptr_t<IPropertyPage> p;
        EXPECT_EQ(p.CreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        return p;
    }
    // The page's window: the parent's child that is a dialog.
    static HWND PageWindow(HWND parent) {
        for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (ui::IsDialog(c)) return c;
        return nullptr;
    }
    static int DialogChildren(HWND parent) {
        int n = 0;
        for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) n += ui::IsDialog(c) ? 1 : 0;
        return n;
    }

    std::unique_ptr<ui::test::Session> session;
    HWND owner = nullptr;
    std::size_t blocks = 0;
};

}  // namespace pagetest
