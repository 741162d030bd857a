// CWindowImpl and the dialog half of CDialogImpl over the window layer:
// binding on the first message, message maps with chains and command
// handlers, the final message, modeless dialogs from a template.
#include "platform/atl/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/test/session.h"
#include "platform/win32/module.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

namespace {

std::vector<std::string> g_log;

class Base : public CWindowImpl<Base> {
public:
    BEGIN_MSG_MAP(Base)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
    END_MSG_MAP()
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&) {
        g_log.push_back("base size");
        return 0;
    }
};

class Probe : public CWindowImpl<Probe> {
public:
    DECLARE_WND_CLASS_EX(u"AtlProbe", CS_DBLCLKS, COLOR_BTNFACE)
    Base base;
    bool final = false;

    BEGIN_MSG_MAP(Probe)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_USER + 1, OnPass)
        COMMAND_ID_HANDLER(7, OnSeven)
        COMMAND_HANDLER(8, 2, OnEightTwo)
    END_MSG_MAP()

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
        g_log.push_back(m_hWnd ? "create bound" : "create unbound");
        return 0;
    }
    // Leaves the message to the default procedure.
    LRESULT OnPass(UINT, WPARAM, LPARAM, BOOL& handled) {
        g_log.push_back("pass");
        handled = FALSE;
        return 99;
    }
    LRESULT OnSeven(WORD code, WORD id, HWND, BOOL&) {
        g_log.push_back("seven " + std::to_string(code) + " " + std::to_string(id));
        return 0;
    }
    LRESULT OnEightTwo(WORD, WORD, HWND, BOOL&) {
        g_log.push_back("eight/2");
        return 0;
    }
    void OnFinalMessage(HWND) override { final = true; }
};

class AtlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        g_log.clear();
    }
    void TearDown() override {
        atl::UnregisterWindowClasses();
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    std::unique_ptr<ui::test::Session> session;
};

TEST_F(AtlWindowTest, BindsOnCreateAndRoutesTheMap) {
    Probe p;
    RECT r{10, 20, 110, 70};
    HWND h = p.Create(nullptr, r, u"probe", WS_OVERLAPPED | WS_VISIBLE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(p.m_hWnd, h);
    WCHAR cls[32];
    ASSERT_GT(GetClassNameW(h, cls, 32), 0);
    EXPECT_EQ(std::u16string(cls), u"AtlProbe");
    // A second Create of a bound object makes nothing.
    EXPECT_EQ(p.Create(nullptr, r), nullptr);

    // Not handled: the default procedure's answer (0), not the handler's.
    EXPECT_EQ(p.SendMessage(WM_USER + 1), 0);
    p.SendMessage(WM_COMMAND, MAKEWPARAM(7, 3), 0);
    p.SendMessage(WM_COMMAND, MAKEWPARAM(8, 1), 0);  // wrong code: not this handler
    p.SendMessage(WM_COMMAND, MAKEWPARAM(8, 2), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"create bound", "pass", "seven 3 7", "eight/2"}));

    EXPECT_TRUE(p.DestroyWindow());
    EXPECT_EQ(p.m_hWnd, nullptr);
    EXPECT_TRUE(p.final);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(AtlWindowTest, ClassNameMadeWhenNoneGivenAndStyleChanges) {
    Base b;
    RECT r{0, 0, 50, 50};
    ASSERT_NE(b.Create(nullptr, r, u"b", WS_POPUP | WS_VISIBLE), nullptr);
    g_log.clear();
    WCHAR cls[40];
    const int n = GetClassNameW(b, cls, 40);
    ASSERT_GT(n, 4);
    EXPECT_EQ(std::u16string(cls, 4), u"ATL:");
    b.MoveWindow(0, 0, 60, 60);
    EXPECT_EQ(g_log, (std::vector<std::string>{"base size"}));

    struct Case {
        DWORD remove, add;
        BOOL changed;
    } cases[] = {{0, WS_BORDER, TRUE}, {WS_BORDER, WS_BORDER, FALSE}, {WS_BORDER, 0, TRUE}, {WS_BORDER, 0, FALSE}};
    for (const Case& c : cases) {
        const DWORD before = b.GetStyle();
        EXPECT_EQ(b.ModifyStyle(c.remove, c.add), c.changed);
        EXPECT_EQ(b.GetStyle(), (before & ~c.remove) | c.add);
    }
    b.DestroyWindow();
}

