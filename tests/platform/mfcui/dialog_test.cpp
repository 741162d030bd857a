// The class library's windows, dialogs, message maps and data exchange,
// over dialogs from templates driven by the test session.
#include "platform/mfcui/dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/test/session.h"
#include "platform/win32/module.h"
#include "platform/win32/resource_layouts.h"

bool RegisterExchangeResources(HMODULE module);

namespace {

using win32::DialogItem;
using win32::DialogTemplate;
using win32::ResourceId;

enum : int { kInt = 101, kReal = 102, kName = 103, kFixed = 104, kCheck = 105, kRadio = 106, kRadio2 = 107,
             kRadio3 = 108, kCombo = 109, kList = 110, kApply = 111 };

DialogItem Item(const char16_t* cls, int id, DWORD style, std::int16_t y) {
    DialogItem i;
    i.windowClass = ResourceId::Text(cls);
    i.id = static_cast<std::uint32_t>(id);
    i.style = style | WS_CHILD | WS_VISIBLE;
    i.x = 10, i.y = y, i.cx = 80, i.cy = 12;
    return i;
}

std::vector<std::uint8_t> ExchangeTemplate() {
    DialogTemplate t;
    t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.title = u"Exchange";
    t.x = 10, t.y = 10, t.cx = 200, t.cy = 200;
    t.hasFont = true, t.pointSize = 8, t.weight = 400, t.face = u"MS Shell Dlg";
    t.items = {Item(u"Edit", kInt, WS_TABSTOP | ES_AUTOHSCROLL, 5),
               Item(u"Edit", kReal, WS_TABSTOP | ES_AUTOHSCROLL, 20),
               Item(u"Edit", kName, WS_TABSTOP | ES_AUTOHSCROLL, 35),
               Item(u"Edit", kFixed, WS_TABSTOP | ES_AUTOHSCROLL, 50),
               Item(u"Button", kCheck, WS_TABSTOP | BS_AUTO3STATE, 65),
               Item(u"Button", kRadio, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 80),
               Item(u"Button", kRadio2, BS_AUTORADIOBUTTON, 95),
               Item(u"Button", kRadio3, BS_AUTORADIOBUTTON, 110),
               Item(u"ComboBox", kCombo, WS_GROUP | WS_TABSTOP | CBS_DROPDOWNLIST, 125),
               Item(u"ComboBox", kList, WS_TABSTOP | CBS_DROPDOWNLIST, 140),
               Item(u"Button", kApply, WS_TABSTOP, 155),
               Item(u"Button", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 170),
               Item(u"Button", IDCANCEL, WS_TABSTOP, 185)};
    return win32::WriteDialogTemplate(t);
}

constexpr UINT kIddExchange = 200;  // tests/data/rc/exchange.rc

HINSTANCE Module() {
    static HMODULE m = [] {
        HMODULE h = win32::RegisterModule(u"mfc_dialog_test_module");
        RegisterExchangeResources(h);
        return h;
    }();
    return reinterpret_cast<HINSTANCE>(m);
}

class ExchangeDialog : public CDialog {
public:
    explicit ExchangeDialog(UINT idTemplate = 0) : CDialog(idTemplate) {}
    int number = 42;
    double real = 0.1;
    std::u16string name = u"abc";
    char16_t fixed[6] = u"xy";  // 5 units and the terminator
    char16_t canary[4] = u"ZZZ";
    int check = 2;
    int radio = 1;
    int comboIndex = 2;
    std::u16string comboText = u"beta";
    int applied = 0;
    int custom = 0;
    std::vector<int> initPosts;  // commands posted from OnInitDialog

    BOOL OnInitDialog() override {
        for (int id : {kCombo, kList})
            for (const char16_t* s : {u"alpha", u"beta", u"gamma"})
                SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        for (int id : initPosts) PostMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
        return CDialog::OnInitDialog();
    }
    void OnApply() { ++applied; }
    LRESULT OnCustom(WPARAM wp, LPARAM) {
        custom = static_cast<int>(wp);
        return 77;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kInt, number);
        DDV_MinMaxInt(pDX, number, 1, 100);
        DDX_Text(pDX, kReal, real);
        DDV_MinMaxDouble(pDX, real, 0.0, 10.0);
        DDX_Text(pDX, kName, name);
        DDV_MaxChars(pDX, name, 4);
        DDX_Text(pDX, kFixed, fixed, 6);
        DDX_Check(pDX, kCheck, check);
        DDX_Radio(pDX, kRadio, radio);
        DDX_CBIndex(pDX, kCombo, comboIndex);
        DDX_CBString(pDX, kList, comboText);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ExchangeDialog, CDialog)
    ON_BN_CLICKED(kApply, &ExchangeDialog::OnApply)
    ON_MESSAGE(WM_USER + 5, &ExchangeDialog::OnCustom)
END_MESSAGE_MAP()

class MfcDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        AfxSetResourceHandle(Module());
        AfxSetAppName(u"Quillon");
    }
    void TearDown() override {
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    void Open(ExchangeDialog& dlg) {
        ASSERT_TRUE(dlg.CreateIndirect(ExchangeTemplate()));
        ASSERT_NE(dlg.m_hWnd, nullptr);
        dlg.ShowWindow(SW_SHOW);
        session->RunUntilIdle();
    }
    // The message boxes since the last call.
    std::vector<std::u16string> Messages() {
        std::vector<std::u16string> out;
        for (std::size_t i = seen; i < session->ModalCalls().size(); ++i) out.push_back(session->ModalCalls()[i].text);
        seen = session->ModalCalls().size();
        return out;
    }
    std::unique_ptr<ui::test::Session> session;
    std::size_t seen = 0;
};

