// The spatial-reference menu of a combo box's companion buttons: the
// description of the shown reference on lines broken after each comma, and
// the references of chosen projection files added to the combo box.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "forms/modules/ListValues.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/test/session.h"
#include "platform/win32/debug.h"
#include "platform/win32/paths.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/ValueDialog.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

// A spatial-reference combo box with its PRJ and SRSINFO buttons.
struct SrsCombo {
    clssGlobals_ settings;
    xmlWin w;
    Control* combo = nullptr;
    Control* prj = nullptr;
    Control* info = nullptr;

    SrsCombo() {
        settings.colSP = std::make_shared<TextCollection>();
        w.setSettings(&settings);
        combo = &w.AddControl(u"ctrl_cb", 1,
                              MakeValueTag({.name = u"srs", .type = 1, .path = u"/#document/r/srs",
                                            .spatialReference = true}));
        prj = &w.AddControl(u"ctrl_btn", 1, MakeCompanionTag(combo->hWnd(), u"PRJ", u""));
        info = &w.AddControl(u"ctrl_btn", 2, MakeSrsInfoTag(prj->Tag()));
    }
    void Show(const std::u16string& name) {
        combo->AddItem(name);
        combo->SetListIndex(combo->ListCount() - 1);
    }
};

// Marks the debugger channel; DebugSinceMark is what was written after it.
void MarkDebug() { OutputDebugStringW(reinterpret_cast<LPCWSTR>(u"\x1f")); }
std::u16string DebugSinceMark() {
    const std::u16string all = win32::DebugOutput();
    return all.substr(all.rfind(u'\x1f') + 1);
}

TEST(FormsSrsMenu, DescriptionIsShownOnALinePerComma) {
    formstest::WindowScope scope;
    struct Case {
        const char16_t* stored;  // null: nothing stored for the name
        std::u16string shown;
    };
    const Case cases[] = {
        {nullptr, u"Information not available."},
        {u"A,B,C", u"A,\r\nB,\r\nC"},
        {u"", u"Information not available."},
        {u"PROJCS[\"x\",GEOGCS[]],", u"PROJCS[\"x\",\r\nGEOGCS[]],\r\n"},
    };
    for (const Case& c : cases) {
        SrsCombo s;
        s.Show(u"NAD27");
        if (c.stored) s.settings.colSP->Set(u"{SRS}NAD27", c.stored);
        MarkDebug();
        ASSERT_TRUE(s.w.CompanionClick(*s.info));
        EXPECT_EQ(s.settings.gszMessagesNotShown, std::vector<std::u16string>{c.shown});
        EXPECT_EQ(DebugSinceMark(),
                  c.stored && *c.stored ? u"" : u"Error: <SRS key, {SRS}NAD27 not found!");
    }
    // Shown when the host allows boxes: the title and the information icon.
    SrsCombo s;
    s.Show(u"NAD27");
    s.settings.colSP->Set(u"{SRS}NAD27", u"A,B,C");
    s.settings.gbAllowUI = true;
    scope.session().Respond(u"Spatial Reference System", u"OK");
    ASSERT_TRUE(s.w.CompanionClick(*s.info));
    const ui::ModalCall& call = scope.session().ModalCalls().back();
    EXPECT_EQ(call.kind, ui::ModalKind::MessageBox);
    EXPECT_EQ(call.caption, u"Spatial Reference System");
    EXPECT_EQ(call.text, u"A,\r\nB,\r\nC");
    EXPECT_EQ(call.style & 0xF0u, 64u);
}

TEST(FormsSrsMenu, ButtonOfNoControlDoesNothing) {
    formstest::WindowScope scope;
    SrsCombo s;
    s.settings.colSP->Set(u"{SRS}", u"A");
    // A window that is no control of this dialog.
    SrsCombo other;
    s.info->SetTag(MakeSrsInfoTag(MakeCompanionTag(other.combo->hWnd(), u"PRJ", u"")));
    MarkDebug();
    s.w.SRSSMnu(*s.info, 1);
    EXPECT_TRUE(s.settings.gszMessagesNotShown.empty());
    EXPECT_EQ(DebugSinceMark(), u"Error: hWndtoCtrl fn failed in SRSSMnu");
    // A number that is no window.
    s.info->SetTag(MakeSrsInfoTag(MakeCompanionTag(987654321, u"PRJ", u"")));
    s.w.SRSSMnu(*s.info, 1);
    EXPECT_TRUE(s.settings.gszMessagesNotShown.empty());
    // Choices other than 0, 1 and 2.
    s.w.SRSSMnu(*s.prj, 3);
    EXPECT_TRUE(s.settings.gszMessagesNotShown.empty());
    EXPECT_TRUE(scope.session().ModalCalls().empty());
}

