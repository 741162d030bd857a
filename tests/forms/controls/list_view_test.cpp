#include "forms/controls/ListView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/forms/form.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

// Three levels: the root, the folders Docs and My item, and Docs/Deep.
constexpr char16_t kDefinition[] = uR"(<root>
<xfd_header view_type="listview" caption="c">
  <list_fields><Name width=" 10 "/><Size width="-6"/><Kind width="12ab"/></list_fields>
  <list_values owner="me" kind="top">
    <zeta icon="qzservice" Name="" Size="3" Kind="svc"/>
    <Item displayName="My item" icon="fldr"><Inner icon="file" Name="" Size="1" Kind="k"/></Item>
    <Docs icon=" Fldr " Name=""><Deep icon="FLDR" Name=""><Leaf Name="" Size="" Kind=""/></Deep><Readme icon="file" Name="" Size="9" Kind="txt"/></Docs>
    <cat icon="PSCatalog" Name="" Size="2" Kind="gdb"/>
    <blank icon="" Name="" Size="" Kind=""/>
    <odd icon="weird" Other="1"/>
    <bare/>
  </list_values>
</xfd_header>
</root>)";

std::string Row(const std::u16string& r) {
    std::string out;
    for (char16_t c : r) out += c == 0 ? '|' : static_cast<char>(c);
    return out;
}

std::vector<std::string> Rows(const ListView& lv) {
    std::vector<std::string> out;
    for (const auto& r : lv.RowTexts()) out.push_back(Row(r));
    return out;
}

std::vector<std::string> Shown(const ListView& lv) {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessageW(lv.List(), LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char16_t buf[256] = {};
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_IMAGE;
        it.iItem = i;
        it.pszText = buf;
        it.cchTextMax = 256;
        SendMessageW(lv.List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        out.push_back(U8(buf) + ":" + std::to_string(it.iImage + 1));
    }
    return out;
}

// A list view on a form with its events written to a log.
struct Fixture {
    formstest::WindowScope scope;
    Form form{u"host", u"host", 6000, 4500};
    ListView lv{form.Window(), 10, 10, 360, 240};
    std::vector<std::string> log;
    bool cancel = false;
    Fixture() {
        lv.events.Click = [this](const std::u16string& p, std::int16_t k) { log.push_back("Click " + U8(p) + " " + std::to_string(k)); };
        lv.events.DblClick = [this](const std::u16string& p, std::int16_t k) {
            log.push_back("DblClick " + U8(p) + " " + std::to_string(k));
        };
        lv.events.PreDblClick = [this](const std::u16string& p, bool& c) {
            log.push_back("PreDblClick " + U8(p));
            c = cancel;
        };
        lv.events.OnRoot = [this](const std::u16string& p) { log.push_back("OnRoot " + U8(p)); };
        lv.events.KeyDown = [this](std::int16_t k, std::int16_t) { log.push_back("KeyDown " + std::to_string(k)); };
        form.Show();
        scope.session().RunUntilIdle();
    }
    POINT RowPoint(int i) {
        RECT r{};
        r.left = LVIR_LABEL;
        SendMessageW(lv.List(), LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return POINT{r.left + 4, (r.top + r.bottom) / 2};
    }
    void DoubleClick(int i) {
        scope.session().ClickAt(lv.List(), RowPoint(i));
        scope.session().ClickAt(lv.List(), RowPoint(i));
        scope.session().RunUntilIdle();
    }
    void Key(UINT vk) {
        scope.session().Key(vk);
        scope.session().RunUntilIdle();
    }
    int Index(const char* shown) {
        const auto rows = Shown(lv);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].substr(0, rows[i].rfind(':')) == shown) return static_cast<int>(i);
        return -1;
    }
};