TEST_F(MfcDialogTest, LoadFillsEveryKind) {
    ExchangeDialog dlg;
    dlg.real = 0.1 + 0.2;  // needs 17 digits to read back
    Open(dlg);
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
    EXPECT_EQ(dlg.GetDlgItemText(kInt), u"42");
    EXPECT_EQ(dlg.GetDlgItemText(kReal), u"0.30000000000000004");
    EXPECT_EQ(dlg.GetDlgItemText(kName), u"abc");
    EXPECT_EQ(dlg.GetDlgItemText(kFixed), u"xy");
    EXPECT_EQ(dlg.SendDlgItemMessage(kCheck, BM_GETCHECK), BST_INDETERMINATE);
    EXPECT_EQ(dlg.SendDlgItemMessage(kRadio, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(dlg.SendDlgItemMessage(kRadio2, BM_GETCHECK), BST_CHECKED);
    EXPECT_EQ(dlg.SendDlgItemMessage(kCombo, CB_GETCURSEL), 2);
    EXPECT_EQ(dlg.SendDlgItemMessage(kList, CB_GETCURSEL), 1);
    EXPECT_EQ(mfc::FormatDouble(0.1), u"0.1");
    EXPECT_EQ(mfc::FormatDouble(-2.5e-300), u"-2.5e-300");
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MfcDialogTest, SaveReadsBackEveryKind) {
    ExchangeDialog dlg;
    Open(dlg);
    dlg.SetDlgItemText(kInt, u" 17 ");
    dlg.SetDlgItemText(kReal, u"2.5e0");
    dlg.SetDlgItemText(kName, u"wxyz");
    dlg.SetDlgItemText(kFixed, u"12345");
    dlg.SendDlgItemMessage(kCheck, BM_SETCHECK, BST_CHECKED);
    dlg.SendDlgItemMessage(kRadio2, BM_SETCHECK, BST_UNCHECKED);
    ASSERT_TRUE(session->Click(kRadio3));
    ASSERT_TRUE(session->Select(dlg.GetDlgItem(kCombo), 0));
    ASSERT_TRUE(session->Select(dlg.GetDlgItem(kList), 2));
    session->RunUntilIdle();
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.number, 17);
    EXPECT_EQ(dlg.real, 2.5);
    EXPECT_EQ(dlg.name, u"wxyz");
    EXPECT_EQ(std::u16string(dlg.fixed), u"12345");
    EXPECT_EQ(std::u16string(dlg.canary), u"ZZZ");
    EXPECT_EQ(dlg.check, 1);
    EXPECT_EQ(dlg.radio, 2);
    EXPECT_EQ(dlg.comboIndex, 0);
    EXPECT_EQ(dlg.comboText, u"gamma");
    // A group with none checked saves -1, and -1 loads as none checked.
    dlg.SendDlgItemMessage(kRadio3, BM_SETCHECK, BST_UNCHECKED);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.radio, -1);
    dlg.radio = -1;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    for (int id : {kRadio, kRadio2, kRadio3}) EXPECT_EQ(dlg.SendDlgItemMessage(id, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_TRUE(Messages().empty());
    dlg.DestroyWindow();
}

// Each refused text: the standard message, the focus back on the control,
// and the member as it was before the save.
TEST_F(MfcDialogTest, RefusedSavesShowTheStandardMessage) {
    const struct {
        int id;
        const char16_t* text;
        const char16_t* message;
    } cases[] = {
        {kInt, u"abc", u"Please enter an integer."},
        {kInt, u"12x", u"Please enter an integer."},
        {kInt, u"", u"Please enter an integer."},
        {kInt, u"99999999999", u"Please enter an integer."},
        {kInt, u"0", u"Please enter an integer between 1 and 100."},
        {kInt, u"101", u"Please enter an integer between 1 and 100."},
        {kReal, u"1,5", u"Please enter a number."},
        {kReal, u"1e999", u"Please enter a number."},
        {kReal, u"10.5", u"Please enter a number between 0 and 10."},
        {kName, u"abcde", u"Please enter no more than 4 characters."},
        {kFixed, u"123456", u"Please enter no more than 5 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        ExchangeDialog dlg;
        Open(dlg);
        dlg.SetDlgItemText(c.id, c.text);
        session->Respond(u"Quillon", u"OK");
        ::SetFocus(dlg.GetDlgItem(kApply));
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        const std::vector<std::u16string> shown = Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.message);
        EXPECT_EQ(session->ModalCalls().back().caption, u"Quillon");
        EXPECT_EQ(session->ModalCalls().back().style & MB_ICONEXCLAMATION, MB_ICONEXCLAMATION);
        EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(c.id));
        EXPECT_EQ(dlg.number, 42);
        EXPECT_EQ(dlg.real, 0.1);
        EXPECT_EQ(dlg.name, u"abc");
        EXPECT_EQ(std::u16string(dlg.fixed), u"xy");
        EXPECT_EQ(std::u16string(dlg.canary), u"ZZZ");
        dlg.DestroyWindow();
    }
}

TEST_F(MfcDialogTest, MessageMapRoutesCommandsAndMessages) {
    ExchangeDialog dlg;
    Open(dlg);
    ASSERT_TRUE(session->Click(kApply));
    session->RunUntilIdle();
    EXPECT_EQ(dlg.applied, 1);
    EXPECT_EQ(dlg.SendMessage(WM_USER + 5, 9), 77);
    EXPECT_EQ(dlg.custom, 9);
    // An unmapped message goes on to the dialog's own procedure.
    EXPECT_EQ(dlg.SendMessage(DM_GETDEFID) & 0xFFFF, static_cast<LRESULT>(IDOK));
    dlg.DestroyWindow();
    EXPECT_EQ(CWnd::FromHandlePermanent(nullptr), nullptr);
}

TEST_F(MfcDialogTest, DoModalEndsOnOkWithTheSavedValues) {
    HWND owner = nullptr;
    {
        CWnd ownerWnd;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = Module();
        wc.lpszClassName = u"MfcOwner";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        owner = CreateWindowExW(0, u"MfcOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr, Module(), nullptr);
        ASSERT_TRUE(ownerWnd.Attach(owner));
        ExchangeDialog dlg;
        dlg.number = 5;
        dlg.initPosts = {IDOK};
        ASSERT_TRUE(dlg.InitModalIndirect(ExchangeTemplate(), &ownerWnd));
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.number, 5);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_TRUE(IsWindowEnabled(owner));

        // A refused OK keeps the dialog open; Cancel then ends it.
        session->Respond(u"*", u"OK");
        ExchangeDialog bad;
        bad.number = 500;
        bad.initPosts = {IDOK, IDCANCEL};
        ASSERT_TRUE(bad.InitModalIndirect(ExchangeTemplate(), &ownerWnd));
        EXPECT_EQ(bad.DoModal(), IDCANCEL);
        EXPECT_EQ(bad.number, 500);
        const std::vector<std::u16string> shown = Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], u"Please enter an integer between 1 and 100.");
        EXPECT_TRUE(IsWindowEnabled(owner));
        ownerWnd.Detach();
    }
    DestroyWindow(owner);
    UnregisterClassW(u"MfcOwner", Module());
}