// Without the host's reference dialog PRJ chooses projection files; each
// line of their contents adds a reference named by its first quoted text.
TEST(FormsSrsMenu, ProjectionFilesAddTheirReferences) {
    formstest::WindowScope scope;
    const std::string data = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/";
    const std::u16string nc = win32::FromHostPath(data + "nc.prj"), world = win32::FromHostPath(data + "world.prj");
    SrsCombo s;
    s.w.Window().Show();
    const std::u16string tag = s.prj->Tag();
    scope.session().Respond(u"Select spatial reference file", nc + u"|" + world);
    ASSERT_TRUE(s.w.CompanionClick(*s.prj));
    EXPECT_EQ(s.prj->Tag(), tag);
    ASSERT_EQ(s.combo->ListCount(), 2);
    EXPECT_EQ(s.combo->List(0), u"GCS_North_American_1927");
    EXPECT_EQ(s.combo->List(1), u"GCS_WGS_1984");
    EXPECT_EQ(s.combo->Text(), u"GCS_WGS_1984");
    std::u16string cached;
    ASSERT_TRUE(GetCacheItem(u"{SRS}GCS_WGS_1984", s.settings.colSP.get(), cached));
    EXPECT_EQ(cached.rfind(u"GEOGCS[\"GCS_WGS_1984\"", 0), 0u);
    EXPECT_EQ(cached.substr(cached.size() - 2), u"\r\n");
    ASSERT_TRUE(GetCacheItem(u"SRS", s.settings.colSP.get(), cached));
    EXPECT_EQ(cached.find(u"GCS_WGS_1984"), cached.find(u"\"") + 1);  // newest first
    scope.session().RunUntilIdle();
    EXPECT_EQ(s.w.Window().ActiveControl(), s.combo);
    // The description of the reference just added.
    ASSERT_TRUE(s.w.CompanionClick(*s.info));
    ASSERT_EQ(s.settings.gszMessagesNotShown.size(), 1u);
    EXPECT_EQ(s.settings.gszMessagesNotShown[0].rfind(u"GEOGCS[\"GCS_WGS_1984\",\r\nDATUM[", 0), 0u);

    // Cancelled: nothing added.
    SrsCombo c;
    scope.session().Respond(u"Select spatial reference file", u"Cancel");
    ASSERT_TRUE(c.w.CompanionClick(*c.prj));
    EXPECT_EQ(c.combo->ListCount(), 0);
}

// Every line of a file is one reference; a line without a quoted name adds
// nothing.
TEST(FormsSrsMenu, EveryLineOfAFileIsAReference) {
    formstest::WindowScope scope;
    testsupport::TempDir dir("srs");
    dir.Write("two.prj", "A[\"One\",1]\r\nno name\nB[\"Two\",2]");
    SrsCombo s;
    scope.session().Respond(u"Select spatial reference file", dir.Win("two.prj"));
    s.w.SRSSMnu(*s.prj, 0);
    ASSERT_EQ(s.combo->ListCount(), 2);
    EXPECT_EQ(s.combo->List(0), u"One");
    EXPECT_EQ(s.combo->List(1), u"Two");
}

TEST(FormsSrsMenu, ReadSrsFileClosesEveryLine) {
    testsupport::TempDir dir("srs");
    dir.Write("a.prj", "x\r\ny\n\nz");
    std::u16string text = u"kept";
    ASSERT_TRUE(ReadSrsFile(dir.Win("a.prj"), text));
    EXPECT_EQ(text, u"x\r\ny\r\n\r\nz\r\n");
    text = u"kept";
    MarkDebug();
    EXPECT_FALSE(ReadSrsFile(dir.Win("missing.prj"), text));
    EXPECT_EQ(text, u"kept");
    EXPECT_EQ(DebugSinceMark(), u"Reading SRS file failed!");
    dir.Write("empty.prj", "");
    ASSERT_TRUE(ReadSrsFile(dir.Win("empty.prj"), text));
    EXPECT_EQ(text, u"");
}

}  // namespace
}  // namespace forms