TEST(FormsListView, InitChecksTheHeaderAndItsMessages) {
    struct Case {
        const char16_t* definition;
        const char16_t* start;
        const char16_t* message;  // null: none
        bool ok;
    };
    const Case cases[] = {
        {u"<r><xfd_header caption='x'><list_fields><a/></list_fields><list_values><e a='1'/></list_values></xfd_header></r>",
         u"", u"View-type not defined, using default view", false},
        {u"<r><xfd_header/></r>", u"", u"No attributes defined in <xfd_header>", false},
        {u"<r><xfd_header view_type='form'><list_fields><a/></list_fields><list_values><e/></list_values></xfd_header></r>",
         u"", nullptr, false},
        {u"<r><xfd_header view_type='listview'><list_values><e/></list_values></xfd_header></r>", u"", nullptr, false},
        {u"<r><xfd_header view_type='ListView'><list_fields/><list_values><e/></list_values></xfd_header></r>", u"",
         nullptr, false},
        {u"<r><xfd_header view_type='listview'><list_fields><a/></list_fields><list_values><e/></list_values></xfd_header></r>",
         u"", nullptr, true},
        {u"<r><xfd_header view_type='listview'><list_fields><a/></list_fields><list_values/></xfd_header></r>", u"",
         nullptr, false},
        {u"<root><xfd_header view_type='listview'><list_fields><a/></list_fields><list_values/></xfd_header></root>",
         u"", nullptr, true},
        {kDefinition, u"root/xfd_header/list_values/Docs", u"xPath should begin from root, either beginning with '//'",
         false},
        {kDefinition, u"//other/xfd_header/list_values/Docs",
         u"Please enter the xPath prefixed with root base, either //[root]/xfd_header/list_values/", false},
        {u"not xml", u"", nullptr, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.message) f.scope.session().Respond(u"Ptq", u"OK");
        EXPECT_EQ(f.lv.Init(c.definition, c.start), c.ok) << U8(c.definition);
        const auto& calls = f.scope.session().ModalCalls();
        if (c.message) {
            ASSERT_EQ(calls.size(), 1u) << U8(c.definition);
            EXPECT_EQ(calls[0].text, c.message);
            EXPECT_EQ(calls[0].style & 0xF0u, 0x40u);  // the information icon
        } else {
            EXPECT_TRUE(calls.empty()) << U8(c.definition);
        }
    }
}

TEST(FormsListView, RowsByIconGroupsWithTheirPicturesAndCells) {
    Fixture f;
    f.lv.SetSortOrder(1);
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    EXPECT_EQ(f.lv.XPath(), u"//root/xfd_header/list_values");
    EXPECT_EQ(f.lv.Level(), 0);
    // Folders, files (the odd key and the bare entry among them), catalog,
    // service, empty key; each group in order.
    const std::vector<std::string> rows = {"Docs|||1", "My item|||1", "bare|2", "odd|||2", "cat|2|gdb|4",
                                           "zeta|3|svc|5", "blank|||6"};
    EXPECT_EQ(Rows(f.lv), rows);
    const std::vector<std::string> shown = {"Docs:1", "My item:1", "bare:2", "odd:2", "cat:4", "zeta:5", "blank:6"};
    EXPECT_EQ(Shown(f.lv), shown);
    // Cells: the entry with fields has sub-items, the bare one none.
    f.lv.SetSelectedIndex(5);
    EXPECT_EQ(f.lv.Values(), std::u16string(u"cat\0" u"2\0" u"gdb", 9));
    f.lv.SetSelectedIndex(3);
    EXPECT_EQ(f.lv.Values(), std::u16string(u"bare\0\0", 6));
    f.lv.SetSelectedIndex(4);
    EXPECT_EQ(f.lv.Values(), std::u16string(u"odd\0\0", 5));
    // Out of range changes nothing.
    f.lv.SetSelectedIndex(0);
    f.lv.SetSelectedIndex(8);
    EXPECT_EQ(f.lv.SelectedIndex(), 4);
    // Column widths: |width| times the width of "iJ", the default 30 times.
    HDC dc = GetDC(f.lv.List());
    SIZE iJ{};
    GetTextExtentPoint32W(dc, u"iJ", 2, &iJ);
    ReleaseDC(f.lv.List(), dc);
    EXPECT_EQ(SendMessageW(f.lv.List(), LVM_GETCOLUMNWIDTH, 0, 0), 10 * iJ.cx);
    EXPECT_EQ(SendMessageW(f.lv.List(), LVM_GETCOLUMNWIDTH, 1, 0), 6 * iJ.cx);
    EXPECT_EQ(SendMessageW(f.lv.List(), LVM_GETCOLUMNWIDTH, 2, 0), 30 * iJ.cx);
}