TEST_F(AtlWindowTest, ObjectGoneBeforeItsWindowIsNotCalled) {
    HWND h;
    {
        Base b;
        RECT r{0, 0, 50, 50};
        h = b.Create(nullptr, r, u"b", WS_OVERLAPPED);
        ASSERT_NE(h, nullptr);
        g_log.clear();
    }
    MoveWindow(h, 0, 0, 70, 70, TRUE);
    EXPECT_TRUE(g_log.empty());
    DestroyWindow(h);
}

HMODULE Resources() {
    static HMODULE m = [] {
        HMODULE mod = win32::RegisterModule(u"atl_window_test_module");
        win32::DialogTemplate t;
        t.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.title = u"Modeless";
        t.x = 10, t.y = 10, t.cx = 100, t.cy = 50;
        t.hasFont = true;
        t.pointSize = 8;
        t.weight = 400;
        t.face = u"MS Shell Dlg";
        win32::ResourceEntry e;
        e.type = win32::ResourceId::Ordinal(win32::kResourceDialog);
        e.name = win32::ResourceId::Ordinal(501);
        e.language = 0x409;
        e.data = win32::WriteDialogTemplate(t);
        // 502: the same with a control of a framework window class.
        win32::DialogItem item;
        item.windowClass = win32::ResourceId::Text(u"AtlInDialog");
        item.title = win32::ResourceId::Text(u"inner");
        item.id = 77;
        item.style = WS_CHILD | WS_VISIBLE;
        item.x = 5, item.y = 5, item.cx = 40, item.cy = 12;
        t.items = {item};
        win32::ResourceEntry e2 = e;
        e2.name = win32::ResourceId::Ordinal(502);
        e2.data = win32::WriteDialogTemplate(t);
        const std::vector<std::uint8_t> table = win32::WriteResourceFile({e, e2});
        EXPECT_TRUE(win32::RegisterResources(mod, table.data(), table.size()));
        return mod;
    }();
    return m;
}

class Modeless : public CDialogImpl<Modeless> {
public:
    enum { IDD = 501 };
    LPARAM init = 0;
    bool final = false;
    BEGIN_MSG_MAP(Modeless)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
        MESSAGE_HANDLER(WM_USER + 5, OnAsk)
    END_MSG_MAP()
    LRESULT OnInit(UINT, WPARAM, LPARAM lParam, BOOL&) {
        init = lParam;
        return TRUE;
    }
    LRESULT OnAsk(UINT, WPARAM, LPARAM, BOOL&) { return 1234; }
    void OnFinalMessage(HWND) override { final = true; }
};

class InDialog : public CWindowImpl<InDialog> {
public:
    DECLARE_WND_CLASS(u"AtlInDialog")
    BEGIN_MSG_MAP(InDialog)
    END_MSG_MAP()
};

class WithControl : public CDialogImpl<WithControl> {
public:
    enum { IDD = 502 };
    HWND initialised = nullptr;
    BEGIN_MSG_MAP(WithControl)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    END_MSG_MAP()
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&) {
        initialised = m_hWnd;
        return TRUE;
    }
};

// A framework window made by the dialog's template before the dialog's
// first message does not take the dialog's object.
TEST_F(AtlWindowTest, ControlOfTheTemplateDoesNotTakeTheDialog) {
    ASSERT_NE(InDialog::GetWndClassInfo().Register(CWindowImplBase::WindowProc), 0);
    WithControl d;
    HWND h = d.Create(nullptr, Resources());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d.m_hWnd, h);
    EXPECT_EQ(d.initialised, h);
    HWND inner = GetDlgItem(h, 77);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, d.m_hWnd);
    d.DestroyWindow();
}

TEST_F(AtlWindowTest, ModelessDialogFromTemplate) {
    Modeless d;
    HWND h = d.Create(nullptr, Resources(), 77);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d.m_hWnd, h);
    EXPECT_EQ(d.init, 77);
    // A handled message's result goes through DWLP_MSGRESULT.
    EXPECT_EQ(d.SendMessage(WM_USER + 5), 1234);
    WCHAR title[32];
    d.GetWindowText(title, 32);
    EXPECT_EQ(std::u16string(title), u"Modeless");
    EXPECT_TRUE(d.DestroyWindow());
    EXPECT_TRUE(d.final);
    EXPECT_EQ(d.m_hWnd, nullptr);

    struct NoSuch : CDialogImpl<NoSuch> {
        enum { IDD = 999 };
        BEGIN_MSG_MAP(NoSuch)
        END_MSG_MAP()
    } none;
    session->Respond(u"*", u"0");
    EXPECT_EQ(none.Create(nullptr, Resources()), nullptr);
    EXPECT_EQ(none.m_hWnd, nullptr);
}

}  // namespace
