// Pannery's commands, help dialog and sheet, file dialog, profile values
// and unit combo, driven by the test session.
#include "platform/pannery/pannery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/gdi/image_files.h"
#include "platform/mfcui/module_state.h"
#include "platform/pannery/ColorRampCombo.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/render.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/paint.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/test/session.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/ReviewedImage.h"
#include "tests/support/TempDir.h"

bool RegisterPanneryResources(HMODULE module);

namespace {

enum : UINT { kDialog = 400, kEdit = 401, kCombo = 402, kSizes = 403, kPage = 410, kPageEdit = 411, kControls = 420, kRampDialog = 440, kRampCombo = 441 };

HINSTANCE Module() {
    static HMODULE m = [] {
        HMODULE h = win32::RegisterModule(u"pannery_test_module");
        RegisterPanneryResources(h);
        return h;
    }();
    return m;
}

std::u16string Take(BSTR b) {
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"<null>";
    SysFreeString(b);
    return s;
}

class PanneryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        AfxSetResourceHandle(Module());
        KfUIInit();
    }
    void TearDown() override {
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    // The help calls since the last call: "file command".
    std::vector<std::u16string> HelpCalls() {
        std::vector<std::u16string> out;
        for (std::size_t i = seen; i < session->ModalCalls().size(); ++i) {
            const ui::ModalCall& c = session->ModalCalls()[i];
            if (c.kind == ui::ModalKind::Help) {
                std::u16string line = c.text + u" ";
                line += static_cast<char16_t>(u'0' + c.style);
                out.push_back(line);
            }
        }
        seen = session->ModalCalls().size();
        return out;
    }
    std::unique_ptr<ui::test::Session> session;
    std::size_t seen = 0;
};

// Every text from its string number; missing and zero numbers give "".
TEST_F(PanneryTest, CommandTextsFromResources) {
    KfCommand c(Module(), {200, 201, 202, 203, 300, 204, 5120}, u"Lindrel_GetData");
    BSTR b = nullptr;
    struct Case {
        HRESULT (KfCommand::*get)(BSTR*) const;
        const char16_t* text;
    };
    for (const Case& k : {Case{&KfCommand::get_Name, u"Lindrel_GetData"},
                          Case{&KfCommand::get_Caption, u"Get Data For Fennic..."},
                          Case{&KfCommand::get_Category, u"Fennic"}, Case{&KfCommand::get_Tooltip, u"Get Data"},
                          Case{&KfCommand::get_Message, u"Copies layers of the map for the handheld."},
                          Case{&KfCommand::get_HelpFile, u"vosk_csEditorExt.hlp"}}) {
        ASSERT_EQ((c.*k.get)(&b), S_OK);
        EXPECT_EQ(Take(b), k.text);
        EXPECT_EQ((c.*k.get)(nullptr), E_POINTER);
    }
    LONG id = 0;
    ASSERT_EQ(c.get_HelpContextID(&id), S_OK);
    EXPECT_EQ(id, 5120);
    VARIANT_BOOL checked = VARIANT_TRUE;
    ASSERT_EQ(c.get_Checked(&checked), S_OK);
    EXPECT_EQ(checked, VARIANT_FALSE);
    DWORD bitmap = 0, again = 0;
    ASSERT_EQ(c.get_Bitmap(&bitmap), S_OK);
    ASSERT_NE(bitmap, 0u);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(bitmap)), sizeof info, &info),
              static_cast<int>(sizeof info));
    EXPECT_GT(info.bmWidth, 0);
    ASSERT_EQ(c.get_Bitmap(&again), S_OK);
    EXPECT_EQ(bitmap, again);  // loaded once, owned by the command
    EXPECT_EQ(c.get_Bitmap(nullptr), E_POINTER);

    KfCommand none(Module(), {999, 0, 0, 0, 0, 0, 0}, nullptr);
    ASSERT_EQ(none.get_Caption(&b), S_OK);
    EXPECT_EQ(Take(b), u"");
    ASSERT_EQ(none.get_Name(&b), S_OK);
    EXPECT_EQ(Take(b), u"");
    ASSERT_EQ(none.get_Bitmap(&bitmap), S_OK);
    EXPECT_EQ(bitmap, 0u);
}

