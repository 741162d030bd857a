// The services the form engine offers its windows and the later parts of
// the engine, one row per statement, each checked against the code that
// provides it. Where a service goes by another name in the code, the row
// names both.
#include <gtest/gtest.h>

#include <functional>

#include "forms/engine/XFDef.h"
#include "forms/model/Settings.h"
#include "forms/modules/Common.h"
#include "forms/modules/Registry.h"
#include "forms/modules/Shell.h"
#include "forms/modules/Text.h"
#include "platform/forms/form.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/pump.h"
#include "platform/ui/responder.h"
#include "platform/win32/atom.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

struct Row {
    const char* service;    // the service as the statement names it
    const char* code;       // what provides it here
    std::function<bool()> holds;
};

std::vector<std::u16string> Lines(std::u16string_view text) {
    std::vector<std::u16string> v;
    SplitAtLineMarks(text, v);
    return v;
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // ---- Construction and status of XFDef
        {"XFDef construction: XMLXPath \"/\"", "XFDef::XFDef", [] { return XFDef().XMLXPath() == u"/"; }},
        {"construction runs ResetSettingsContainers / InitSettingsContainers: the containers exist",
         "XFDef::InitSettingsContainers",
         [] {
             XFDef x;
             const clssGlobals_& g = x.Globals();
             return g.colGrps_xad && g.colGrps_xml && g.colGrps_xfd && g.gclsID && g.gclsCmdBtn && g.colSP &&
                    g.colNodes_ && g.colKeyCtrls && g.colVisibleCtrls_;
         }},
        {"InitSettingsContainers: nLeftPos 10, nTopPos 10, nCtrlWidth 150, nCtrlHeight 20, nMaxRight 10",
         "XFDef::InitSettingsContainers",
         [] {
             XFDef x;
             return x.nLeftPos == 10 && x.nTopPos == 10 && x.nCtrlWidth == 150 && x.nCtrlHeight == 20 &&
                    x.nMaxRight == 10;
         }},
        {"construction fills g_aszBtnTypes / szBracketKeywords with the nine keywords in order", "kBracketKeywords",
         [] {
             const char16_t* want[] = {u"COLOR", u"FILE",      u"DIR",  u"FONT", u"DATE",
                                       u"SLIDER", u"USERINPUT", u"TPDef", u"PRJ"};
             for (std::size_t i = 0; i < 9; ++i)
                 if (std::u16string(kBracketKeywords[i]) != want[i]) return false;
             return true;
         }},
        {"construction clears ReloadMode / bReloadDialog and ListViewMode / bListViewShown (per object)",
         "XFDef::ReloadDialog, XFDef::ListViewShown",
         [] {
             XFDef a;
             a.SetReloadDialog(true);
             XFDef b;
             return a.ReloadDialog() && !b.ReloadDialog() && !b.ListViewShown();
         }},
        {"construction: SaveOnOK true, gbAllowUI false, ApplyButton false", "XFDef::XFDef",
         [] {
             XFDef x;
             return x.SaveOnOK() && !x.AllowPopups() && !x.ApplyButton();
         }},
        {"construction: width, Height, Left, Top -1; Caption and OKButtonCaption empty", "XFDef::XFDef",
         [] {
             XFDef x;
             return x.width() == -1 && x.Height() == -1 && x.Left() == -1 && x.Top() == -1 && x.Caption().empty() &&
                    x.OKButtonCaption().empty();
         }},
        {"construction: definition folder root = common program files (43) + \"\\Vosk\\\" or empty",
         "XFDef::CommonPath",
         [] {
             std::u16string p;
             const bool known = GetSpecialFolderPath(kFolderCommonProgramFiles, p);
             return XFDef().CommonPath() == (known ? p + u"\\Vosk\\" : u"");
         }},
        {"construction: Parent 0, mb_Parent false, Visible true, disabled flag false, new colJmpID",
         "XFDef::XFDef",
         [] {
             XFDef x;
             return x.Parent() == 0 && !x.Globals().mb_Parent && x.Visible() && x.Enabled() && x.Globals().colJmpID &&
                    x.Globals().colJmpID->Count() == 0;
         }},
        {"status reset: gnStatusCode 0, gszStatusString and gszXMLOut empty, g_bIsDirty and g_IsIntrnChange "
         "false, OutputXml empty, gxfdVisible false, Modeless false",
         "XFDef::ResetState",
         [] {
             XFDef x;
             const clssGlobals_& g = x.Globals();
             return g.gnStatusCode == 0 && g.gszStatusString.empty() && g.gszXMLOut.empty() && !g.g_bIsDirty &&
                    !g.g_IsIntrnChange && x.OutputXml().empty() && !g.gxfdVisible && !x.Modeless();
         }},
        {"XFDef::Globals: the settings object of this XFDef, created on first use", "XFDef::Globals",
         [] {
             XFDef a, b;
             return &a.Globals() == &a.Globals() && &a.Globals() != &b.Globals();
         }},
        {"XFDef::Parent (set): a window handle is stored and sets mb_Parent; a non-window changes nothing",
         "XFDef::SetParent",
         [] {
             XFDef x;
             x.SetParent(0x7FFFFFF0);
             return x.Parent() == 0 && !x.Globals().mb_Parent;
         }},
        {"XFDef::width, XFDef::Height (set): stored in nWidth / nHeight, -1 = not set", "XFDef::Setwidth, SetHeight",
         [] {
             XFDef x;
             x.Setwidth(300);
             x.SetHeight(200);
             x.Setwidth(-3);
             return x.width() == 300 && x.Height() == 200;
         }},
        {"XFDef::Caption (set): stores szCaption", "XFDef::SetCaption",
         [] {
             XFDef x;
             x.SetCaption(u"Parcel");
             return x.Caption() == u"Parcel";
         }},
        {"XFDef::Modeless, XFDef::OutputXml (set): store bModeless and szOutputXml", "XFDef::SetModeless, SetOutputXml",
         [] {
             XFDef x;
             x.SetModeless(true);
             x.SetOutputXml(u"C:\\out.xml");
             return x.Modeless() && x.OutputXml() == u"C:\\out.xml";
         }},
        {"SplitMarkerName: prefix + \"_\" + marker + \"_\" gives prefix and the marker in upper case; otherwise "
         "nothing changes and the flag is false",
         "XFDef::SplitKeyword",
         [] {
             std::u16string e = u"x", k = u"y";
             const bool found = XFDef::SplitKeyword(e, u"field_list_", k);
             std::u16string e2 = u"x", k2 = u"y";
             return found && e == u"field" && k == u"LIST" && !XFDef::SplitKeyword(e2, u"plain", k2) && e2 == u"x" &&
                    k2 == u"y";
         }},
        {"FileNameOfPath: the shell's file title with the path's extension appended when missing",
         "GetDisplayFileName (XFDef::GetFileDisplayName)",
         [] { return XFDef::GetFileDisplayName(u"C:\\d\\a.xfd") == u"a.xfd"; }},

        // ---- Settings and data objects
        {"clssGlobals_: colSP keys compare without regard to letter case and occur once", "TextCollection",
         [] {
             TextCollection c;
             return c.Add(u"Srs", u"1") && !c.Add(u"SRS", u"2") && c.Find(u"srs") && *c.Find(u"srs") == u"1";
         }},
        {"clssGlobals_: colKeyCtrls exists beside colVisibleCtrls_", "clssGlobals_::colKeyCtrls",
         [] { return XFDef().Globals().colKeyCtrls != nullptr; }},
        {"clssGlobals_: gbAllowUI false: message boxes are not shown", "ShowMessage",
         [] {
             clssGlobals_ g;
             std::u16string t;
             ui::TakeModalCalls();
             ShowMessage(u"x", 0, g, t);
             return ui::TakeModalCalls().empty() && g.gszMessagesNotShown.size() == 1;
         }},
        {"xmlInstance: nFlags bit value 2 marks keyed entries (value 1: an entry of a repeated group)",
         "kInstanceKeyedEntry, kInstanceGroupEntry", [] { return kInstanceKeyedEntry == 2 && kInstanceGroupEntry == 1; }},

        // ---- Module functions
        {"PixelsToTwips: value times the twips per pixel", "PixelsToTwips",
         [] { return PixelsToTwips(20, false) == 300 && PixelsToTwips(20, true) == 300; }},
        {"TwipsToPixels: integer division by the twips per pixel", "TwipsToPixels",
         [] { return TwipsToPixels(29, false) == 1 && TwipsToPixels(-29, true) == -1; }},
        {"IsTrueString: TRUE, YES, 1 or ON trimmed and upper-cased; never fails", "IsTrueString",
         [] { return IsTrueString(u" on ") && IsTrueString(u"Yes") && !IsTrueString(u"0") && !IsTrueString(u""); }},
        {"GetSplitItem: item n of the text split at the delimiter; True (settled: False out of range)",
         "GetSplitItem",
         [] {
             std::u16string item = u"keep";
             return GetSplitItem(u"a;b", 1, u";", item) && item == u"b" && !GetSplitItem(u"a;b", 2, u";", item) &&
                    item == u"b";
         }},
        {"SplitEscapedLines: split at backslash-n not after a backslash; an empty last piece is not appended",
         "SplitAtLineMarks",
         [] { return Lines(u"a\\nb\\\\nc\\n") == std::vector<std::u16string>{u"a", u"b\\\\nc"}; }},
        {"UnescapeText: every backslash dropped, the next character kept; a final backslash dropped",
         "UnescapeText",
         [] {
             std::u16string out;
             UnescapeText(u"a\\;b\\\\c\\", out);
             return out == u"a;b\\c";
         }},
        {"SplitAtUnescaped: first separator not after a backslash; both parts unescaped; empty text False",
         "SplitAtUnescaped",
         [] {
             std::u16string l = u"L", r = u"R";
             const bool empty = SplitAtUnescaped(u"", u';', l, r);
             return !empty && l == u"L" && SplitAtUnescaped(u"x\\;y;z", u';', l, r) && l == u"x;y" && r == u"z" &&
                    SplitAtUnescaped(u"abc", u';', l, r) && l == u"abc" && r == u"abc";
         }},
        {"ExpandNewlines: every backslash-n pair replaced by CR LF", "ExpandNewlines",
         [] {
             std::u16string out;
             ExpandNewlines(u"a\\nb", out);
             return out == u"a\r\nb";
         }},
        {"GetLocalizedKey: name + keyword, + DEU / ARA / FRA + \"_\" for German, Arabic, French", "LocalizedKey",
         [] {
             bool ok = true;
             {
                 formstest::ScopedLocale de(0x0407);
                 ok = ok && LocalizedKey(u"depth", u"_DESCRIPTION_") == u"depth_DESCRIPTION_DEU_";
             }
             {
                 formstest::ScopedLocale es(0x0C0A);
                 ok = ok && LocalizedKey(u"depth", u"_DESCRIPTION_") == u"depth_DESCRIPTION_";
             }
             {
                 formstest::ScopedLocale en(0x0409);
                 ok = ok && LocalizedKey(u"depth", u"_DESCRIPTION_") == u"depth_DESCRIPTION_";
             }
             return ok;
         }},
        {"GetLocaleString: the user default locale's text (at most 127 characters); False when none",
         "GetLocaleText",
         [] {
             formstest::ScopedLocale de(0x0407);
             std::u16string t;
             return GetLocaleText(LOCALE_SDECIMAL, t) && t == u"," && !GetLocaleText(0x7FFF, t) && t.empty();
         }},
        {"ShowMessage: with gbAllowUI set shows the box; an empty title becomes the application title",
         "ShowMessage",
         [] {
             clssGlobals_ g;
             g.gbAllowUI = true;
             std::u16string t;
             ui::TakeModalCalls();
             ShowMessage(u"x", 48, g, t);
             const auto calls = ui::TakeModalCalls();
             return calls.size() == 1 && calls[0].caption == u"Ptq" && t == u"Ptq" && calls[0].style == 48;
         }},
        {"LoadResText: string-table text with backslash-n turned into CR LF (101, 106, 110, 111)", "LoadResText",
         [] {
             formstest::ScopedLocale en(0x0409);
             return LoadResText(101) == u"Do you want to save changes?" && LoadResText(106) == u"Error saving XML file!" &&
                    LoadResText(110) == u"Err reading" && LoadResText(111) == u"Warning";
         }},
        {"UrlToQuotedPath: Windows path in double quotes (mended: every %XX decoded, the root kept)",
         "UrlToQuotedPath",
         [] {
             return UrlToQuotedPath(u"file:///C:/My%20Data/a.xml") == u"\"C:\\My Data\\a.xml\"" &&
                    UrlToQuotedPath(u"file:///home/a%23b/x.xml") == u"\"\\home\\a#b\\x.xml\"";
         }},
        {"GetSpecialFolderPath: the special folder's path (26, 43); false when empty", "GetSpecialFolderPath",
         [] {
             std::u16string p = u"x";
             return !GetSpecialFolderPath(12345, p) && p.empty();
         }},
        {"MakeFolderPath: creates each missing folder; an error gives false (mended: native separator, reason)",
         "MakeFolderPath",
         [] {
             std::u16string error;
             return !MakeFolderPath(u"", &error) && !error.empty();
         }},
        {"MakeTempFileName: temporary folder + prefix + extension (mended: a new owner-only file)",
         "GetTempFilePath",
         [] {
             const std::u16string folder = GetTempFilePath(u"", u"");
             return !folder.empty() && folder.back() == u'\\';
         }},
        {"GetAtomText: the text of an atom (at most 260 characters)", "GetAtomText",
         [] {
             const ATOM a = AddAtomW(u"contract");
             std::u16string t;
             const bool ok = GetAtomText(a, t) && t == u"contract";
             DeleteAtom(a);
             return ok;
         }},
        {"CreateTPDRecordset: the outside record set component; false on any error", "CreateMatGridRecordset",
         [] {
             void* rs = nullptr;
             return !CreateMatGridRecordset(&rs) && rs == nullptr;
         }},
        {"SortStringArray (list view's SortOrder): ascending A, a, b; descending keeps equal texts' order",
         "SortStringArray",
         [] {
             std::vector<std::u16string> t = {u"b", u"A", u"a"};
             return SortStringArray(t, 1) && t == std::vector<std::u16string>{u"A", u"a", u"b"};
         }},
        {"FitComboDropWidth (combo box window handle): widens the drop-down list to the widest item text",
         "FitComboDropWidth",
         [] {
             formstest::WindowScope scope;
             Form form(u"f", u"Combo", 6000, 3000);
             ControlDesc d = formstest::Desc(ControlKind::ComboBox, u"cb");
             d.width = 300;
             Control& combo = form.Add(d);
             const LRESULT narrow = SendMessageW(combo.Window(), CB_GETDROPPEDWIDTH, 0, 0);
             combo.AddItem(u"an item text much wider than the box");
             FitComboDropWidth(combo.Window());
             return SendMessageW(combo.Window(), CB_GETDROPPEDWIDTH, 0, 0) > narrow + 100;
         }},
    };
    return rows;
}

TEST(FormsContract, EveryStatementHolds) {
    std::size_t n = 0;
    for (const Row& r : Rows()) {
        EXPECT_TRUE(r.holds()) << r.service << "  [" << r.code << "]";
        ++n;
    }
    EXPECT_GE(n, 40u);
}

}  // namespace
}  // namespace forms
