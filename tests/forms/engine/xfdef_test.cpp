#include "forms/engine/XFDef.h"

#include <gtest/gtest.h>

#include <fstream>

#include "forms/engine/Server.h"
#include "platform/com/classes.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"
#include "platform/win32/handles.h"
#include "tests/forms/FormsLocales.h"
#include "platform/win32/paths.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

// Window-layer failures (leftover windows, atoms, unanswered boxes) fail the
// test.
struct LayerFailures {
    LayerFailures() { ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; }); }
    ~LayerFailures() { ui::test::SetFailureReporter(nullptr); }
};

LRESULT Plain(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }

// A new object, property by property: each value is the one both the
// interface's and the object's field table give.
TEST(FormsXFDef, DefaultsAgreeWithBothTables) {
    XFDef x;
    struct Row {
        const char* name;
        std::int64_t got, want;
    };
    const Row rows[] = {
        {"Parent", x.Parent(), 0},
        {"Visible", x.Visible(), true},
        {"Enabled", x.Enabled(), true},
        {"width", x.width(), -1},
        {"Height", x.Height(), -1},
        {"Left", x.Left(), -1},
        {"Top", x.Top(), -1},
        {"SaveOnOK", x.SaveOnOK(), true},
        {"ApplyButton", x.ApplyButton(), false},
        {"Modeless", x.Modeless(), false},
        {"AllowPopups", x.AllowPopups(), false},
        {"StatusId", x.StatusId(), 0},
        {"nLeftPos", x.nLeftPos, 10},
        {"nTopPos", x.nTopPos, 10},
        {"nCtrlWidth", x.nCtrlWidth, 150},
        {"nCtrlHeight", x.nCtrlHeight, 20},
        {"nMaxRight", x.nMaxRight, 10},
        {"nLvSelIndex", x.nLvSelIndex, -1},
        {"nTabIndex", x.nTabIndex, 0},
        {"nLastIfIndex", x.nLastIfIndex, 0},
        {"bIfModified", x.bIfModified, false},
        {"bIfAllowPopups", x.bIfAllowPopups, false},
        {"bReloadPending", x.bReloadPending, false},
        {"ReloadDialog", x.ReloadDialog(), false},
        {"ListViewShown", x.ListViewShown(), false},
        {"mb_Parent", x.Globals().mb_Parent, false},
        {"gxfdVisible", x.Globals().gxfdVisible, false},
        {"g_bIsDirty", x.Globals().g_bIsDirty, false},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
    const std::pair<const char*, std::u16string> texts[] = {
        {"XMLXPath", x.XMLXPath()},         {"Caption", x.Caption()},       {"OutputXml", x.OutputXml()},
        {"InputXml", x.InputXml()},         {"XADef", x.XADef()},           {"XFDef", x.XFDefSource()},
        {"UpdatedXml", x.UpdatedXml()},     {"StatusString", x.StatusString()},
        {"OKButtonCaption", x.OKButtonCaption()}, {"szLvHeaderXml", x.szLvHeaderXml},
        {"szLvSelPath", x.szLvSelPath},     {"szValidateXPath", x.szValidateXPath}};
    for (const auto& [name, value] : texts) EXPECT_EQ(U8(value), name == std::string("XMLXPath") ? "/" : "") << name;
    ASSERT_EQ(kBracketKeywords.size(), 9u);
    EXPECT_EQ(std::u16string(kBracketKeywords[0]), u"COLOR");
    EXPECT_EQ(std::u16string(kBracketKeywords[7]), u"TPDef");
    EXPECT_EQ(std::u16string(kBracketKeywords[8]), u"PRJ");
    // The containers exist from construction on; colJmpID is empty.
    clssGlobals_& g = x.Globals();
    EXPECT_TRUE(g.colGrps_xad && g.colGrps_xml && g.colGrps_xfd && g.gclsID && g.gclsCmdBtn && g.colSP &&
                g.colNodes_ && g.colKeyCtrls && g.colVisibleCtrls_ && g.colJmpID);
    EXPECT_EQ(g.colJmpID->Count(), 0u);
}

TEST(FormsXFDef, CommonPathFollowsTheShell) {
    formstest::ScopedEnv env("CommonProgramFiles", nullptr);
    EXPECT_EQ(XFDef().CommonPath(), u"");
    env.Set("C:\\Common");
    EXPECT_EQ(XFDef().CommonPath(), u"C:\\Common\\Vosk\\");
}

TEST(FormsXFDef, ParentWindow) {
    LayerFailures failures;
    ui::test::Session s;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Plain;
    wc.lpszClassName = u"FormsHost";
    RegisterClassExW(&wc);
    HWND host = CreateWindowExW(0, u"FormsHost", u"Host", WS_POPUP, 30, 40, 400, 300, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(host, nullptr);
    const WindowHandle h = static_cast<WindowHandle>(win32::HandleValue(host));
    {
        XFDef x;
        x.SetParent(h);
        EXPECT_EQ(x.Parent(), h);
        EXPECT_EQ(x.Left(), 0);
        EXPECT_EQ(x.Top(), 0);
        EXPECT_EQ(x.width(), 400);
        EXPECT_EQ(x.Height(), -1);
        EXPECT_TRUE(x.Globals().mb_Parent);
        // Values set before are kept.
        XFDef y;
        y.SetLeft(7);
        y.Setwidth(90);
        y.SetParent(h);
        EXPECT_EQ(y.Left(), 7);
        EXPECT_EQ(y.Top(), 0);
        EXPECT_EQ(y.width(), 90);
        // A handle that names no window, or 0, changes nothing.
        XFDef z;
        z.SetParent(h + 4096);
        EXPECT_EQ(z.Parent(), 0);
        EXPECT_FALSE(z.Globals().mb_Parent);
        x.SetParent(0);
        EXPECT_EQ(x.Parent(), h);
    }
    DestroyWindow(host);
    UnregisterClassW(u"FormsHost", nullptr);
}

TEST(FormsXFDef, SizesOutOfRangeAreIgnored) {
    XFDef x;
    const std::pair<std::int32_t, std::int32_t> rows[] = {{120, 120}, {-5, 120}, {40000, 120}, {32767, 32767},
                                                          {0, 0}};
    for (const auto& [in, want] : rows) {
        x.Setwidth(in);
        x.SetHeight(in);
        EXPECT_EQ(x.width(), want) << in;
        EXPECT_EQ(x.Height(), want) << in;
    }
    x.SetLeft(-20);
    x.SetTop(50000);
    EXPECT_EQ(x.Left(), -20);
    EXPECT_EQ(x.Top(), 50000);
    x.SetEnabled(false);
    EXPECT_FALSE(x.Enabled());
    x.SetVisible(false);
    EXPECT_FALSE(x.Visible());
}

TEST(FormsXFDef, XmlXPathFallsBackToTheRoot) {
    XFDef x;
    const std::pair<std::u16string, std::u16string> before[] = {
        {u"  //  ", u"/"}, {u"", u"/"}, {u"//root/item", u"//root/item"}, {u" /a ", u"/a"}};
    for (const auto& [in, want] : before) {
        x.SetXMLXPath(in);
        EXPECT_EQ(U8(x.XMLXPath()), U8(want)) << U8(in);
    }
    x.Globals().sz_hdr_xfd_xPath = u"/root";
    x.SetXMLXPath(u"");
    EXPECT_EQ(x.XMLXPath(), u"/root");
    x.SetInputXml(u"<root><item><qty>1</qty></item></root>");
    ASSERT_EQ(x.StatusId(), 0) << U8(x.StatusString());
    const std::pair<std::u16string, std::u16string> loaded[] = {
        {u"//root/item", u"//root/item"}, {u"/root/none", u"/"}, {u"/root[[", u"/"}, {u"", u"/root"}};
    for (const auto& [in, want] : loaded) {
        x.SetXMLXPath(in);
        EXPECT_EQ(U8(x.XMLXPath()), U8(want)) << U8(in);
        EXPECT_EQ(x.StatusId(), 0);
    }
}

TEST(FormsXFDef, DocumentsAndStatus) {
    XFDef x;
    x.SetInputXml(u"<root><a/></root>");
    EXPECT_NE(U8(x.InputXml()).find("<root><a/></root>"), std::string::npos) << U8(x.InputXml());
    EXPECT_EQ(x.XADef(), u"");  // no attribute definition yet, even with input
    x.SetXADef(u"<root><a _TYPE_=\"INT\"/></root>");
    EXPECT_NE(U8(x.XADef()).find("_TYPE_"), std::string::npos);
    // A failed load reports status 1 and keeps the document loaded before.
    x.SetInputXml(u"<root><unclosed></root>");
    EXPECT_EQ(x.StatusId(), kStatusLoadFailed);
    EXPECT_FALSE(x.StatusString().empty());
    EXPECT_NE(U8(x.InputXml()).find("<root><a/></root>"), std::string::npos);
    // A success after a failure leaves no stale status.
    x.SetInputXml(u"<root/>");
    EXPECT_EQ(x.StatusId(), 0);
    EXPECT_EQ(x.StatusString(), u"");
    x.SetXFDef(u"/no/such/form.xfd");
    EXPECT_EQ(x.StatusId(), kStatusLoadFailed);
    EXPECT_EQ(x.XFDefSource(), u"/no/such/form.xfd");
    x.SetXMLXPath(u"/");
    EXPECT_EQ(x.StatusId(), 0);
}

TEST(FormsXFDef, InputFolderOfAFile) {
    testsupport::TempDir dir("forms-input");
    { std::ofstream(dir.File("in.xml")) << "<root><v>1</v></root>"; }
    XFDef x;
    const std::u16string folder = win32::FromHostPath(dir.Path());
    x.SetInputXml(folder + u"\\in.xml");
    ASSERT_EQ(x.StatusId(), 0) << U8(x.StatusString());
    EXPECT_EQ(x.Globals().g_szXmlPath, folder);
    x.SetInputXml(u"<root/>");
    EXPECT_EQ(x.Globals().g_szXmlPath, u"");
    x.SetInputXml(folder + u"\\missing.xml");
    EXPECT_EQ(x.StatusId(), kStatusLoadFailed);
    EXPECT_EQ(x.Globals().g_szXmlPath, u"");
}

TEST(FormsXFDef, TwoObjectsKeepTheirOwnState) {
    XFDef a;
    clssGlobals_* first = &a.Globals();
    EXPECT_EQ(&a.Globals(), first);  // the same settings object each time
    a.SetReloadDialog(true);
    a.SetListViewShown(true);
    a.SetAllowPopups(true);
    a.Globals().colJmpID->Add(u"IF1", u"x");
    XFDef b;
    EXPECT_NE(&b.Globals(), first);
    EXPECT_TRUE(a.ReloadDialog());
    EXPECT_TRUE(a.ListViewShown());
    EXPECT_TRUE(a.AllowPopups());
    EXPECT_FALSE(b.ReloadDialog());
    EXPECT_FALSE(b.AllowPopups());
    EXPECT_EQ(b.Globals().colJmpID->Count(), 0u);
    // A reload's new settings object takes over the jump table only.
    a.Globals().gnStatusCode = 7;
    a.ReplaceGlobals();
    EXPECT_EQ(a.Globals().colJmpID->Count(), 1u);
    EXPECT_EQ(a.StatusId(), 0);
    EXPECT_TRUE(a.Globals().colSP);
}

TEST(FormsXFDef, SplitKeywordCases) {
    struct Row {
        std::u16string attribute;
        bool found;
        std::u16string element, keyword;
    };
    const Row rows[] = {
        {u"FIELD1_TYPE_", true, u"FIELD1", u"TYPE"},
        {u"MY_FIELD_LIST_NS_", true, u"MY_FIELD_LIST", u"NS"},
        {u"_TYPE_", true, u"", u"TYPE"},
        {u"_ID_", true, u"", u"ID"},
        {u"FIELD1__", true, u"FIELD1", u""},
        {u"field_type_", true, u"field", u"TYPE"},
        {u"x_id_", true, u"x", u"ID"},
        {u"FIELD1_TYPE", false, u"keep", u"keep"},
        {u"NONE", false, u"keep", u"keep"},
        {u"_", false, u"keep", u"keep"},
        {u"", false, u"keep", u"keep"},
    };
    for (const auto& l : formstest::AllLocales()) {
        formstest::ScopedLocale scope(l.lcid);
        for (const Row& r : rows) {
            std::u16string element = u"keep", keyword = u"keep";
            EXPECT_EQ(XFDef::SplitKeyword(element, r.attribute, keyword), r.found) << U8(r.attribute);
            EXPECT_EQ(U8(element), U8(r.element)) << l.name << " " << U8(r.attribute);
            EXPECT_EQ(U8(keyword), U8(r.keyword)) << l.name << " " << U8(r.attribute);
        }
    }
}

TEST(FormsXFDef, FindInstanceAttributeIsExact) {
    xmlInstance inst;
    std::u16string v = u"kept";
    EXPECT_FALSE(XFDef::FindInstanceAttribute(inst, u"code", v));
    for (const char16_t* name : {u"code", u"Code", u"code"}) {
        auto a = std::make_shared<AttribInfo>();
        a->szAttribute = name;
        a->szValue = std::u16string(name) + u"=" + static_cast<char16_t>(u'0' + inst.aNodes_.size());
        inst.aNodes_.push_back(a);
    }
    inst.nAttribs = 3;
    EXPECT_TRUE(XFDef::FindInstanceAttribute(inst, u"code", v));
    EXPECT_EQ(v, u"code=0");
    EXPECT_TRUE(XFDef::FindInstanceAttribute(inst, u"Code", v));
    EXPECT_EQ(v, u"Code=1");
    v = u"kept";
    EXPECT_FALSE(XFDef::FindInstanceAttribute(inst, u"CODE", v));
    EXPECT_EQ(v, u"kept");
    inst.nAttribs = 1;
    EXPECT_FALSE(XFDef::FindInstanceAttribute(inst, u"Code", v));
}

TEST(FormsXFDef, FileDisplayNames) {
    EXPECT_EQ(XFDef::GetFileDisplayName(u"C:\\defs\\parcel.xad"), u"parcel.xad");
    EXPECT_EQ(XFDef::GetFileDisplayName(u"C:\\defs.d\\parcel"), u"parcel");
    EXPECT_EQ(XFDef::GetFileDisplayName(u"parcel"), u"parcel");
}

// Creating, using and destroying 10,000 objects through the class table
// leaves no window, atom, registry key, COM object or DOM node behind.
TEST(FormsXFDef, TenThousandObjectsLeaveNothing) {
    testsupport::ScratchRegistry registry;
    LayerFailures failures;
    auto keys = [] {
        return testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR") +
               testsupport::DumpRegistry(HKEY_CURRENT_USER, "HKCU") +
               testsupport::DumpRegistry(HKEY_LOCAL_MACHINE, "HKLM");
    };
    const std::string keysBefore = keys();
    const long nodesBefore = xmldom::LiveObjects();
    {
        ui::test::Session s;
        PtqServer();  // the class table knows Ptq.XFDef
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(u"Ptq.XFDef", &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_XFDef);
        for (int i = 0; i < 10000; ++i) {
            IXFDefEngine* e = nullptr;
            ASSERT_EQ(CoCreateInstance(clsid, nullptr, 1, IID_IXFDefEngine, reinterpret_cast<void**>(&e)), S_OK);
            XFDef& x = e->Engine();
            x.SetInputXml(u"<root><v>1</v></root>");
            x.SetXMLXPath(u"/root/v");
            x.Setwidth(i % 500);
            EXPECT_EQ(x.StatusId(), 0);
            e->Release();
        }
        EXPECT_EQ(PtqServer().Objects(), 0);
    }
    EXPECT_EQ(xmldom::LiveObjects(), nodesBefore);
    EXPECT_EQ(keys(), keysBefore);
}

}  // namespace
}  // namespace forms