// F1 in any control, the context menu and WM_HELP call the help with the
// dialog's id; without a help file nothing is called.
TEST_F(PanneryTest, HelpDialogAnswersF1AndTheContextMenu) {
    CHelpDialog dlg(kDialog);
    ASSERT_TRUE(dlg.Create(kDialog));
    dlg.ShowWindow(SW_SHOW);
    ::SetFocus(dlg.GetDlgItem(kEdit));
    session->RunUntilIdle();
    session->Key(VK_F1);
    EXPECT_TRUE(HelpCalls().empty());
    dlg.SetHelpFile(u"vosk_csDisplayUI.hlp");
    for (int i = 0; i < 3; ++i) session->Respond(u"", u"OK");
    session->Key(VK_F1);
    SendMessageW(dlg.GetDlgItem(kEdit), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dlg.GetDlgItem(kEdit)), 0);
    dlg.SetHelpID(77);
    dlg.SendMessage(WM_HELP);
    EXPECT_EQ(HelpCalls(), (std::vector<std::u16string>{u"vosk_csDisplayUI.hlp 1", u"vosk_csDisplayUI.hlp 1",
                                                        u"vosk_csDisplayUI.hlp 1"}));
    dlg.DestroyWindow();
    // A key after the dialog is gone reaches no help.
    session->Key(VK_F1);
    EXPECT_TRUE(HelpCalls().empty());
}

class HelpPage : public CPropertyPage {
public:
    HelpPage() : CPropertyPage(kPage) {}
};

// The sheet's caption from its string number; F1 on a page calls the
// sheet's help.
TEST_F(PanneryTest, HelpSheetCaptionAndF1) {
    HelpPage page;
    CHelpPropertySheet sheet(205u);
    sheet.AddPage(&page);
    sheet.SetHelpFile(u"vosk_csEditorExt.hlp");
    ASSERT_TRUE(sheet.Create());
    session->RunUntilIdle();
    WCHAR caption[64] = {};
    GetWindowTextW(sheet.m_hWnd, caption, 64);
    EXPECT_NE(std::u16string(caption).find(u"Check-Out Wizard"), std::u16string::npos);
    ::SetFocus(page.GetDlgItem(kPageEdit));
    session->Respond(u"", u"OK");
    session->Key(VK_F1);
    EXPECT_EQ(HelpCalls(), (std::vector<std::u16string>{u"vosk_csEditorExt.hlp " + std::u16string(1, u'0' + 0xb)}));
    sheet.DestroyWindow();
    EXPECT_EQ(CHelpPropertySheet(u"Text caption").GetHelpFile(), u"");
}

// The dialog's call: title, the file, the default extension given with its
// dot (added to a saved name without one); the chosen path and its
// extension come back, a dot in a folder is no extension.
TEST_F(PanneryTest, FileDialogCallAndAnswer) {
    struct Case {
        BOOL open;
        const char16_t* answer;
        INT_PTR result;
        const char16_t* path;
        const char16_t* ext;
    };
    for (const Case& c : {Case{TRUE, u"C:\\styles\\Mine.style", IDOK, u"C:\\styles\\Mine.style", u"style"},
                          Case{FALSE, u"C:\\out.dir\\map", IDOK, u"C:\\out.dir\\map.style", u"style"},
                          Case{TRUE, u"Cancel", IDCANCEL, u"start.bmp", u"bmp"}}) {
        KfFileDialog d(u"StyleReferencesDialog", c.open, u".style", u"start.bmp", 0x80000,
                       u"Style Files (*.style)|*.style|All (*.*)|*.*||");
        session->Respond(u"StyleReferencesDialog", c.answer);
        EXPECT_EQ(d.DoModal(), c.result);
        EXPECT_EQ(d.GetPathName(), c.path);
        EXPECT_EQ(d.GetFileExt(), c.ext);
        const ui::ModalCall& call = session->ModalCalls().back();
        EXPECT_EQ(call.kind, c.open ? ui::ModalKind::OpenFile : ui::ModalKind::SaveFile);
        EXPECT_EQ(call.text, u"start.bmp");
    }
}