TEST(FormsListView, DescendingKeepsGroupsAndNoSortKeepsDocumentOrder) {
    Fixture f;
    f.lv.SetSortOrder(2);
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    const std::vector<std::string> rows = {"My item|||1", "Docs|||1", "odd|||2", "bare|2", "cat|2|gdb|4",
                                           "zeta|3|svc|5", "blank|||6"};
    EXPECT_EQ(Rows(f.lv), rows);
    f.lv.SetSortOrder(0);
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    const std::vector<std::string> plain = {"zeta|3|svc|5", "My item|||1", "Docs|||1", "cat|2|gdb|4",
                                            "blank|||6", "odd|||2", "bare|2"};
    EXPECT_EQ(Rows(f.lv), plain);
}

TEST(FormsListView, AChildStartPathIsLevelOneWithUpFirst) {
    Fixture f;
    f.lv.SetSortOrder(1);
    ASSERT_TRUE(f.lv.Init(kDefinition, u" //root/xfd_header/list_values/Docs"));
    EXPECT_EQ(f.lv.Level(), 1);
    EXPECT_EQ(f.lv.XPath(), u"//root/xfd_header/list_values/Docs");  // trimmed
    const std::vector<std::string> shown = {"..:3", "Deep:1", "Readme:2"};
    ASSERT_TRUE(f.lv.Init(kDefinition, u"//root/xfd_header/list_values/Docs"));
    EXPECT_EQ(Shown(f.lv), shown);
}

TEST(FormsListView, NavigatesThreeLevelsByMouseAndKeys) {
    Fixture f;
    f.lv.SetSortOrder(1);
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    f.log.clear();
    // Into My item by a double click: the step is looked up by display name.
    f.DoubleClick(f.Index("My item"));
    EXPECT_EQ(f.lv.XPath(), u"//root/xfd_header/list_values/Item");
    EXPECT_EQ(f.lv.Path(), u"/My item");
    EXPECT_EQ(f.lv.Level(), 1);
    // Out by Backspace: the saved selection comes back and OnRoot is raised.
    f.Key(VK_DOWN);
    f.Key(VK_UP);
    f.Key(VK_BACK);
    EXPECT_EQ(f.lv.XPath(), u"//root/xfd_header/list_values");
    EXPECT_EQ(f.lv.SelectedIndex(), 2);
    EXPECT_EQ(f.lv.Path(), u"/");
    // Into Docs by Enter, into Deep by a double click, a file opened, then
    // up twice through the ".." row.
    f.lv.SetSelectedIndex(static_cast<std::int16_t>(f.Index("Docs") + 1));
    f.Key(VK_RETURN);
    f.DoubleClick(f.Index("Deep"));
    EXPECT_EQ(f.lv.Path(), u"/Docs/Deep");
    EXPECT_EQ(f.lv.Level(), 2);
    f.DoubleClick(f.Index("Leaf"));
    EXPECT_EQ(f.lv.Selected(), u"Leaf");
    f.DoubleClick(f.Index(".."));
    f.DoubleClick(f.Index(".."));
    EXPECT_EQ(f.lv.Level(), 0);
    // Backspace at the root: OnRoot only, nothing opened.
    f.Key(VK_BACK);
    const std::vector<std::string> log = {
        "Click //root/xfd_header/list_values/My item 0",
        "PreDblClick //root/xfd_header/list_values",
        "DblClick //root/xfd_header/list_values/Item 0",
        // Nothing selected: Down selects ".." without a KeyDown.
        "Click //root/xfd_header/list_values/Item/.. 40",
        "KeyDown 38",
        "Click //root/xfd_header/list_values/Item/.. 38",
        "OnRoot //root/xfd_header/list_values",
        "DblClick //root/xfd_header/list_values 8",
        "KeyDown 8",
        "Click //root/xfd_header/list_values/My item 8",
        "DblClick //root/xfd_header/list_values/Docs 13",
        "KeyDown 13",
        "Click //root/xfd_header/list_values/Docs/Deep 0",
        "PreDblClick //root/xfd_header/list_values/Docs",
        "DblClick //root/xfd_header/list_values/Docs/Deep 0",
        "Click //root/xfd_header/list_values/Docs/Deep/Leaf 0",
        "PreDblClick //root/xfd_header/list_values/Docs/Deep",
        "DblClick //root/xfd_header/list_values/Docs/Deep/Leaf 0",
        "Click //root/xfd_header/list_values/Docs/Deep/.. 0",
        "PreDblClick //root/xfd_header/list_values/Docs/Deep",
        "DblClick //root/xfd_header/list_values/Docs 0",
        "Click //root/xfd_header/list_values/Docs/.. 0",
        "PreDblClick //root/xfd_header/list_values/Docs",
        "OnRoot //root/xfd_header/list_values",
        "DblClick //root/xfd_header/list_values 0",
        "OnRoot //root/xfd_header/list_values",
        "KeyDown 8",
        "Click //root/xfd_header/list_values/Docs 8",
    };
    EXPECT_EQ(f.log, log);
}

