/*
 * Checks the form engine's small readers one at a time, comparing both the return value and what
 * each writes to its output arguments. Most tests walk a table of rows, and outputs are often
 * seeded with a marker so that a row can also show that a reader left them alone. The display
 * tests build keyword objects by hand, pass them singly to ReadDisplayAttribute, and then let
 * GetDisplayAttributes choose among them by path, from an instance or from the group tables in the
 * globals. The last test works on a live dialog and so opens a window scope first.
 */
#include "forms/engine/Lookups.h"

#include <gtest/gtest.h>

#include "forms/engine/Dom.h"
#include "forms/model/Groups.h"
#include "forms/windows/ContentWindow.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

TEST(FormsLookups, BracketKeywords) {
    // The keyword comes back trimmed and in upper case, while the argument loses its trailing
    // blanks but keeps its leading ones: "  [ file =  *.txt ]  " gives "FILE" and "  *.txt". An
    // unknown keyword such as "[other=1]" returns false and still fills both outputs.
    struct Case {
        const char16_t* text;
        bool known;
        const char16_t* keyword;
        const char16_t* argument;
    } cases[] = {
        {u"  [ file =  *.txt ]  ", true, u"FILE", u"  *.txt"},
        {u"[tpdef]", true, u"TPDEF", u"-"},
        {u"[]", false, u"-", u"-"},
        {u"[x", false, u"-", u"-"},
        {u"[other=1]", false, u"OTHER", u"1"},
    };
    for (const Case& c : cases) {
        // Both outputs start as "-" for each row, so a "-" in the table means the parser never
        // wrote there. "[tpdef]" is known yet has no "=", so its argument keeps the marker.
        std::u16string keyword = u"-", argument = u"-";
        EXPECT_EQ(ParseBracketKeyword(c.text, true, keyword, argument), c.known);
        EXPECT_EQ(keyword, c.keyword);
        EXPECT_EQ(argument, c.argument);
    }
}

TEST(FormsLookups, InstanceValuesPlainAndInGroups) {
    auto attribute = [](const char16_t* name, const char16_t* value, const char16_t* parents, const char16_t* trueParent) {
        auto a = std::make_shared<AttribInfo>();
        a->szAttribute = name;
        a->szValue = value;
        a->szParents = parents;
        a->szTrueParent = trueParent;
        return a;
    };
    auto first = std::make_shared<xmlInstance>();
    first->aNodes_ = {attribute(u"A_TYPE_", u"INT", u"/r/A", u""), attribute(u"B_TYPE_", u"DATE", u"/r/B", u"")};
    // The count is a field apart from the vector, so assigning aNodes_ does not set it; the
    // fixtures keep the two equal by hand.
    first->nAttribs = 2;
    auto entry = std::make_shared<xmlInstance>();
    entry->aNodes_ = {attribute(u"N_TYPE_", u"STRING", u"/r/g/N", u"/t/N")};
    entry->nAttribs = 1;
    clsGrpNames groups;
    // The group is filed under "/r/g" and its member carries "/r/g/N". The last row asks for
    // "/r/h/N" with the same name and true parent and must fail, so the group's own path takes
    // part in the match.
    groups.addNode(u"/r/g", entry);
    const InstanceCollection instances{first};
    // An empty parent path matches by name alone, which is why A_TYPE_ is found in both of the
    // first two rows. Names are compared by case, and B_TYPE_ under "/r/A" fails because its node
    // lies at "/r/B".
    struct Case {
        const char16_t* key;
        const char16_t* parents;
        const char16_t* trueParent;
        bool member;
        const char16_t* value;  // nullptr: not found
    } cases[] = {
        {u"A_TYPE_", u"/r/A", u"", false, u"INT"},   {u"A_TYPE_", u"", u"", false, u"INT"},
        {u"a_type_", u"/r/A", u"", false, nullptr},  {u"B_TYPE_", u"/r/A", u"", false, nullptr},
        {u"N_TYPE_", u"/r/g/N", u"/t/N", true, u"STRING"}, {u"N_TYPE_", u"/r/h/N", u"/t/N", true, nullptr},
    };
    for (const Case& c : cases) {
        // A failed lookup must leave the caller's value as it was, which the marker shows.
        std::u16string value = u"unchanged";
        EXPECT_EQ(FindInstanceValue(instances, &groups, c.key, value, c.parents, c.trueParent, c.member), c.value != nullptr);
        EXPECT_EQ(value, c.value ? c.value : u"unchanged");
    }
    std::u16string value;
    // With no instances, a plain key is not found even though a group table is at hand.
    EXPECT_FALSE(FindInstanceValue({}, &groups, u"A_TYPE_", value, u"/r/A", u"", false));
}