// Written values read back; missing values, other sections and names with
// '\' give the default; nothing is written under a path name.
TEST(PanneryProfile, WrittenValuesReadBack) {
    testsupport::ScratchRegistry registry;
    EXPECT_EQ(KfGetProfileInt(u"CSymbolEditor", u"Units", 2), 2u);
    ASSERT_TRUE(KfWriteProfileInt(u"CSymbolEditor", u"Units", 8));
    ASSERT_TRUE(KfWriteProfileInt(u"CTextEditor", u"Units", 7));
    EXPECT_EQ(KfGetProfileInt(u"CSymbolEditor", u"Units", 2), 8u);
    EXPECT_EQ(KfGetProfileInt(u"CTextEditor", u"Units", 2), 7u);
    EXPECT_EQ(KfGetProfileInt(u"CSymbolEditor", u"Other", 5), 5u);
    ASSERT_TRUE(KfWriteProfileInt(u"CSymbolEditor", u"Units", -1));
    EXPECT_EQ(static_cast<int>(KfGetProfileInt(u"CSymbolEditor", u"Units", 2)), -1);
    for (const char16_t* bad : {u"", u"..\\Other", u"A\\B"}) {
        EXPECT_FALSE(KfWriteProfileInt(bad, u"Units", 1));
        EXPECT_EQ(KfGetProfileInt(bad, u"Units", 3), 3u);
    }
    EXPECT_EQ(KfGetProfileInt(nullptr, u"Units", 4), 4u);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Vosk\\CTextEditor", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD type = 0, v = 0, size = sizeof v;
    EXPECT_EQ(RegQueryValueExW(k, u"Units", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(v, 7u);
    RegCloseKey(k);
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Other", 0, KEY_READ, &k), ERROR_SUCCESS);
}

// The editors' list 2, 1, 8, 7: names in that order, each unit selected
// and read back; an unlisted unit changes nothing.
TEST_F(PanneryTest, UnitComboListsSelectsAndReadsBack) {
    CDialog dlg(kDialog);
    ASSERT_TRUE(dlg.Create(kDialog));
    CUnitCombo units;
    EXPECT_FALSE(units.Init(nullptr, kCombo, {}));
    ASSERT_TRUE(units.Init(&dlg, kCombo, {2, 1, 8, 7, 99}));
    EXPECT_EQ(units.GetUnits(), kf::kUnitsUnknown);
    ASSERT_EQ(units.SendMessage(CB_GETCOUNT), 4);
    const char16_t* names[] = {u"Points", u"Inches", u"Centimeters", u"Millimeters"};
    for (int i = 0; i < 4; ++i) {
        WCHAR text[32] = {};
        units.SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::u16string(text), names[i]);
    }
    for (LONG u : {2, 1, 8, 7}) {
        ASSERT_TRUE(units.SetUnits(u));
        EXPECT_EQ(units.GetUnits(), u);
    }
    EXPECT_FALSE(units.SetUnits(kf::kUnitsMeters));
    EXPECT_EQ(units.GetUnits(), kf::kUnitsMillimeters);
    EXPECT_EQ(KfEnableThemeDialogTexture(dlg.m_hWnd, 6), S_OK);
    units.UnsubclassWindow();
    dlg.DestroyWindow();
    EXPECT_EQ(KfEnableThemeDialogTexture(nullptr, 6), E_HANDLE);
}

// The default list within the limits, sizes shown with the precision, typed
// sizes read back or refused.
TEST_F(PanneryTest, FontSizesListAndTypedSizes) {
    CDialog dlg(kDialog);
    ASSERT_TRUE(dlg.Create(kDialog));
    KfFontSizesListCombo sizes;
    ASSERT_TRUE(sizes.Attach(&dlg, kSizes));
    double lo = 0, hi = 0;
    sizes.GetMinMaxSizes(lo, hi);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 999.0);
    EXPECT_FALSE(sizes.SetMinMaxSizes(0, 10));
    EXPECT_FALSE(sizes.SetMinMaxSizes(20, 10));
    ASSERT_TRUE(sizes.SetMinMaxSizes(6, 48));
    sizes.SetDefaultSizes();
    EXPECT_EQ(sizes.SendMessage(CB_GETCOUNT), 17);  // 4, 5 and 72 are outside
    EXPECT_TRUE(sizes.AddSize(8.5));
    EXPECT_FALSE(sizes.AddSize(8.5));  // listed
    EXPECT_FALSE(sizes.AddSize(60));   // outside
    sizes.SetDefaultSizes({1, 2, 6, 7, 8, 9, 10});  // a page's own list, 1 and 2 outside
    EXPECT_EQ(sizes.SendMessage(CB_GETCOUNT), 5);
    sizes.SetDefaultSizes();
    struct Case {
        int digits;
        double size;
        const char16_t* text;
    };
    for (const Case& c : {Case{1, 8.0, u"8"}, Case{1, 8.5, u"8.5"}, Case{2, 8.25, u"8.25"}, Case{0, 8.6, u"9"},
                          Case{5, 0.00014, u"0.00014"},
                          Case{9, 1.1234567, u"1.123457"}}) {
        sizes.SetSizesPrecision(c.digits);
        EXPECT_EQ(sizes.SizeText(c.size), c.text) << c.digits;
    }
    sizes.SetSizesPrecision(1);
    double got = 0;
    sizes.SetSelectedSize(12);
    ASSERT_TRUE(sizes.GetSelectedSize(got));
    EXPECT_EQ(got, 12.0);
    struct Typed {
        const char16_t* text;
        bool ok;
        double size;
    };
    for (const Typed& t : {Typed{u"10.5", true, 10.5}, Typed{u" 7 ", true, 7.0}, Typed{u"", false, 0},
                           Typed{u"abc", false, 0}, Typed{u"12pt", false, 0}, Typed{u"5", false, 0},
                           Typed{u"49", false, 0}}) {
        sizes.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1));
        sizes.SetWindowText(t.text);
        got = -1;
        EXPECT_EQ(sizes.GetSelectedSize(got) != FALSE, t.ok) << win32::HostPath(t.text);
        if (t.ok) {
            EXPECT_EQ(got, t.size);
        }
    }
    sizes.SetFontFaceName(u"Arial");
    EXPECT_EQ(sizes.GetFontFaceName(), u"Arial");
    sizes.UnsubclassWindow();
    dlg.DestroyWindow();
}