TEST(FormsListView, AnInitAtTheRootAfterNavigatingIsLevelZero) {
    Fixture f;
    f.lv.SetSortOrder(1);
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    f.DoubleClick(f.Index("Docs"));
    ASSERT_EQ(f.lv.Level(), 1);
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    EXPECT_EQ(f.lv.Level(), 0);
    EXPECT_EQ(f.lv.Path(), u"/");
    EXPECT_EQ(Shown(f.lv).front(), "Docs:1");  // no ".." at the root
    f.log.clear();
    f.lv.SetSelectedIndex(1);
    f.Key(VK_BACK);
    EXPECT_EQ(f.log.front(), "OnRoot //root/xfd_header/list_values");
    EXPECT_EQ(f.lv.XPath(), u"//root/xfd_header/list_values");
}

TEST(FormsListView, FocusAndCharacterEvents) {
    Fixture f;
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    f.lv.events.OnFocus = [&] { f.log.push_back("OnFocus"); };
    f.lv.events.FocusLost = [&] { f.log.push_back("FocusLost"); };
    f.lv.events.KeyPress = [&](std::int16_t k) { f.log.push_back("KeyPress " + std::to_string(k)); };
    f.log.clear();
    SetFocus(f.lv.List());
    f.scope.session().Type(u"q");
    f.scope.session().RunUntilIdle();
    SetFocus(f.form.Window());
    // No row selected: no KeyDown and no Click, the character still told.
    EXPECT_EQ(f.log, (std::vector<std::string>{"OnFocus", "KeyPress 113", "FocusLost"}));
}

TEST(FormsListView, ACancelledDoubleClickOpensNothing) {
    Fixture f;
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    f.cancel = true;
    f.DoubleClick(f.Index("Docs"));
    EXPECT_EQ(f.lv.Level(), 0);
    EXPECT_EQ(f.lv.XPath(), u"//root/xfd_header/list_values");
    EXPECT_EQ(f.log.back(), "PreDblClick //root/xfd_header/list_values");
}

