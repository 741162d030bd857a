// Properties of each control kind set and read back against the window's
// own state, twips against pixels, and the properties each kind refuses.
#include <cmath>

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listbox.h"
#include "tests/platform/forms/forms_fixture.h"

namespace formstest {
namespace {

using forms::ControlKind;

RECT ClientRect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(FormControlTest, TwipsTruncateToPixelsAndReadBackAsSet) {
    // {twips, pixels}: truncated toward zero at 15 twips a pixel.
    const struct {
        float twips;
        int pixels;
    } rows[] = {{0, 0}, {14, 0}, {14.99f, 0}, {15, 1}, {29.9f, 1}, {30, 2}, {1000, 66}, {1005, 67},
                {-1, 0}, {-14.9f, 0}, {-15, -1}, {-29, -1}, {-30, -2}, {19200, 1280}, {0.5f, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(forms::TwipsToPixels(r.twips), r.pixels) << r.twips;
        txt->Move(r.twips, r.twips, std::fabs(r.twips), std::fabs(r.twips));
        const RECT rc = ClientRect(txt->Window());
        EXPECT_EQ(rc.left, r.pixels) << r.twips;
        EXPECT_EQ(rc.top, r.pixels) << r.twips;
        EXPECT_EQ(rc.right - rc.left, std::abs(r.pixels)) << r.twips;
        EXPECT_EQ(txt->Left(), r.twips);
        EXPECT_EQ(txt->Top(), r.twips);
        EXPECT_EQ(txt->Width(), std::fabs(r.twips));
    }
    // Each of the four setters alone.
    txt->Move(120, 240, 1200, 300);
    txt->SetLeft(151);
    txt->SetTop(301);
    txt->SetWidth(1499);
    txt->SetHeight(331);
    const RECT rc = ClientRect(txt->Window());
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(rc.right - rc.left, 99);
    EXPECT_EQ(rc.bottom - rc.top, 22);
    EXPECT_EQ(txt->Left(), 151.0f);
    EXPECT_EQ(txt->Height(), 331.0f);
}

TEST_F(FormControlTest, SharedPropertiesOfEveryKindMatchTheWindow) {
    const ControlKind kinds[] = {ControlKind::TextBox,      ControlKind::ComboBox,      ControlKind::ListBox,
                                 ControlKind::CheckBox,     ControlKind::OptionButton,  ControlKind::CommandButton,
                                 ControlKind::PictureBox,   ControlKind::Frame,         ControlKind::Label};
    int k = 0;
    for (ControlKind kind : kinds) {
        const std::u16string name = u"ctl" + std::u16string(forms::TypeName(kind));
        forms::Control& c = form->Add(forms::ControlDesc{kind, name, false, 60, 2520, 900, 300, u""});
        SCOPED_TRACE(Narrow(name));
        EXPECT_EQ(c.TypeName(), forms::TypeName(kind));
        EXPECT_EQ(c.Index(), -1);
        EXPECT_EQ(c.TabIndex(), 9 + k++);  // after the fixture's nine
        for (bool on : {false, true}) {
            c.SetEnabled(on);
            EXPECT_EQ(c.Enabled(), on);
            EXPECT_EQ(IsWindowEnabled(c.Window()) != FALSE, on);
            c.SetVisible(on);
            EXPECT_EQ(c.Visible(), on);
            EXPECT_EQ((GetWindowLongW(c.Window(), GWL_STYLE) & WS_VISIBLE) != 0, on);
        }
        c.SetTag(u"tag of " + name);
        EXPECT_EQ(c.Tag(), u"tag of " + name);
        c.SetTabIndex(0);
        EXPECT_EQ(c.TabIndex(), 0);
        EXPECT_EQ(GetWindow(GetWindow(form->Window(), GW_CHILD), GW_HWNDFIRST), c.Window());
        EXPECT_EQ(form->ControlFromHandle(c.hWnd()), &c);
    }
}

TEST_F(FormControlTest, KindPropertiesReadTheWindowState) {
    // Text of a text box and a combo box.
    txt->SetText(u"Lindenweg 4");
    EXPECT_EQ(txt->Text(), u"Lindenweg 4");
    WCHAR buffer[64];
    GetWindowTextW(txt->Window(), buffer, 64);
    EXPECT_EQ(std::u16string(buffer), u"Lindenweg 4");
    // Items and ListIndex of a combo box and a list box.
    forms::Control& lst = form->Add(forms::ControlDesc{ControlKind::ListBox, u"lstKind", false, 60, 2520, 1500, 900, u""});
    for (forms::Control* c : {cbo, &lst}) {
        SCOPED_TRACE(Narrow(c->Name()));
        c->Clear();
        for (const char16_t* s : {u"b", u"c"}) c->AddItem(s);
        c->AddItem(u"a", 0);
        EXPECT_EQ(c->ListCount(), 3);
        EXPECT_EQ(c->List(0), u"a");
        EXPECT_EQ(c->List(2), u"c");
        EXPECT_EQ(c->ListIndex(), -1);
        c->SetListIndex(2);
        const bool combo = c->Kind() == ControlKind::ComboBox;
        EXPECT_EQ(SendMessageW(c->Window(), combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0), 2);
        SendMessageW(c->Window(), combo ? CB_SETCURSEL : LB_SETCURSEL, 1, 0);
        EXPECT_EQ(c->ListIndex(), 1);
        EXPECT_EQ(c->Text(), u"b");
        c->RemoveItem(0);
        EXPECT_EQ(c->ListCount(), 2);
        EXPECT_EQ(c->List(0), u"b");
        c->SetListIndex(-1);
        EXPECT_EQ(c->ListIndex(), -1);
    }
    // Value of a check box (three states) and an option button.
    for (std::int32_t v : {1, 2, 0}) {
        chk->SetValue(v);
        EXPECT_EQ(chk->Value(), v);
        EXPECT_EQ(SendMessageW(chk->Window(), BM_GETCHECK, 0, 0), v);
    }
    Opt(2).SetValue(-1);
    EXPECT_EQ(SendMessageW(Opt(2).Window(), BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(Opt(2).Window(), BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(Opt(2).Value(), 0);
    // Captions and the buttons' roles.
    chk->SetCaption(u"&Kursiv");
    EXPECT_EQ(chk->Caption(), u"&Kursiv");
    EXPECT_TRUE(Ok().Default());
    EXPECT_FALSE(Ok().Cancel());
    EXPECT_TRUE(form->Item(u"cmdCancel").Cancel());
    form->SetCaption(u"Einstellungen");
    EXPECT_EQ(form->Caption(), u"Einstellungen");
    session->AppendDump();
    ExpectGolden(session->Output(), "properties.golden");
}

TEST_F(FormControlTest, RefusedPropertiesAndValuesSetErr) {
    forms::Control& pic = form->Add(forms::ControlDesc{ControlKind::PictureBox, u"picMap", false, 60, 2520, 900, 900, u""});
    const struct {
        const char* what;
        std::function<void()> op;
        std::int32_t number;
        const char16_t* source;
    } rows[] = {
        {"Text of a check box", [&] { chk->Text(); }, 438, u"chkBold"},
        {"Caption of a text box", [&] { txt->SetCaption(u"x"); }, 438, u"txtName"},
        {"Text of a picture box", [&] { pic.Text(); }, 438, u"picMap"},
        {"Value of a text box", [&] { txt->Value(); }, 438, u"txtName"},
        {"ListIndex of a button", [&] { Ok().ListIndex(); }, 438, u"cmdOK"},
        {"Default of a check box", [&] { chk->Default(); }, 438, u"chkBold"},
        {"Value 3 of a check box", [&] { chk->SetValue(3); }, 380, u"chkBold"},
        {"Value -1 of a check box", [&] { chk->SetValue(-1); }, 380, u"chkBold"},
        {"ListIndex past the items", [&] { cbo->SetListIndex(3); }, 380, u"cboSize"},
        {"ListIndex below -1", [&] { cbo->SetListIndex(-2); }, 380, u"cboSize"},
        {"List past the items", [&] { cbo->List(3); }, 5, u"cboSize"},
        {"RemoveItem past the items", [&] { cbo->RemoveItem(3); }, 5, u"cboSize"},
        {"AddItem past the end", [&] { cbo->AddItem(u"x", 5); }, 5, u"cboSize"},
        {"negative Width", [&] { txt->SetWidth(-1); }, 380, u"txtName"},
        {"negative Height", [&] { txt->SetHeight(-15); }, 380, u"txtName"},
        {"negative TabIndex", [&] { txt->SetTabIndex(-1); }, 380, u"txtName"},
        {"a second control of a name", [&] { Add(ControlKind::Label, u"TXTNAME", 0, 0, 10, 10, u""); }, 5, u"TXTNAME"},
        {"focus to a hidden control", [&] { pic.SetVisible(false); pic.SetFocus(); }, 5, u"picMap"},
    };
    for (const auto& r : rows) {
        forms::Err().Clear();
        try {
            r.op();
            ADD_FAILURE() << r.what << ": nothing raised";
        } catch (const forms::RuntimeError& e) {
            EXPECT_EQ(e.Number(), r.number) << r.what;
            EXPECT_EQ(forms::Err().Number(), r.number) << r.what;
            EXPECT_EQ(forms::Err().Source(), r.source) << r.what;
            EXPECT_FALSE(forms::Err().Description().empty()) << r.what;
        }
    }
    // The refusals changed nothing.
    EXPECT_EQ(chk->Value(), 0);
    EXPECT_EQ(cbo->ListCount(), 3);
    EXPECT_EQ(txt->Width(), 2400.0f);
    EXPECT_EQ(txt->TabIndex(), 1);
    EXPECT_EQ(form->Controls().size(), 10u);
}

TEST_F(FormControlTest, TabIndexReordersTheWindowsAndAPastEndValueMeansLast) {
    cbo->SetTabIndex(100);
    EXPECT_EQ(cbo->TabIndex(), 9 - 1);
    txt->SetTabIndex(0);
    std::vector<std::string> order;
    for (HWND h = GetWindow(form->Window(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        forms::Control* c = form->ControlFromHandle(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(h)));
        order.push_back(c ? Narrow(c->Name()) + std::to_string(c->TabIndex()) : "?");
    }
    EXPECT_EQ(order, (Lines{"txtName0", "lblName1", "chkBold2", "optColor3", "optColor4", "optColor5", "cmdOK6",
                            "cmdCancel7", "cboSize8"}));
}

}  // namespace
}  // namespace formstest