// Clicks cycle the image buttons through their three states, the drop
// button notifies its parent; the drawn controls match the reviewed image
// (UI_UPDATE_GOLDENS=1 rewrites it).
class ControlsDialog : public CDialog {
public:
    ControlsDialog() : CDialog(kControls) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        const int types[] = {5, 6, 7, 31};
        for (int i = 0; i < 4; ++i) {
            images[i].Attach(this, 421 + i);
            images[i].SetButtonType(types[i]);
        }
        drop.Attach(this, 425);
        units.Init(this, 426, {2, 1, 8, 7});
        units.SetUnits(kf::kUnitsPoints);
        sizes.Attach(this, 427);
        sizes.SetDefaultSizes();
        sizes.SetSelectedSize(10);
        return TRUE;
    }
    void OnDrop() { ++drops; }
    KfImageButton images[4];
    CDropButton drop;
    CUnitCombo units;
    KfFontSizesListCombo sizes;
    int drops = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ControlsDialog, CDialog)
ON_BN_CLICKED(425, &ControlsDialog::OnDrop)
END_MESSAGE_MAP()

TEST_F(PanneryTest, ImageAndDropButtonsClickAndDraw) {
    ControlsDialog dlg;
    ASSERT_TRUE(dlg.Create(kControls));
    dlg.ShowWindow(SW_SHOW);
    session->RunUntilIdle();
    EXPECT_EQ(dlg.images[3].GetButtonType(), 31);
    // unchecked -> checked -> third state -> unchecked
    for (LRESULT want : {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}) {
        ASSERT_TRUE(session->Click(421));
        EXPECT_EQ(dlg.images[0].SendMessage(BM_GETCHECK), want);
    }
    ASSERT_TRUE(session->Click(422));  // italic checked
    ASSERT_TRUE(session->Click(424));
    ASSERT_TRUE(session->Click(424));  // strike-through in the third state
    ASSERT_TRUE(session->Click(425));
    EXPECT_EQ(dlg.drops, 1);
    RECT r{};
    GetWindowRect(dlg.drop.m_hWnd, &r);
    EXPECT_EQ(dlg.drop.DropPoint().x, r.left);
    EXPECT_EQ(dlg.drop.DropPoint().y, r.bottom);
    session->RunUntilIdle();

    testsupport::ExpectLooksAsReviewed(dlg.m_hWnd, QUILLON_TEST_DATA_DIR "/pannery/controls.png");
    dlg.DestroyWindow();
}