TEST(FormsListView, AttributesOfTheRootTheFolderAndTheRow) {
    Fixture f;
    f.lv.SetSortOrder(1);
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    EXPECT_EQ(f.lv.SelectedIndex(), -1);
    EXPECT_EQ(f.lv.Attributes(false, false), u"");
    EXPECT_EQ(f.lv.Attributes(true, false), u"");
    EXPECT_EQ(f.lv.Values(), u"");
    f.lv.SetSelectedIndex(5);  // cat
    EXPECT_EQ(f.lv.Attributes(true, false), std::u16string(u"owner\0me;kind\0top", 17));
    EXPECT_EQ(f.lv.Attributes(false, false), std::u16string(u"icon\0PSCatalog;Name\0;Size\0" u"2;Kind\0gdb", 36));
    f.DoubleClick(f.Index("Docs"));
    f.lv.SetSelectedIndex(1);
    EXPECT_EQ(f.lv.Attributes(false, true), std::u16string(u"icon\0 Fldr ;Name\0", 17));
}

// Seeded rows in six kinds, mixed case with equal names; the sort of each
// group equals `sort -f -s` (and -r) of that group's rows in input order.
TEST(FormsListView, RowOrderEqualsSortFoldedStable) {
    std::mt19937 rng(20270101);
    const char* stems[] = {"alpha", "Alpha", "ALPHA", "beta", "b_eta", "Beta2", "gamma", "a", "A", "_x", "[z", "zz"};
    const char* icons[] = {"1", "2", "4", "5", "6", "2"};
    std::vector<std::u16string> rows = {u".."};
    for (int i = 0; i < 10000; ++i) {
        std::string name = stems[rng() % 12];
        if (rng() % 2) name += std::to_string(rng() % 50);
        std::string row = name + std::string(1, '\0') + std::to_string(rng() % 3) + std::string(1, '\0') + icons[rng() % 6];
        rows.emplace_back(row.begin(), row.end());
    }
    testsupport::TempDir dir;
    for (std::int32_t order : {1, 2}) {
        std::vector<std::u16string> sorted = rows;
        SortRowTexts(sorted, order);
        ASSERT_EQ(sorted.front(), u"..");
        std::size_t at = 1;
        for (int icon : {1, 2, 4, 5, 6}) {
            // The group's rows in input order, NUL shown as \x01 to sort.
            const std::string in = dir.File("in.txt"), out = dir.File("out.txt");
            {
                std::ofstream f(in, std::ios::binary);
                for (std::size_t i = 1; i < rows.size(); ++i)
                    if (RowTextIcon(rows[i]) == icon) {
                        std::string line(rows[i].begin(), rows[i].end());
                        for (char& c : line) c = c == 0 ? '\x01' : c;
                        f << line << '\n';
                    }
            }
            const std::string cmd = std::string("LC_ALL=C.UTF-8 sort -f -s ") + (order == 2 ? "-r " : "") + in + " > " + out;
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            std::ifstream f(out, std::ios::binary);
            std::string line;
            std::size_t n = 0;
            while (std::getline(f, line)) {
                for (char& c : line) c = c == '\x01' ? '\0' : c;
                ASSERT_LT(at, sorted.size());
                ASSERT_EQ(std::string(sorted[at].begin(), sorted[at].end()), line) << "order " << order << " row " << at;
                ++at;
                ++n;
            }
            EXPECT_GT(n, 1000u);
        }
        EXPECT_EQ(at, sorted.size());
    }
}

TEST(FormsListView, RendersTwoLevels) {
    Fixture f;
    f.lv.SetSortOrder(1);
    ASSERT_TRUE(f.lv.Init(kDefinition, u""));
    f.lv.SetSelectedIndex(2);
    f.scope.session().RunUntilIdle();
    formstest::ExpectRender(f.scope.session(), f.form.Window(), "list_view_root");
    f.DoubleClick(f.Index("Docs"));
    formstest::ExpectRender(f.scope.session(), f.form.Window(), "list_view_docs");
}

}  // namespace
}  // namespace forms