TEST(FormsLookups, FolderListValuesAndUnreadableLists) {
    testsupport::TempDir dir;
    dir.Write("XAD.LOC", "[loc]\nData = D:\\defs\n");
    clssGlobals_ g;
    std::u16string value;
    // The file says "Data" and the key asked for is "data": case is ignored, and the blanks around
    // "=" are not part of the value.
    EXPECT_TRUE(ReadLocValue(g, dir.Win("XAD.LOC"), value, u"data"));
    EXPECT_EQ(value, u"D:\\defs");
    EXPECT_FALSE(ReadLocValue(g, dir.Win("XAD.LOC"), value, u"none"));
    // A key that is absent is an ordinary false and sets no status; only the unreadable list below
    // does.
    EXPECT_EQ(g.gnStatusCode, 0);
    dir.Write("bad.LOC", "[loc]\nData\n");
    EXPECT_FALSE(ReadLocValue(g, dir.Win("bad.LOC"), value, u"data"));
    EXPECT_EQ(g.gnStatusCode, 408);
    EXPECT_EQ(g.gszStatusString, u"Err reading " + dir.Win("bad.LOC") + u": line 2: a line without \"=\"");
    EXPECT_EQ(g.gszMessagesNotShown.back(), g.gszStatusString);
}

TEST(FormsLookups, FoldersAndTextChildren) {
    std::u16string folder = u"x";
    // The surrounding quotes are dropped and the closing backslash is kept, so a file name can be
    // appended directly.
    GetFolderOfPath(u"\"C:\\a b\\f.xml\"", folder);
    EXPECT_EQ(folder, u"C:\\a b\\");
    // A name without a folder clears the output, so the folder from the call before does not
    // linger.
    GetFolderOfPath(u"bare", folder);
    EXPECT_EQ(folder, u"");
    auto doc = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(doc, u"<r><e><c/>t</e><f>t<c/></f></r>"));
    std::vector<_com_ptr_t<IXMLDOMNode>> e, f;
    dom::Select(doc, u"//e", e);
    dom::Select(doc, u"//f", f);
    std::int16_t index = -1;
    // The index is the 0-based place among the children: in e the element c is 0 and the text is
    // 1. In f the text comes first with an element behind it, and no text child is reported.
    EXPECT_TRUE(FindTextChild(e[0], index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(FindTextChild(f[0], index));
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// The true parent is left at its default; the display tests tell keywords apart by name and by
// parent path.
std::shared_ptr<AttribInfo> Keyword(const char16_t* name, const char16_t* value, const char16_t* parents) {
    auto a = std::make_shared<AttribInfo>();
    a->szAttribute = name;
    a->szValue = value;
    a->szParents = parents;
    return a;
}

TEST(FormsLookups, DisplayKeywords) {
    // Positions that are no number resolve at a control named "@ok" only.
    const PositionResolver resolve = [](const std::u16string& text, std::int16_t edge, std::int32_t& position) {
        // Searching from position 0 backwards is a prefix test, so "@ok:Bottom" passes too. The
        // resolver returns 1 for a position found, 0 for empty text and 2 for text it cannot
        // place.
        if (text.rfind(u"@ok", 0) != 0) return text.empty() ? 0 : 2;
        // Adding the edge shows which one was asked for: F_LEFT_ with "@ok" gives 100, so edge 0,
        // and F_HEIGHT_ with "@ok:Bottom" gives 103, so edge 3.
        position = 100 + edge;
        return 1;
    };
    // A keyword counts only behind the element's name and an underscore, in either case, so
    // "FPASSWORD" and "G_PASSWORD_" set nothing. Positions must fit 16 bits: "-32768" is kept and
    // "40000" refused. Bold follows its value, whereas the password flag is set by the keyword's
    // presence, even with "0" or an empty value.
    struct Case {
        const char16_t* attribute;
        const char16_t* value;
        std::int32_t flags;
        const char16_t* text;  // align|left|top|width|height|tab index
    } cases[] = {
        {u"F_ALIGN_", u" right ", kDisplayAlign, u"RIGHT|||||"},
        {u"F_LEFT_", u" -12 ", kDisplayLeft, u"|-12||||"},
        {u"F_LEFT_", u"@ok", kDisplayLeft, u"|100||||"},
        {u"F_HEIGHT_", u"@ok:Bottom", kDisplayHeight, u"||||103|"},
        {u"F_LEFT_", u"@missing", 0, u"|||||"},
        {u"F_TOP_", u"12.5", 0, u"|||||"},  // absolute but no 16-bit number
        {u"F_WIDTH_", u"40000", 0, u"|||||"},
        {u"F_WIDTH_", u"-32768", kDisplayWidth, u"|||-32768||"},
        {u"F_BOLD_", u" yes", kDisplayBold, u"|||||"},
        {u"F_BOLD_", u"no", 0, u"|||||"},
        {u"F_READONLY_", u"On", kDisplayReadOnly, u"|||||"},
        {u"F_TABINDEX_", u"3", kDisplayTabIndex, u"|||||3"},
        {u"F_TABINDEX_", u"  ", 0, u"|||||"},
        {u"F_PASSWORD_", u"0", kDisplayPassword, u"|||||"},
        {u"f_password_", u"", kDisplayPassword, u"|||||"},
        {u"G_PASSWORD_", u"1", 0, u"|||||"},  // another element
        {u"F_COLOR_", u"1", 0, u"|||||"},
        {u"FPASSWORD", u"1", 0, u"|||||"},
    };
    for (const Case& c : cases) {
        std::int32_t flags = 0;
        DisplayTexts t;
        ReadDisplayAttribute(u"F", *Keyword(c.attribute, c.value, u"/p"), flags, t, resolve);
        EXPECT_EQ(flags, c.flags) << formstest::U8(c.attribute) << "=" << formstest::U8(c.value);
        EXPECT_EQ(formstest::U8(t.align + u"|" + t.left + u"|" + t.top + u"|" + t.width + u"|" + t.height + u"|" +
                                t.tabIndex),
                  formstest::U8(c.text))
            << formstest::U8(c.attribute);
    }
    // A position that no longer resolves clears the flag an earlier keyword set.
    std::int32_t flags = kDisplayLeft | kDisplayBold;
    DisplayTexts t;
    ReadDisplayAttribute(u"F", *Keyword(u"F_LEFT_", u"@gone", u"/p"), flags, t, resolve);
    EXPECT_EQ(flags, kDisplayBold);
    // Without a resolver even "@ok" cannot be placed, so the left flag stays clear and bold is
    // untouched.
    ReadDisplayAttribute(u"F", *Keyword(u"F_LEFT_", u"@ok", u"/p"), flags, t, nullptr);
    EXPECT_EQ(flags, kDisplayBold);

    // The element's own keywords, or a group member's from the form definition's group.
    clssGlobals_ g;
    xmlInstance instance;
    // F_BOLD_ has the right name but lies at "/#document/R/X", so it must be missing from the
    // flags expected below.
    instance.aNodes_ = {Keyword(u"F_WIDTH_", u"20", u"/#document/R/F"), Keyword(u"F_BOLD_", u"1", u"/#document/R/X"),
                        Keyword(u"F_ALIGN_", u"left", u"/#document/R/F")};
    instance.nAttribs = 3;
    flags = 0;
    t = DisplayTexts();
    GetDisplayAttributes(g, instance, u"F", flags, t, u"/#document/R/F", false, resolve);
    EXPECT_EQ(flags, kDisplayWidth | kDisplayAlign);
    EXPECT_EQ(formstest::U8(t.width + t.align), "20LEFT");
    g.colGrps_xad = std::make_shared<clsGrpNames>();
    g.colGrps_xfd = std::make_shared<clsGrpNames>();
    // The attribute definition's group of the same path is empty, so the top position can only
    // have come from the form definition's group.
    g.colGrps_xad->addNode(u"/#document/R/G", std::make_shared<xmlInstance>());
    auto entry = std::make_shared<xmlInstance>();
    entry->aNodes_ = {Keyword(u"F_TOP_", u"7", u"/#document/R/G/F")};
    entry->nAttribs = 1;
    g.colGrps_xfd->addNode(u"/#document/R/G", entry);
    flags = 0;
    // As a group member the element ignores the plain instance: its width and alignment do not
    // appear, only the group's top.
    GetDisplayAttributes(g, instance, u"F", flags, t, u"/#document/R/G/F", true, resolve);
    EXPECT_EQ(flags, kDisplayTop);
    EXPECT_EQ(formstest::U8(t.top), "7");
    flags = 0;
    // No group is filed under "/#document/R/H", and an unknown group gives no flags.
    GetDisplayAttributes(g, instance, u"F", flags, t, u"/#document/R/H/F", true, resolve);
    EXPECT_EQ(flags, 0);
}

// Three labels on a fresh dialog: the design member, then members 1 and 2
// newly loaded, each at normal weight; the count is 3.
TEST(FormsLookups, LabelsAreCountedAndLoadedFromTheSecondOn) {
    // Declared first so that it is destroyed last, after the dialog that lives within it.
    formstest::WindowScope scope;
    clssGlobals_ settings;
    xmlWin content;
    Form& window = content.Window();
    // The design member exists before anything is added, so three calls end with indexes 0 to 2
    // and not 0 to 3.
    ASSERT_EQ(window.Indexes(u"ctrl_lbl"), std::vector<std::int32_t>{0});
    std::vector<Control*> labels;
    for (int i = 0; i < 3; ++i) labels.push_back(&AddLabelControl(window, settings));
    EXPECT_EQ(settings.nCtrlLbl, 3);
    EXPECT_EQ(window.Indexes(u"ctrl_lbl"), (std::vector<std::int32_t>{0, 1, 2}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i], &window.Item(u"ctrl_lbl", i));
        EXPECT_EQ(labels[i]->Kind(), ControlKind::Label);
        const HFONT font = reinterpret_cast<HFONT>(SendMessageW(labels[i]->Window(), WM_GETFONT, 0, 0));
        // A control without a font of its own answers WM_GETFONT with null, and the weight check
        // is then skipped. 600 is the semibold weight, so anything below it is not bold.
        LOGFONTW lf{};
        if (font) {
            ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
            EXPECT_LT(lf.lfWeight, 600);
        }
    }
    content.extrnUnload();
}

}  // namespace
}  // namespace forms