// The installed families sorted without case and each once; external
// faces join the list in order; selection by name ignores case and reads
// back as a name and a LOGFONTW.
TEST_F(PanneryTest, FontFacesListSelectAndReadBack) {
    CDialog dlg(kDialog);
    ASSERT_TRUE(dlg.Create(kDialog));
    KfFontsListCombo fonts;
    EXPECT_FALSE(fonts.Init(1, 60));  // not attached
    ASSERT_TRUE(fonts.Attach(&dlg, kCombo));
    EXPECT_TRUE(fonts.AddExternalFontFaceName(u"Vosk Marker Symbols"));
    EXPECT_FALSE(fonts.AddExternalFontFaceName(u""));
    EXPECT_FALSE(fonts.AddExternalFontFaceName(u"A face name of thirty-two letters"));
    ASSERT_TRUE(fonts.Init(1, 60));
    const LRESULT n = fonts.SendMessage(CB_GETCOUNT);
    ASSERT_GE(n, 2);  // the test machine's DejaVu families and the external face
    std::vector<std::u16string> names;
    for (LRESULT i = 0; i < n; ++i) {
        WCHAR text[LF_FACESIZE] = {};
        fonts.SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        names.push_back(text);
    }
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(kf::String(names[i - 1]).CompareNoCase(names[i]), 0) << win32::HostPath(names[i]);
    EXPECT_NE(std::find(names.begin(), names.end(), u"Vosk Marker Symbols"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"DejaVu Sans"), names.end());

    EXPECT_EQ(fonts.GetSelectedFontFaceName(), u"");
    LOGFONTW lf{};
    EXPECT_FALSE(fonts.GetSelectedFontLF(lf));
    ASSERT_TRUE(fonts.SelectFontByFaceName(u"dejavu sans"));
    EXPECT_EQ(fonts.GetSelectedFontFaceName(), u"DejaVu Sans");
    ASSERT_TRUE(fonts.GetSelectedFontLF(lf));
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Sans");
    EXPECT_EQ(lf.lfCharSet, 1);
    EXPECT_FALSE(fonts.SelectFontByFaceName(u"No Such Face"));
    EXPECT_EQ(fonts.GetSelectedFontFaceName(), u"DejaVu Sans");
    // An external face added after Init lands in its sorted place.
    ASSERT_TRUE(fonts.AddExternalFontFaceName(u"AAA First"));
    WCHAR first[LF_FACESIZE] = {};
    fonts.SendMessage(CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(std::u16string(first), u"AAA First");
    EXPECT_EQ(fonts.SendMessage(CB_GETCOUNT), n + 1);
    EXPECT_TRUE(fonts.AddExternalFontFaceName(u"aaa first"));  // listed already
    EXPECT_EQ(fonts.SendMessage(CB_GETCOUNT), n + 1);
    // Bitmap families only: no outline family is listed.
    ASSERT_TRUE(fonts.Init(1, KfFontsListCombo::kBitmapFonts));
    for (LRESULT i = 0; i < fonts.SendMessage(CB_GETCOUNT); ++i) {
        WCHAR text[LF_FACESIZE] = {};
        fonts.SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        EXPECT_NE(std::u16string(text), u"DejaVu Sans");
    }
    fonts.UnsubclassWindow();
    dlg.DestroyWindow();
}

class PickerHost : public CDialog {
public:
    PickerHost() : CDialog(430) {}
    LRESULT OnNewChar(WPARAM, LPARAM) {
        chars.push_back(picker.GetSelectedChar());
        return 0;
    }
    LRESULT OnNewFont(WPARAM, LPARAM) {
        fonts.push_back(picker.GetSelectedFontName());
        return 0;
    }
    KfSymbolPickerDlg picker;
    KfColorButton color;
    std::vector<int> chars;
    std::vector<std::u16string> fonts;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PickerHost, CDialog)
ON_MESSAGE(kPickerNewChar, &PickerHost::OnNewChar)
ON_MESSAGE(kPickerNewFont, &PickerHost::OnNewFont)
END_MESSAGE_MAP()

// Clicks and arrow keys select and notify; set values do not; the grid
// scrolls to the selection; choosing a font notifies with its name.
TEST_F(PanneryTest, CharacterPickerSelectsAndNotifies) {
    PickerHost host;
    ASSERT_TRUE(host.Create(430));
    host.ShowWindow(SW_SHOW);
    const RECT frame{4, 4, 4 + 16 * 14, 4 + 22 + 14 * 4};  // 16 x 4 cells of 14 pixels
    KfSymbolPickerDlg& p = host.picker;
    EXPECT_FALSE(p.CreateAsPlugin(frame, nullptr, 0x10000, WS_CHILD));
    ASSERT_TRUE(p.CreateAsPlugin(frame, &host, 0x10000, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP |
                                                            WS_TABSTOP));
    EXPECT_FALSE(p.CreateAsPlugin(frame, &host, 0x10000, WS_CHILD));  // once
    ::SetWindowLongPtrW(p.m_hWnd, GWLP_ID, 2900);
    p.ShowWindow(SW_SHOW);
    p.SetSelectedFontName(u"DejaVu Sans");
    p.SetSelectedChar(u'A');
    session->RunUntilIdle();
    EXPECT_EQ(p.GetSelectedChar(), 65);
    EXPECT_EQ(p.GetFirstShownChar(), 32);  // rows of 16 from 32: A's row (the third) is shown
    EXPECT_TRUE(host.chars.empty());
    // The cells: (row, column) -> character.
    struct Cell {
        int row, col;
        int code;
    };
    for (const Cell& c : {Cell{0, 0, 32}, Cell{0, 15, 47}, Cell{2, 1, 65}, Cell{3, 2, 82}}) {
        EXPECT_EQ(p.CharAt(POINT{c.col * 14 + 7, 22 + c.row * 14 + 7}), c.code);
    }
    EXPECT_EQ(p.CharAt(POINT{5, 5}), -1);             // the font list
    EXPECT_EQ(p.CharAt(POINT{7, 22 + 4 * 14 + 1}), -1);  // below the grid
    ASSERT_TRUE(session->ClickAt(p.m_hWnd, POINT{2 * 14 + 7, 22 + 3 * 14 + 7}));  // 'R'
    EXPECT_EQ(p.GetSelectedChar(), 82);
    EXPECT_EQ(host.chars, std::vector<int>{82});
    session->Key(VK_RIGHT);
    session->Key(VK_DOWN);  // the row below the last shown scrolls in
    EXPECT_EQ(host.chars, (std::vector<int>{82, 83, 99}));
    EXPECT_EQ(p.GetFirstShownChar(), 48);
    // Scrolling: a character below the rows shown brings its row in last.
    p.SetSelectedChar(0x4E2D);
    EXPECT_EQ(p.GetSelectedChar(), 0x4E2D);
    EXPECT_EQ(p.GetFirstShownChar(), 32 + ((0x4E2D - 32) / 16 - 3) * 16);
    p.SetSelectedChar(0x20000);  // clamped to the range
    EXPECT_EQ(p.GetSelectedChar(), 0xFFFF);
    p.SetSelectedChar(5);
    EXPECT_EQ(p.GetSelectedChar(), 32);
    EXPECT_EQ(p.GetFirstShownChar(), 32);
    EXPECT_EQ(host.chars.size(), 3u);
    // Another font chosen in the picker's own list.
    HWND list = ::GetDlgItem(p.m_hWnd, 1);
    ASSERT_NE(list, nullptr);
    const LRESULT now = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    ASSERT_GE(now, 0);
    ASSERT_TRUE(session->Select(list, now == 0 ? 1 : 0));
    ASSERT_EQ(host.fonts.size(), 1u);
    EXPECT_NE(host.fonts[0], u"DejaVu Sans");
    EXPECT_EQ(host.fonts[0], p.GetSelectedFontName());
    // An unlisted face is added and selected.
    p.SetSelectedFontName(u"Vosk Marker Symbols");
    EXPECT_EQ(p.GetSelectedFontName(), u"Vosk Marker Symbols");
    WCHAR shown[LF_FACESIZE] = {};
    ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(::SendMessageW(list, CB_GETCURSEL, 0, 0)),
                   reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(std::u16string(shown), u"Vosk Marker Symbols");
    p.SetSelectedFontName(u"DejaVu Sans");
    p.SetSelectedChar(u'A');
    ASSERT_TRUE(host.color.Attach(&host, 431));  // drawn beside the picker
    _com_ptr_t<IHostColor> green;
    ASSERT_EQ(KfColorButton::MakeColor(RGB(0, 160, 0), &green), S_OK);
    host.color.put_Color(green);
    session->RunUntilIdle();

    testsupport::ExpectLooksAsReviewed(host.m_hWnd, QUILLON_TEST_DATA_DIR "/pannery/picker.png");
    host.color.UnsubclassWindow();
    host.DestroyWindow();
    EXPECT_EQ(p.m_hWnd, nullptr);
}

class ColorHost : public CDialog {
public:
    ColorHost() : CDialog(430) {}
    void OnColor() { ++clicks; }
    KfColorButton button;
    int clicks = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ColorHost, CDialog)
ON_BN_CLICKED(431, &ColorHost::OnColor)
END_MESSAGE_MAP()

LONG Rgb(IHostColor* c) {
    LONG v = -1;
    if (c) c->GetRGB(&v);
    return v;
}

// put_Color / get_Color hand the same object back; a click asks the colour
// dialog and a chosen colour is a new object and a click notification; a
// cancel keeps the colour and tells nobody.
TEST_F(PanneryTest, ColorButtonHoldsAndChoosesColours) {
    ColorHost host;
    ASSERT_TRUE(host.Create(430));
    host.ShowWindow(SW_SHOW);
    KfColorButton& b = host.button;
    EXPECT_FALSE(b.Attach(nullptr, 431));
    ASSERT_TRUE(b.Attach(&host, 431));
    _com_ptr_t<IHostColor> red, out;
    ASSERT_EQ(KfColorButton::MakeColor(RGB(255, 0, 0), &red), S_OK);
    EXPECT_EQ(b.get_Color(&out), S_OK);
    EXPECT_EQ(out, nullptr);
    b.put_Color(red);
    ASSERT_EQ(b.get_Color(&out), S_OK);
    EXPECT_EQ(out, red);
    EXPECT_EQ(b.get_Color(nullptr), E_POINTER);
    std::vector<_com_ptr_t<IHostColor>> offered(20, red);
    b.PutColorArray(&offered);
    EXPECT_EQ(b.ColorArraySize(), 16);
    b.PutColorArray(nullptr);
    EXPECT_EQ(b.ColorArraySize(), 0);

    session->Respond(u"*", u"#336699");
    ASSERT_TRUE(session->Click(b.m_hWnd));
    EXPECT_EQ(host.clicks, 1);
    ASSERT_EQ(b.get_Color(&out), S_OK);
    EXPECT_NE(out, red);
    EXPECT_EQ(Rgb(out), static_cast<LONG>(RGB(0x33, 0x66, 0x99)));
    EXPECT_EQ(Rgb(red), static_cast<LONG>(RGB(255, 0, 0)));  // the caller's object is not changed
    EXPECT_EQ(session->ModalCalls().back().kind, ui::ModalKind::Colour);

    session->Respond(u"*", u"Cancel");
    ASSERT_TRUE(session->Click(b.m_hWnd));
    EXPECT_EQ(host.clicks, 1);
    _com_ptr_t<IHostColor> kept;
    ASSERT_EQ(b.get_Color(&kept), S_OK);
    EXPECT_EQ(kept, out);
    b.UnsubclassWindow();
    host.DestroyWindow();
}

// A ramp from one colour to another, made in the size set; counts the
// ramps alive.
int g_alive = 0;

class TwoColorRamp final : public com::Object<IHostColorRamp> {
public:
    TwoColorRamp(COLORREF from, COLORREF to, LONG size) : from_(from), to_(to), size_(size) { ++g_alive; }
    ~TwoColorRamp() override { --g_alive; }
    HRESULT GetName(BSTR* name) override {
        *name = SysAllocString(u"ramp");
        return S_OK;
    }
    HRESULT GetSize(LONG* size) override {
        *size = size_;
        return S_OK;
    }
    HRESULT PutSize(LONG size) override {
        size_ = size;
        return S_OK;
    }
    HRESULT CreateRamp(VARIANT_BOOL* ok) override {
        *ok = size_ >= 2 ? VARIANT_TRUE : VARIANT_FALSE;
        if (size_ < 2) return S_OK;
        made_.clear();
        for (LONG i = 0; i < size_; ++i) {
            const auto mix = [&](int shift) {
                const int a = (from_ >> shift) & 0xFF, b = (to_ >> shift) & 0xFF;
                return static_cast<COLORREF>(a + (b - a) * i / (size_ - 1)) << shift;
            };
            made_.push_back(mix(0) | mix(8) | mix(16));
        }
        return S_OK;
    }
    HRESULT GetColorCount(LONG* count) override {
        *count = static_cast<LONG>(made_.size());
        return S_OK;
    }
    HRESULT GetColor(LONG index, IHostColor** color) override {
        if (index < 0 || index >= static_cast<LONG>(made_.size())) return E_INVALIDARG;
        return KfColorButton::MakeColor(made_[static_cast<std::size_t>(index)], color);
    }

private:
    COLORREF from_, to_;
    LONG size_;
    std::vector<COLORREF> made_;
};

_com_ptr_t<IHostColorRamp> Ramp(COLORREF from, COLORREF to, LONG size, bool create = true) {
    _com_ptr_t<IHostColorRamp> r(new TwoColorRamp(from, to, size), false);
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (create) r->CreateRamp(&ok);
    return r;
}

// FNV-1a over an image's size and pixels: the reviewed images are pinned,
// so a rewritten one fails until it is looked at again.
std::uint64_t PixelHash(const std::string& file) {
    gdi::Image image;
    std::string why;
    EXPECT_TRUE(gdi::ReadImageFile(file, image, why)) << why;
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    };
    mix(static_cast<std::uint32_t>(image.width));
    mix(static_cast<std::uint32_t>(image.height));
    for (std::uint32_t p : image.argb) mix(p);
    return h;
}