// The same dialog from the compiled script, by id: modeless, then modal.
TEST_F(MfcDialogTest, TemplatesById) {
    {
        ExchangeDialog dlg;
        ASSERT_TRUE(dlg.Create(kIddExchange));
        dlg.ShowWindow(SW_SHOW);
        EXPECT_EQ(dlg.GetWindowText(), u"Exchange");
        EXPECT_EQ(dlg.GetDlgItemText(kInt), u"42");
        EXPECT_EQ(dlg.GetDlgItemText(IDOK), u"OK");
        dlg.SetDlgItemText(kInt, u"64");
        ASSERT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(dlg.number, 64);
        dlg.DestroyWindow();
    }
    ExchangeDialog modal(kIddExchange);
    modal.initPosts = {IDCANCEL};
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    ExchangeDialog missing(999);
    session->Respond(u"", u"0");
    EXPECT_EQ(missing.DoModal(), -1);
    ASSERT_FALSE(session->ModalCalls().empty());
    EXPECT_EQ(session->ModalCalls().back().text, u"dialog 999: no such template");
}

TEST_F(MfcDialogTest, AttachRefusesASecondJoin) {
    ExchangeDialog dlg;
    Open(dlg);
    CWnd other;
    EXPECT_FALSE(other.Attach(dlg.m_hWnd));
    EXPECT_TRUE(other.Attach(dlg.GetDlgItem(kInt)));
    EXPECT_EQ(other.GetDlgCtrlID(), kInt);
    EXPECT_EQ(other.Detach(), dlg.GetDlgItem(kInt));
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.GetDlgItem(kInt)), nullptr);
    dlg.DestroyWindow();
}

}  // namespace
