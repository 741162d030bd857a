/*
 * Tests the switch of an open dialog to other definition files when a combo box choice matches an
 * If include. FindIfInclude turns an id and a value into paths. ApplyIfInclude checks the files,
 * puts the entered values into a pending copy of the input and asks the window to close.
 * CompleteIfSwitch then loads the new definitions, adopts the copy and runs the builder, or
 * restores the former state if that fails. ReloadDialog() is true between those two steps, and the
 * tests read it to see whether a switch is waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/engine/DefinitionSwitch.h"
#include "forms/engine/Dom.h"
#include "forms/engine/IfIncludes.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

// Widens char by char, which is right for ASCII text.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A text that does not parse is reported here, but the test goes on with the document as it is,
// because EXPECT does not stop it.
_com_ptr_t<IXMLDOMDocument> Doc(std::u16string_view text) {
    _com_ptr_t<IXMLDOMDocument> d = dom::NewDocument();
    EXPECT_TRUE(dom::LoadText(d, text));
    return d;
}

// A null document, a failed query and a document without a root element give an empty name, so a
// comparison with the expected root fails cleanly instead of crashing.
std::string RootOf(IXMLDOMDocument* document) {
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    if (document == nullptr || !dom::Select(document, u"/*", nodes) || nodes.empty()) return {};
    return U8(dom::NameOf(nodes[0]));
}

// A missing node gives "(none)", which keeps it apart from a node that is there but empty.
// get_text returns a BSTR that the caller owns, hence the handover to dom::Take.
std::u16string Text(IXMLDOMDocument* document, std::u16string_view path) {
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    if (!dom::Select(document, path, nodes) || nodes.empty()) return u"(none)";
    BSTR b = nullptr;
    nodes.front()->get_text(&b);
    return dom::Take(b);
}

// Two includes of one combo box with VALUE A and !A, an include that only
// names a form definition, one with a lower-case id, one spelled with a
// lower-case id attribute and lower-case children.
constexpr char16_t kIncludes[] =
    u"<order><X_DEF>"
    u"<If ID=' KIND ' VALUE=' A '><XAD_PATH> a.xad </XAD_PATH><XFD_PATH>a.xfd</XFD_PATH><XFD_XPATH>/F</XFD_XPATH></If>"
    u"<If ID='KIND' VALUE='!A'><XAD_PATH>other.xad</XAD_PATH><XFD_PATH>other.xfd</XFD_PATH></If>"
    u"<If ID='STEP' VALUE='1'><XFD_PATH>first.xfd</XFD_PATH><XFD_XPATH>/one</XFD_XPATH></If>"
    u"<If ID='STEP' VALUE='1'><Note>x</Note><XAD_PATH>one.xad</XAD_PATH><XFD_XPATH>/late</XFD_XPATH></If>"
    u"<If ID='low' VALUE='x'><XAD_PATH>low.xad</XAD_PATH></If>"
    u"<If id='CASE' value='y'><xad_path>case.xad</xad_path><Xfd_Path>case.xfd</Xfd_Path></If>"
    u"<If ID='NOVALUE'><XAD_PATH>nv.xad</XAD_PATH></If>"
    u"</X_DEF></order>";

TEST(FormsIfIncludes, TheChoiceSelectsTheIncludeAndItsPaths) {
    _com_ptr_t<IXMLDOMDocument> xad = Doc(kIncludes);
    // Each row follows one choice through kIncludes. The blanks around KIND and A are trimmed
    // before comparing. B and the empty value are both not A, so they reach the !A include. STEP
    // with 1 matches two includes: the first gives first.xfd and /one, the second adds one.xad and
    // turns the XPath into /late. NOVALUE has no VALUE attribute and matches nothing, not even an
    // empty choice.
    const struct {
        const char16_t *id, *value;
        bool found;
        std::string xad, xfd, xpath;
    } rows[] = {
        {u"KIND", u"A", true, "a.xad", "a.xfd", "/F"},
        {u"KIND", u"B", true, "other.xad", "other.xfd", ""},
        {u"KIND", u"", true, "other.xad", "other.xfd", ""},
        {u"KIND", u"a", true, "other.xad", "other.xfd", ""},  // exact comparison
        // The form definition of the first include stays, the XPath is overridden.
        {u"STEP", u"1", true, "one.xad", "first.xfd", "/late"},
        {u"STEP", u"2", false, "", "", ""},
        {u"low", u"x", false, "", "", ""},  // the upper-cased id never equals "low"
        {u"LOW", u"x", true, "low.xad", "", ""},
        {u"CASE", u"y", true, "case.xad", "case.xfd", ""},
        {u"NOVALUE", u"", false, "", "", ""},
        {u"NONE", u"A", false, "", "", ""},
    };
    for (const auto& r : rows) {
        // The result is new for each row, so paths of an earlier match cannot leak in, and a row
        // without a match must leave it empty.
        IfInclude found;
        EXPECT_EQ(FindIfInclude(xad, r.id, r.value, found), r.found) << U8(r.id) << "=" << U8(r.value);
        EXPECT_EQ(U8(found.xadPath), r.xad) << U8(r.id) << "=" << U8(r.value);
        EXPECT_EQ(U8(found.xfdPath), r.xfd) << U8(r.id) << "=" << U8(r.value);
        EXPECT_EQ(U8(found.xfdXPath), r.xpath) << U8(r.id) << "=" << U8(r.value);
    }
    IfInclude none;
    EXPECT_FALSE(FindIfInclude(nullptr, u"KIND", u"A", none));
    // This If would match, but it stands directly under the root and not inside an X_DEF, so it is
    // no include.
    EXPECT_FALSE(FindIfInclude(Doc(u"<order><If ID='KIND' VALUE='A'><XAD_PATH>a</XAD_PATH></If></order>"), u"KIND",
                               u"A", none));
}

// Definition files in the definition root and an engine whose input has a
// bound value the dialog writes, as its content window's setUpdates does.
struct Switching {
    testsupport::TempDir root{"forms-if-switch"};
    XFDef x;
    SwitchWindow window;
    int writes = 0, closes = 0;

    // The includes of KIND: A switches to b.*, anything else to files
    // that are not there.
    std::string Ifs() const {
        return "<X_DEF><If ID='KIND' VALUE='A'><XAD_PATH>" + U8(root.Win("b.xad")) + "</XAD_PATH><XFD_PATH>" +
               U8(root.Win("b.xfd")) + "</XFD_PATH></If><If ID='KIND' VALUE='!A'><XAD_PATH>" +
               U8(root.Win("other.xad")) + "</XAD_PATH><XFD_PATH>other.xfd</XFD_PATH></If></X_DEF>";
    }

    Switching() {
        // The element B is what tells the two definitions apart: the starting one lacks it, so the
        // tests look for //order/B to see which is loaded. The includes are repeated here so that
        // a further choice can still be resolved after the switch.
        root.Write("b.xad", "<order><kind/><note/><B/>" + Ifs() + "</order>");
        root.Write("b.xfd", "<F><xfd_header/><note/></F>");
        DefinitionPlaces places;
        places.root = root.Win();
        x.SetDefinitionPlaces(places);
        x.SetXADef(W("<order><kind/><note/>" + Ifs() + "</order>"));
        x.SetInputXml(u"<order><kind>A</kind><note>old</note></order>");
        EXPECT_EQ(x.StatusId(), 0) << U8(x.StatusString());
        std::vector<_com_ptr_t<IXMLDOMNode>> notes;
        EXPECT_TRUE(dom::Select(x.Globals().xml, u"//order/note", notes));
        // ASSERT cannot be used in a constructor, so at() guards the access: an empty result
        // throws instead of reading past the end.
        _com_ptr_t<IXMLDOMNode> bound = notes.at(0);
        // The node is captured by value, and the smart pointer keeps it alive even after its
        // document is replaced. Capturing this ties the callbacks to the object, which must
        // therefore not be copied or moved.
        window.writeValues = [this, bound] {
            ++writes;
            bound->put_text(dom::Bstr(u"entered"));
        };
        window.close = [this] { ++closes; };
    }
    // A test can name another form definition while b.xad stays valid, so a failure is then due to
    // the form definition.
    IfInclude Include(const char* xfd = "b.xfd") const {
        return {root.Win("b.xad"), root.Win(xfd), u"/F"};
    }
};

TEST(FormsIfSwitch, TheSwitchRecordsWritesIntoACopyAndTheRebuildAdoptsIt) {
    formstest::WindowScope scope;
    Switching s;
    clssGlobals_& g = s.x.Globals();
    // The flag makes a round trip: true here, held in bIfModified while g_bIsDirty is false for
    // the closing, and true again once CompleteIfSwitch is through.
    g.g_bIsDirty = true;
    s.window.tabCount = 3;
    s.window.selectedTab = 1;
    s.window.selectedCaption = u"Second";
    ASSERT_TRUE(ApplyIfInclude(s.x, s.Include(), u"KIND", 2, s.window));
    EXPECT_EQ(s.writes, 1);
    EXPECT_EQ(s.closes, 1);
    EXPECT_TRUE(s.x.ReloadDialog());
    EXPECT_EQ(s.x.szIfXadPath, s.root.Win("b.xad"));
    EXPECT_EQ(s.x.szIfXfdPath, s.root.Win("b.xfd"));
    EXPECT_EQ(U8(s.x.szIfXfdXPath), "/F");
    EXPECT_EQ(U8(s.x.szLastIfId), "KIND");
    EXPECT_EQ(s.x.nLastIfIndex, 2);
    EXPECT_EQ(s.x.nLastTabIndex, 1);
    EXPECT_EQ(U8(s.x.szLastTabCaption), "Second");
    EXPECT_TRUE(s.x.bIfModified);
    EXPECT_FALSE(g.g_bIsDirty);  // closing for the reload asks nothing
    // The held input is untouched until the new dialog stands.
    EXPECT_EQ(U8(Text(g.xml, u"//order/note")), "old");
    // The value was written through a node taken from the held document, yet it must show up in
    // the pending copy alone.
    ASSERT_TRUE(s.x.ifPendingInput);
    EXPECT_EQ(U8(Text(s.x.ifPendingInput, u"//order/note")), "entered");

    int builds = 0;
    // The builder runs after the pending copy has become Globals().xml, and its result decides
    // whether the switch stands.
    ASSERT_TRUE(CompleteIfSwitch(s.x, [&] {
        ++builds;
        // The new dialog is built over the values entered.
        return Text(s.x.Globals().xml, u"//order/note") == u"entered";
    }));
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(s.x.ReloadDialog());
    EXPECT_EQ(U8(Text(g.xml, u"//order/note")), "entered");
    std::vector<_com_ptr_t<IXMLDOMNode>> b;
    EXPECT_TRUE(dom::Select(s.x.Globals().xad_, u"//order/B", b));
    EXPECT_EQ(b.size(), 1u);
    EXPECT_EQ(RootOf(s.x.FormDefinition()), "F");
    EXPECT_TRUE(g.g_bIsDirty);  // the modified state of the switch
    EXPECT_EQ(s.x.StatusId(), 0);

    // A dialog without tabs keeps the tab recorded before.
    s.window.tabCount = 0;
    s.window.selectedTab = 0;
    ASSERT_TRUE(ApplyIfInclude(s.x, s.Include(), u"KIND", 1, s.window));
    EXPECT_EQ(s.x.nLastTabIndex, 1);
    EXPECT_EQ(U8(s.x.szLastTabCaption), "Second");
}

// Names without a folder are files of the definition root, not of the
// process's working folder.
TEST(FormsIfSwitch, RelativeIncludePathsNameFilesOfTheDefinitionRoot) {
    formstest::WindowScope scope;
    Switching s;
    ASSERT_TRUE(ApplyIfInclude(s.x, IfInclude{u"b.xad", u"b.xfd", u"/F"}, u"KIND", 0, s.window));
    // What is stored is the resolved full path, not the name as it was given.
    EXPECT_EQ(s.x.szIfXadPath, s.root.Win("b.xad"));
    EXPECT_EQ(s.x.szIfXfdPath, s.root.Win("b.xfd"));
    ASSERT_TRUE(CompleteIfSwitch(s.x, [] { return true; }));
    EXPECT_EQ(RootOf(s.x.FormDefinition()), "F");
}

TEST(FormsIfSwitch, MissingFilesShowOneMessageAndChangeNothing) {
    formstest::WindowScope scope;
    const char* missing[] = {"gone.xfd", "../outside.xfd"};
    for (const char* file : missing) {
        Switching s;
        testsupport::TempDir outside("forms-if-outside");
        outside.Write("outside.xfd", "<F/>");
        IfInclude include = s.Include(file);
        // The second entry is just a marker; the real path names a file that exists in another
        // folder. It is thus refused for its place, not because it is absent, and the message is
        // the same.
        if (std::string(file).find("outside") != std::string::npos) include.xfdPath = outside.Win("outside.xfd");
        clssGlobals_& g = s.x.Globals();
        g.g_bIsDirty = true;
        const std::u16string before = s.x.InputXml();
        EXPECT_FALSE(ApplyIfInclude(s.x, include, u"KIND", 1, s.window)) << file;
        ASSERT_EQ(g.gszMessagesNotShown.size(), 1u) << file;
        EXPECT_EQ(U8(g.gszMessagesNotShown[0]), "Unable to open file(s) for <IF id = 'KIND'>");
        // The files are checked before anything else happens: a sum of 0 means that neither the
        // values were written nor the window was closed.
        EXPECT_EQ(s.writes + s.closes, 0) << file;
        EXPECT_FALSE(s.x.ReloadDialog());
        EXPECT_TRUE(g.g_bIsDirty);
        EXPECT_TRUE(s.x.szLastIfId.empty());
        EXPECT_EQ(s.x.InputXml(), before);
        // The failure is reported as a message and leaves the engine status alone.
        EXPECT_EQ(s.x.StatusId(), 0);
    }
}

// The rebuild fails (the form definition no longer loads, or the new
// dialog cannot be built): the input the host reads is the one held before
// the switch, with the definitions held before.
TEST(FormsIfSwitch, AFailedRebuildLeavesTheInputAsItWas) {
    formstest::WindowScope scope;
    for (bool breakFile : {true, false}) {
        Switching s;
        const std::u16string before = s.x.InputXml();
        ASSERT_TRUE(ApplyIfInclude(s.x, s.Include(), u"KIND", 1, s.window));
        // The file is broken after ApplyIfInclude has accepted it, so the error first shows in
        // CompleteIfSwitch. In the other round the files load and the builder refuses, which makes
        // the engine undo definitions and input it has already taken over.
        if (breakFile) s.root.Write("b.xfd", "<F>");
        EXPECT_FALSE(CompleteIfSwitch(s.x, [&] { return false; })) << breakFile;
        EXPECT_EQ(s.x.InputXml(), before) << breakFile;
        EXPECT_EQ(U8(Text(s.x.Globals().xml, u"//order/note")), "old");
        EXPECT_NE(s.x.StatusId(), 0) << breakFile;
        EXPECT_FALSE(s.x.ReloadDialog());
        // Nothing of the switch may stay behind: a pending copy left here could be mistaken for
        // the input of a later switch.
        EXPECT_FALSE(s.x.ifPendingInput);
        std::vector<_com_ptr_t<IXMLDOMNode>> b;
        EXPECT_TRUE(dom::Select(s.x.Globals().xad_, u"//order/B", b));
        EXPECT_TRUE(b.empty()) << breakFile;
    }
}

// A combo box of the dialog whose tag names it KIND (field 8).
std::u16string ComboTag(const std::u16string& id) {
    return WriteTag({u"0", u"kind", u"/#document/order/kind", u"", u"", u"", u"", id});
}

TEST(FormsIfSwitch, TheComboClickSwitchesOnceAndTheSameChoiceAgainIsNoStatus) {
    formstest::WindowScope scope;
    Switching s;
    xmlWin content;
    content.setSettings(&s.x.Globals());
    Control& combo = content.AddControl(u"ctrl_cb_ns", 1, ComboTag(u"KIND"));
    for (const char16_t* item : {u"A", u"B", u"C"}) combo.AddItem(item);
    combo.SetListIndex(0);
    // The reply starts at -1 and keeps that value through a switch and through a failed one; a
    // repeated choice is what changes it.
    std::int16_t reply = -1;
    IfComboClick(s.x, combo.hWnd(), combo.Tag(), u"A", reply, s.window);
    EXPECT_EQ(reply, -1);
    EXPECT_EQ(s.closes, 1);
    EXPECT_EQ(s.x.nLastIfIndex, 0);
    EXPECT_TRUE(CompleteIfSwitch(s.x, [] { return true; }));
    // The same entry again: the internal reply, no status, no switch.
    IfComboClick(s.x, combo.hWnd(), combo.Tag(), u"A", reply, s.window);
    EXPECT_EQ(reply, kIfChoiceRepeated);
    EXPECT_EQ(s.x.StatusId(), 0);
    EXPECT_TRUE(s.x.StatusString().empty());
    EXPECT_EQ(s.closes, 1);
    // Another entry goes to the "!A" include, whose files are missing.
    combo.SetListIndex(1);
    reply = -1;
    IfComboClick(s.x, combo.hWnd(), combo.Tag(), u"B", reply, s.window);
    EXPECT_EQ(reply, -1);
    EXPECT_EQ(s.closes, 1);
    ASSERT_EQ(s.x.Globals().gszMessagesNotShown.size(), 1u);
    EXPECT_EQ(U8(s.x.Globals().gszMessagesNotShown[0]), "Unable to open file(s) for <IF id = 'KIND'>");
    // The window was given a pointer to the settings inside s.x, so it is unloaded while they
    // still exist.
    content.extrnUnload();
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// Two definitions that switch to each other through KIND; the note is a
// record of the input the dialog writes on the switch.
struct Scenario {
    testsupport::TempDir root{"forms-if-scenario"};
    XFDef x;
    std::unique_ptr<xmlWin> content;
    std::vector<std::string> log;
    Control* kind = nullptr;

    // One include for each definition: a.xad leads to b on the value B, and b.xad leads back to a
    // on A. The value that matches a definition's own state has no include.
    std::string Ifs(const char* value, const char* to) const {
        return std::string("<X_DEF><If ID='KIND' VALUE='") + value + "'><XAD_PATH>" + U8(root.Win(std::string(to) + ".xad")) +
               "</XAD_PATH><XFD_PATH>" + U8(root.Win(std::string(to) + ".xfd")) + "</XFD_PATH></If></X_DEF>";
    }
    Scenario() {
        root.Write("a.xad", "<order><kind/><note/><A/>" + Ifs("B", "b") + "</order>");
        root.Write("b.xad", "<order><kind/><note/><B/>" + Ifs("A", "a") + "</order>");
        root.Write("a.xfd", "<FA><xfd_header/><kind/><note/></FA>");
        root.Write("b.xfd", "<FB><xfd_header/><kind/><note/></FB>");
        DefinitionPlaces places;
        // The definition root is set first because both definitions are then given as file paths
        // inside it.
        places.root = root.Win();
        x.SetDefinitionPlaces(places);
        x.SetXADef(root.Win("a.xad"));
        x.SetXFDef(root.Win("a.xfd"));
        x.SetInputXml(u"<order><kind>A</kind><note>old</note></order>");
        EXPECT_EQ(x.StatusId(), 0) << U8(x.StatusString());
        Build();
    }
    // The dialog over the input held: the note's record bound to its node.
    bool Build() {
        clssGlobals_& g = x.Globals();
        // The former window goes first. The steps below then renew what depended on it or on the
        // old input document: the window, the node records and the kind pointer, which refers to a
        // control of the window.
        if (content) content->extrnUnload();
        content = std::make_unique<xmlWin>();
        content->setSettings(&g);
        g.colNodes_ = std::make_shared<InstanceCollection>();
        auto entry = std::make_shared<xmlInstance>();
        auto note = std::make_shared<NodeInfo>();
        note->szName = u"note";
        std::vector<_com_ptr_t<IXMLDOMNode>> found;
        // Returning false makes CompleteIfSwitch treat the build as failed and go back to the
        // state before the switch.
        if (!dom::Select(g.xml, u"//order/note", found) || found.empty()) return false;
        // The record holds the text node below note, while szParents gives the path of the element
        // itself.
        note->xmlNode_ = dom::FirstChildOf(found[0]);
        note->szValue = Text(g.xml, u"//order/note");
        note->szParents = u"/#document/order/note";
        entry->cNodes_.push_back(note);
        entry->nChild = 1;
        g.colNodes_->push_back(entry);
        ValueTag t;
        t.name = u"kind";
        t.path = u"/#document/order/kind";
        t.scriptId = u"KIND";
        kind = &content->AddControl(u"ctrl_cb", 1, MakeValueTag(t));
        for (const char16_t* item : {u"A", u"B"}) kind->AddItem(item);
        // The combo box has to exist with its tag and entries before it is bound; from here on a
        // change of its selection can start a switch.
        BindIfSwitch(x, *content, [this] { log.push_back("close"); });
        std::vector<_com_ptr_t<IXMLDOMNode>> roots;
        dom::Select(x.FormDefinition(), u"/*", roots);
        log.push_back("built " + U8(dom::NameOf(roots.at(0))));
        return true;
    }
    void Pick(int index) {
        // Selecting an entry runs the click handler at once, so "close" is logged before the
        // "pick" line. The rebuild waits until the handler has returned, since it destroys the
        // very window that holds the combo box.
        kind->SetListIndex(index);
        log.push_back("pick " + std::to_string(index) + " status " + std::to_string(x.StatusId()));
        if (x.ReloadDialog()) CompleteIfSwitch(x, [this] { return Build(); });
    }
    ~Scenario() {
        if (content) content->extrnUnload();
    }
};

TEST(FormsIfSwitch, ASwitchAndBackKeepsTheEnteredValuesAndShowsNoStatus) {
    formstest::WindowScope scope;
    Scenario s;
    clssGlobals_& g = s.x.Globals();
    ASSERT_NE(g.colJmpID->Find(u"KIND"), nullptr);
    // The value changes in the record, not in the document. The switch carries it into the copy,
    // the next Build reads it back into a new record, and the switch back carries it over once
    // more.
    g.colNodes_->front()->cNodes_.front()->szValue = u"entered";  // as the text box stores it
    g.g_bIsDirty = true;
    s.Pick(1);
    s.Pick(1);  // the same entry again
    s.Pick(0);
    // The first pick of entry 1 closes and builds FB. The second adds just its own line, with
    // neither "close" nor "built". Entry 0 then closes again and returns to FA.
    const std::vector<std::string> want = {"built FA", "close", "pick 1 status 0", "built FB", "pick 1 status 0",
                                           "close", "pick 0 status 0", "built FA"};
    EXPECT_EQ(s.log, want);
    EXPECT_EQ(U8(Text(g.xml, u"//order/note")), "entered");
    std::vector<_com_ptr_t<IXMLDOMNode>> a;
    EXPECT_TRUE(dom::Select(g.xad_, u"//order/A", a));
    EXPECT_EQ(a.size(), 1u);
    EXPECT_TRUE(g.g_bIsDirty);
    EXPECT_EQ(s.x.StatusId(), 0);
    EXPECT_EQ(U8(s.x.szLastIfId), "KIND");
    EXPECT_EQ(s.x.nLastIfIndex, 0);
}

}  // namespace
}  // namespace forms