class RampDialog : public CDialog {
public:
    RampDialog() : CDialog(kRampDialog) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        combo.Attach(this, kRampCombo);
        return TRUE;
    }
    CColorRampCombo combo;
};

// Bands of equal width inside a one-pixel frame; a ramp without colours,
// or none, draws nothing.
TEST_F(PanneryTest, RampDrawnAsEqualBandsInAFrame) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 42, 8);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 42, 8};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    const auto ramp = Ramp(RGB(255, 0, 0), RGB(0, 0, 255), 4);
    ASSERT_TRUE(CColorRampCombo::DrawRamp(dc, all, ramp));
    // Inner width 40: bands of 10 pixels from x 1.
    const COLORREF bands[] = {RGB(255, 0, 0), RGB(170, 0, 85), RGB(85, 0, 170), RGB(0, 0, 255)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetPixel(dc, 1 + 10 * i, 4), bands[i]) << i;
        EXPECT_EQ(GetPixel(dc, 10 + 10 * i, 4), bands[i]) << i;
    }
    EXPECT_EQ(GetPixel(dc, 0, 4), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(GetPixel(dc, 20, 0), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(GetPixel(dc, 41, 7), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_FALSE(CColorRampCombo::DrawRamp(dc, all, Ramp(0, 0, 5, false)));
    EXPECT_FALSE(CColorRampCombo::DrawRamp(dc, all, nullptr));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// Entries keep their order and a reference to their ramps until emptied;
// the field shows the selected ramp, the open list every entry (an entry
// whose ramp made no colours by its name).
TEST_F(PanneryTest, RampComboEntriesHoldRampsAndDraw) {
    ASSERT_EQ(g_alive, 0);
    {
        RampDialog dlg;
        ASSERT_TRUE(dlg.Create(kRampDialog));
        dlg.ShowWindow(SW_SHOW);
        IHostColorRamp* blue = nullptr;
        {
            const auto a = Ramp(RGB(255, 0, 0), RGB(0, 0, 255), 4);
            const auto b = Ramp(RGB(0, 128, 0), RGB(255, 255, 0), 16);
            blue = b;
            EXPECT_EQ(dlg.combo.AddRamp(u"", a), 0);
            EXPECT_EQ(dlg.combo.AddRamp(u"Green to Yellow", b), 1);
            EXPECT_EQ(dlg.combo.AddRamp(u"Not made", Ramp(0, RGB(255, 255, 255), 8, false)), 2);
        }
        EXPECT_EQ(g_alive, 3);  // held by the combo
        EXPECT_EQ(dlg.combo.GetRamp(1), blue);
        EXPECT_EQ(dlg.combo.GetRamp(3), nullptr);
        EXPECT_EQ(dlg.combo.GetSelectedRamp(), nullptr);
        dlg.combo.SendMessage(CB_SETCURSEL, 1);
        EXPECT_EQ(dlg.combo.GetSelectedRamp(), blue);
        session->RunUntilIdle();
        testsupport::ExpectLooksAsReviewed(dlg.m_hWnd, QUILLON_TEST_DATA_DIR "/pannery/ramp_combo.png");
        EXPECT_EQ(PixelHash(QUILLON_TEST_DATA_DIR "/pannery/ramp_combo.png"), 12817149121243960763ull);
        dlg.combo.SendMessage(CB_SHOWDROPDOWN, TRUE);
        session->RunUntilIdle();
        testsupport::ExpectLooksAsReviewed(ui::ComboBoxList(dlg.combo.m_hWnd), QUILLON_TEST_DATA_DIR "/pannery/ramp_list.png");
        EXPECT_EQ(PixelHash(QUILLON_TEST_DATA_DIR "/pannery/ramp_list.png"), 10961555831966277226ull);
        dlg.combo.SendMessage(CB_SHOWDROPDOWN, FALSE);
        dlg.combo.ResetRamps();
        EXPECT_EQ(g_alive, 0);
        EXPECT_EQ(dlg.combo.SendMessage(CB_GETCOUNT), 0);
        dlg.combo.AddRamp(u"again", Ramp(0, RGB(0, 0, 255), 3));
        EXPECT_EQ(g_alive, 1);
        dlg.DestroyWindow();
        EXPECT_EQ(g_alive, 0);  // released with the window
    }
}

}  // namespace
