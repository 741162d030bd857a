/*
 * Checks what an input does to a dialog that is already up, and how definitions carried inside an
 * input are taken. The dialog tests build a LiveDialog, add controls whose tags name elements,
 * call SetInputXml and read the controls and the status back. The definition tests need no window:
 * they work on an XFDef alone and look at the documents it then holds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/engine/LiveInput.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "forms/modules/ListValues.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

// Widens byte by byte, which is right for ASCII only; the element names used here are ASCII.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Builds the tag that binds a control to an element below r. Tag("yes") gives the name yes and the
// path /#document/r/yes; with marker false the path is /r/yes, and the input then leaves such a
// control alone.
std::u16string Tag(const std::string& element, bool marker = true, bool spatialReference = false,
                   const std::u16string& trueParent = u"") {
    ValueTag t;
    t.name = W(element);
    t.path = (marker ? u"/#document/r/" : u"/r/") + W(element);
    t.spatialReference = spatialReference;
    t.trueParent = trueParent;
    return MakeValueTag(t);
}

// A shown dialog of the engine: value controls in this order, each bound
// to the element of its name.
struct LiveDialog {
    XFDef x;
    // Points into the window handed to x, which owns it from AttachDialog on, so it must not be
    // deleted here.
    xmlWin* content = nullptr;

    // Puts a frame and a content window together by hand, both on the globals of x, in place of a
    // form definition. The raw pointer is taken before the move, since the unique_ptr is empty
    // afterwards.
    LiveDialog() {
        auto frame = std::make_unique<clsxmlMain>();
        frame->setOCX(false);
        frame->Init();
        frame->setSettings(&x.Globals());
        auto window = std::make_unique<xmlWin>();
        window->setSettings(&x.Globals());
        content = window.get();
        x.AttachDialog(std::move(frame), std::move(window));
    }
    // Runs before the members are destroyed, so the window is unloaded while x and its globals
    // still exist.
    ~LiveDialog() {
        content->extrnUnload();
    }
    // The starting text is applied to text boxes only; for other kinds of control it is ignored.
    Control& Add(const char16_t* array, int index, const std::u16string& tag, const std::u16string& text = u"") {
        Control& c = content->AddControl(array, index, tag);
        if (!text.empty() && c.Kind() == ControlKind::TextBox) c.SetText(text);
        return c;
    }
    // Items shown as given whose kept values are their texts in upper
    // case; "-" items keep none (their text is their value).
    void Items(Control& combo, std::initializer_list<const char16_t*> items) {
        for (const char16_t* item : items) {
            const std::u16string text = item;
            if (text.front() == u'-') {
                combo.AddItem(text.substr(1));
                continue;
            }
            // "Beta" is shown as "Beta (shown)" with the kept value "BETA", so a match on it
            // cannot come from the shown text. The item is added before its value is tied to it,
            // because ListCount() - 1 is then its index.
            combo.AddItem(text + u" (shown)");
            SetItemValueId(combo, combo.ListCount() - 1, content->Items().Add(dom::UpperAscii(text)));
        }
    }
};

// Holds a case for each control below: padding around yes, a Gamma that its list does not offer,
// values in another letter case than the items, and no element called gone.
constexpr char16_t kInput[] =
    u"<r><yes> yes </yes><two>2</two><pick>Gamma</pick><after>new</after><match>beta</match>"
    u"<free>typed</free><bare>two</bare><srs>PROJCS[&quot;Two&quot;,GEOGCS[&quot;G&quot;]]</srs>"
    u"<member>in group</member><plain>changed</plain></r>";

TEST(FormsLiveInput, AnInputSetOnAShownDialogFillsItsControls) {
    formstest::WindowScope scope;
    testsupport::TempDir dir("forms-live-input");
    dir.Write("input.xml", U8(kInput));
    // The same input is given once as text and once as the path of a file; both must fill the
    // controls alike, each on a fresh dialog.
    for (const std::u16string& source : {std::u16string(kInput), dir.Win("input.xml")}) {
        LiveDialog d;
        Control& yes = d.Add(u"ctrl_chk", 1, Tag("yes"));
        Control& two = d.Add(u"ctrl_chk", 2, Tag("two"));
        // Starts checked, so the 0 expected later proves that the value 2 clears the box.
        two.SetValue(1);
        // A drop-down list offering no "Gamma", and a control after it.
        Control& pick = d.Add(u"ctrl_cb", 1, Tag("pick"));
        d.Items(pick, {u"Alpha", u"Beta"});
        // Starts on Alpha, so the -1 expected later shows that the selection was taken away and
        // not merely never made.
        pick.SetListIndex(0);
        Control& after = d.Add(u"ctrl_txt", 1, Tag("after"), u"stale");
        Control& match = d.Add(u"ctrl_cb_ns", 1, Tag("match"));
        d.Items(match, {u"Alpha", u"Beta"});
        Control& free = d.Add(u"ctrl_cb_ns", 2, Tag("free"));
        d.Items(free, {u"Alpha"});
        Control& bare = d.Add(u"ctrl_cb", 2, Tag("bare"));
        d.Items(bare, {u"-One", u"-Two"});
        // The one tag without the marker. The input does have a plain element, yet the text must
        // stay "keep".
        Control& plain = d.Add(u"ctrl_txt", 2, Tag("plain", false), u"keep");
        // A spatial-reference list shows the entry's name.
        Control& srs = d.Add(u"ctrl_cb_ns", 3, Tag("srs", true, true));
        // The input value is a whole PROJCS definition whose name is Two, which has to select the
        // second item, index 1.
        d.Items(srs, {u"-One", u"-Two"});
        Control& member = d.Add(u"ctrl_txt", 4, Tag("member", true, false, u"/#document/r"), u"");
        // Bound to an element the input lacks, so its text must survive and not be emptied.
        Control& missing = d.Add(u"ctrl_txt", 3, Tag("gone"), u"kept");

        d.x.SetInputXml(source);
        EXPECT_EQ(yes.Value(), 1);
        EXPECT_EQ(two.Value(), 0);
        EXPECT_EQ(pick.ListIndex(), -1);
        EXPECT_EQ(U8(after.Text()), "new");  // the walk went on past the list
        // The input's beta meets the kept value BETA, so letter case does not count; two finds the
        // item Two in the same way further down.
        EXPECT_EQ(match.ListIndex(), 1);
        // Typed is not in this list either, but here the value is shown as text, while pick, on
        // the other kind of list, loses its selection.
        EXPECT_EQ(U8(free.Text()), "typed");
        EXPECT_EQ(bare.ListIndex(), 1);
        EXPECT_EQ(srs.ListIndex(), 1);
        EXPECT_EQ(U8(member.Text()), "in group");
        EXPECT_EQ(U8(plain.Text()), "keep");
        EXPECT_EQ(U8(missing.Text()), "kept");
        // The unmatched list leaves a status that names its element, though the other controls
        // were filled.
        EXPECT_EQ(d.x.StatusId(), kStatusNoListItem);
        EXPECT_NE(U8(d.x.StatusString()).find("\"pick\""), std::string::npos) << U8(d.x.StatusString());
        // Values filled in from an input do not count as a change by the user.
        EXPECT_FALSE(d.x.Globals().g_bIsDirty);

        // A source that loads neither way changes nothing.
        EXPECT_FALSE(LoadControlValues(d.x, u"<r><after>x"));
        EXPECT_EQ(U8(after.Text()), "new");
    }
}

TEST(FormsLiveInput, AMatchingInputLeavesNoStatusAndAnEngineWithoutDialogFillsNothing) {
    formstest::WindowScope scope;
    LiveDialog d;
    Control& pick = d.Add(u"ctrl_cb", 1, Tag("pick"));
    d.Items(pick, {u"Alpha", u"Beta"});
    // Matches the kept value ALPHA of the first item, so no status is left.
    d.x.SetInputXml(u"<r><pick>ALPHA</pick></r>");
    EXPECT_EQ(pick.ListIndex(), 0);
    EXPECT_EQ(d.x.StatusId(), 0);
    // With no dialog attached there are no controls to fill, and the call returns false even for a
    // good input.
    XFDef bare;
    EXPECT_FALSE(LoadControlValues(bare, kInput));
}

// The host sets InputXml twice on the open dialog: each input fills the
// controls, and the second leaves no status of the first.
TEST(FormsLiveInput, AnInputSetTwiceOnAnOpenDialog) {
    formstest::WindowScope scope;
    LiveDialog d;
    Control& pick = d.Add(u"ctrl_cb", 1, Tag("pick"));
    d.Items(pick, {u"-One", u"-Two"});
    Control& note = d.Add(u"ctrl_txt", 1, Tag("note"), u"first");
    Control& flag = d.Add(u"ctrl_chk", 1, Tag("flag"));
    // The first row fails to match Three and sets a status. The second matches One at index 0 and
    // must bring the status back to 0, so the row order is part of the test.
    const struct {
        const char16_t* input;
        int index;
        std::string note;
        int flag;
        std::int32_t status;
    } steps[] = {
        {u"<r><pick>Three</pick><note>a</note><flag>on</flag></r>", -1, "a", 1, kStatusNoListItem},
        {u"<r><pick>one</pick><note>b</note><flag>off</flag></r>", 0, "b", 0, 0},
    };
    for (const auto& s : steps) {
        d.x.SetInputXml(s.input);
        EXPECT_EQ(pick.ListIndex(), s.index) << U8(s.input);
        EXPECT_EQ(U8(note.Text()), s.note);
        EXPECT_EQ(flag.Value(), s.flag);
        EXPECT_EQ(d.x.StatusId(), s.status);
        // Reading InputXml back must give the input just set, not the one the dialog held before.
        EXPECT_NE(U8(d.x.InputXml()).find("<note>" + s.note + "</note>"), std::string::npos) << U8(d.x.InputXml());
    }
}

// An input carrying its attribute and form definitions; the form
// definition has a script.
std::u16string Carrying() {
    // The two X_DEF paths point at the wrappers xad and xfd; what lies inside them becomes the
    // definition, so the roots looked for afterwards are order and F.
    return u"<order><X_DEF><XADEF_XPATH>//defs/xad</XADEF_XPATH><XFDEF_XPATH>//defs/xfd</XFDEF_XPATH></X_DEF>"
           u"<a>1</a><defs><xad><order><a a_TYPE_=\"TEXT\"/></order></xad>"
           u"<xfd><F><xfd_header/><a/><Script language=\"VBScript\">Function Five()\nFive = 5\nEnd Function"
           u"</Script></F></xfd></defs></order>";
}

TEST(FormsLiveInput, DefinitionsCarriedInTheInputRunScriptsOnlyWhenTheHostAllows) {
    for (bool allow : {false, true}) {
        XFDef x;
        // Set before the input, because the input's form definition is taken in, with or without
        // its scripts, during SetInputXml.
        if (allow) {
            ASSERT_TRUE(x.setProperty(u"AllowEmbeddedScripts", u"True"));
        }
        x.SetInputXml(Carrying());
        EXPECT_EQ(x.StatusId(), 0) << U8(x.StatusString());
        std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
        ASSERT_TRUE(dom::Select(x.Globals().xad_, u"/order/a/@a_TYPE_", nodes));
        EXPECT_EQ(nodes.size(), 1u) << allow;
        ASSERT_TRUE(x.FormDefinition());
        ASSERT_TRUE(dom::Select(x.FormDefinition(), u"/F/xfd_header", nodes));
        EXPECT_EQ(nodes.size(), 1u);
        // Without permission the form definition is still taken, as the header check shows; only
        // its Script elements are gone.
        ASSERT_TRUE(dom::Select(x.FormDefinition(), u"//Script", nodes));
        EXPECT_EQ(nodes.size(), allow ? 1u : 0u);
        // Starts at a value that is not the expected 100, so a call that never writes the result
        // cannot pass for success. With scripts allowed, ret is the 5 that Five returns.
        std::int32_t result = -7, ret = 0;
        x.doScript(u"VBScript:Five", u"", result, ret);
        EXPECT_EQ(result == 100, allow) << result;
        EXPECT_EQ(ret, allow ? 5 : 1) << allow;  // 1: no procedure of that name
    }
}

TEST(FormsLiveInput, EmbeddedDefinitionsNeedAPathToANodeWithChildren) {
    testsupport::TempDir root("forms-live-root"), outside("forms-live-outside");
    root.Write("d.xml", "<file><xad><fromfile/></xad></file>");
    outside.Write("d.xml", "<file><xad><outside/></xad></file>");
    // Each row gives a file, a path to the wrapper node, the kind asked for, and the expected
    // return value and root name; a row that assigns nothing expects no root.
    const struct {
        std::u16string file, xpath;
        std::int16_t kind;
        bool assigned;
        std::string root;
    } rows[] = {
        {u"", u"//defs/xad", 1, true, "order"},
        {u"", u"", 1, false, ""},
        {u"", u"//defs/none", 1, false, ""},
        {u"", u"//defs/empty", 1, false, ""},
        {u"", u"//defs/xad", 3, false, ""},
        {root.Win("d.xml"), u"//file/xad", 1, true, "fromfile"},
        {outside.Win("d.xml"), u"//file/xad", 1, false, ""},  // outside the definition places
        {root.Win("gone.xml"), u"//file/xad", 1, false, ""},
    };
    for (const auto& r : rows) {
        XFDef x;
        DefinitionPlaces places;
        // Only this folder is named as a place for definitions. The file in the other folder
        // exists and has the same shape, so its refusal comes from where it lies.
        places.root = root.Win();
        x.SetDefinitionPlaces(places);
        // The assignment inside the assertion is meant: it stores the new document and tests the
        // stored pointer.
        ASSERT_TRUE(x.Globals().xml = dom::NewDocument());
        ASSERT_TRUE(dom::LoadText(x.Globals().xml, u"<in><defs><xad><order/></xad><empty/></defs></in>"));
        // LoadEmbeddedDefinition gets the file name and node path through the globals, so they are
        // set directly. For d.xml the expected root is fromfile, not the input's order: the path
        // is then applied to the file.
        x.Globals().sz_dhr_xadName = r.file;
        x.Globals().sz_hdr_xad_xPath = r.xpath;
        // The child of the selected node becomes the root: //defs/xad yields order, not xad. That
        // is why the empty node assigns nothing.
        EXPECT_EQ(LoadEmbeddedDefinition(x, r.kind), r.assigned) << U8(r.file) << " " << U8(r.xpath);
        std::vector<_com_ptr_t<IXMLDOMNode>> roots;
        std::string name;
        if (x.Globals().xad_ && dom::Select(x.Globals().xad_, u"/*", roots) && !roots.empty())
            name = U8(dom::NameOf(roots[0]));
        EXPECT_EQ(name, r.root) << U8(r.file) << " " << U8(r.xpath);
    }
}

}  // namespace
}  // namespace forms
