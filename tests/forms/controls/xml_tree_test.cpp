/*
 * Fills a real tree view from XML and checks it twice over: against short lists written by hand,
 * and against the nodes that the xmllint program finds in the same file. Nodes reads the control
 * back through tree view messages, and Lines or TreeKinds turns the result into comparable
 * strings. For the second check TreeKinds and XmllintKinds bring both sides to the same one-line
 * form, with line ends made blanks. That comparison needs attributes filled in as nodes of their
 * own and white space kept by the parser.
 */
#include "forms/controls/XmlTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "forms/engine/Dom.h"
#include "platform/forms/form.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

// The members are built in this order and destroyed in reverse: the session scope must exist
// before the form, and the form's window before the tree, which is its child.
struct Fixture {
    formstest::WindowScope scope;
    Form form{u"host", u"host", 6000, 4500};
    HWND tree = nullptr;
    Fixture() {
        tree = CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS, 10,
                               10, 370, 260, form.Window(), nullptr, GetModuleHandleW(nullptr), nullptr);
        form.Show();
        scope.session().RunUntilIdle();
    }
};

// One item as read back from the control. The colour is the item's lParam, where the fill keeps
// it, not a colour taken from the screen.
struct Node {
    std::u16string text;
    COLORREF colour;
    int depth;
    bool expanded;
};

// Goes through the items in document order: the loop follows siblings and the recursion goes down
// to the children, so an item is recorded before its descendants. A null item, as for a leaf's
// children, ends the loop at once.
void Walk(HWND tree, HTREEITEM item, int depth, std::vector<Node>& out) {
    for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                  reinterpret_cast<LPARAM>(item)))) {
        std::u16string buf(4096, u'\0');
        TVITEMW it{};
        it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE;
        it.hItem = item;
        it.stateMask = TVIS_EXPANDED;
        it.pszText = buf.data();
        it.cchTextMax = static_cast<int>(buf.size());
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        // The control writes a terminated string into the buffer; without this cut the text would
        // keep its 4096 characters and equal nothing.
        buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
        out.push_back(Node{buf, static_cast<COLORREF>(it.lParam), depth, (it.state & TVIS_EXPANDED) != 0});
        Walk(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
             depth + 1, out);
    }
}

std::vector<Node> Nodes(HWND tree) {
    std::vector<Node> out;
    Walk(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, out);
    return out;
}

// "depth colour text" per node.
std::vector<std::string> Lines(HWND tree) {
    std::vector<std::string> out;
    for (const Node& n : Nodes(tree)) {
        // The colour tells the kind of node. One outside the four known values shows as "?" and so
        // fails the comparison visibly.
        const char* colour = n.colour == kTreeElement ? "black" : n.colour == kTreeText ? "blue"
                             : n.colour == kTreeComment ? "green" : n.colour == kTreeAttribute ? "grey" : "?";
        out.push_back(std::to_string(n.depth) + " " + colour + " " + U8(n.text) + (n.expanded ? "" : " (closed)"));
    }
    return out;
}

_com_ptr_t<IXMLDOMDocument> Load(std::u16string_view xml) {
    _com_ptr_t<IXMLDOMDocument> doc = dom::NewDocument();
    // Has to be set before the text is loaded, since the parser drops white-space-only text while
    // it reads.
    doc->put_preserveWhiteSpace(VARIANT_TRUE);
    EXPECT_TRUE(dom::LoadText(doc, xml));
    return doc;
}

TEST(FormsXmlTree, NodesColoursAndAttributesBothWays) {
    Fixture f;
    const auto doc =
        Load(u"<?xml version='1.0'?><!--before--><doc><a x='1' y='two'>hello</a><!--c--><?pi data?><![CDATA[raw]]><b/></doc>");
    // The comment before the root, the instruction and the CDATA section are in the source but not
    // in the expected lines. Filling the same tree again below replaces the nodes instead of
    // adding to them.
    FillXmlTree(doc, f.tree, false);
    const std::vector<std::string> inline_ = {"0 black doc", "1 black a [x=1] [y=two]", "2 blue hello",
                                              "1 green * c *", "1 black b"};
    EXPECT_EQ(Lines(f.tree), inline_);
    FillXmlTree(doc, f.tree, true);
    const std::vector<std::string> nodes = {"0 black doc",  "1 black a",     "2 grey [x=1]", "2 grey [y=two]",
                                            "2 blue hello", "1 green * c *", "1 black b"};
    EXPECT_EQ(Lines(f.tree), nodes);
    // An element node (not a document): its first child is the root.
    _com_ptr_t<IXMLDOMElement> element;
    doc->get_documentElement(&element);
    FillXmlTree(element, f.tree, false);
    EXPECT_EQ(Lines(f.tree), (std::vector<std::string>{"0 black a [x=1] [y=two]", "1 blue hello"}));
}

TEST(FormsXmlTree, AnInstructionGetsNoNode) {
    Fixture f;
    const auto doc = Load(u"<r><p/></r>");
    std::vector<_com_ptr_t<IXMLDOMNode>> ps;
    ASSERT_TRUE(dom::Select(doc, u"//p", ps));
    // Empties the tree so that the lines below can come only from the AddXmlTreeNode calls of this
    // test.
    SendMessageW(f.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // A processing instruction adds nothing; a CDATA section neither.
    _com_ptr_t<IXMLDOMProcessingInstruction> pi;
    doc->createProcessingInstruction(dom::Bstr(u"t"), dom::Bstr(u"d"), &pi);
    AddXmlTreeNode(pi, TVI_ROOT, f.tree, true);
    EXPECT_TRUE(Lines(f.tree).empty());
    AddXmlTreeNode(ps[0], TVI_ROOT, f.tree, true);
    EXPECT_EQ(Lines(f.tree), std::vector<std::string>{"0 black p"});
}

TEST(FormsXmlTree, Renders) {
    Fixture f;
    FillXmlTree(Load(u"<order id='7'><item sku='A1' qty='2'>pencil</item><!--gift--><item sku='B2'>paper</item></order>"),
                f.tree, true);
    f.scope.session().RunUntilIdle();
    formstest::ExpectRender(f.scope.session(), f.form.Window(), "xml_tree");
}

// Line ends as blanks: the copy xmllint reads has none, so each node it
// lists takes one line.
std::string Flat(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // In a CR LF pair the CR is skipped and the LF becomes the blank, so "a\r\nb" gives "a b"
        // with one blank; a lone CR or LF gives one blank too.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i] == '\r' || s[i] == '\n' ? ' ' : s[i];
    }
    return out;
}

// The tree (attributes as nodes) as "E name", "A name=value", "T text",
// "C text" lines.
std::vector<std::string> TreeKinds(HWND tree) {
    std::vector<std::string> out;
    for (const Node& n : Nodes(tree)) {
        if (n.colour == kTreeElement) out.push_back("E " + U8(n.text));
        else if (n.colour == kTreeAttribute) {
            // The first equals sign ends the name, as an XML name cannot hold one, while the value
            // may. For "[x=1]" it is at 2: the name is one character from 1, the value 5 - 2 - 2 =
            // 1 character from 3.
            const std::size_t eq = n.text.find(u'=');
            out.push_back("A " + U8(n.text.substr(1, eq - 1)) + "=" + Flat(U8(n.text.substr(eq + 1, n.text.size() - eq - 2))));
        } else if (n.colour == kTreeText) out.push_back("T " + Flat(U8(n.text)));
        else if (n.colour == kTreeComment) out.push_back("C " + Flat(U8(n.text.substr(2, n.text.size() - 4))));
    }
    return out;
}

// Undoes the escapes in xmllint's output, so that its text can be compared with the parsed text in
// the tree. Expects well-formed input, where an ampersand opens a reference that a semicolon
// closes. An unknown name is put back as it stood.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const std::size_t semi = s.find(';', i);
        const std::string ref = s.substr(i + 1, semi - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (!ref.empty() && ref[0] == '#') {
            // Both forms of a character number are read: "#xE9" as hexadecimal after the x, "#233"
            // as decimal.
            const unsigned long c = ref.size() > 1 && ref[1] == 'x' ? std::stoul(ref.substr(2), nullptr, 16) : std::stoul(ref.substr(1));
            out += U8(c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                                  : std::u16string{static_cast<char16_t>(0xD7C0 + (c >> 10)),
                                                   static_cast<char16_t>(0xDC00 | (c & 0x3FF))});
        } else out += "&" + ref + ";";
        i = semi;
    }
    return out;
}

// Runs a command with its output sent to a file and returns that file's bytes. The path is put in
// single quotes, so it must not contain one itself.
std::string Run(const std::string& cmd, const std::string& out) {
    EXPECT_EQ(std::system((cmd + " > '" + out + "'").c_str()), 0) << cmd;
    std::ifstream in(out, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The nodes `xmllint --xpath '//node()|//@*'` lists, from the document
// element through its last descendant, as the same lines, without
// processing instructions and CDATA sections. xmllint reads a copy with
// its line ends made blanks, so that each node it prints is one line.
std::vector<std::string> XmllintKinds(const std::string& file, const std::string& scratch) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string copy = scratch + "/flat.xml";
    // The stream is a temporary that closes at the end of this statement, so the copy is complete
    // on disk before xmllint opens it.
    std::ofstream(copy, std::ios::binary) << Flat(bytes.str());
    // Counts what lies below the document element plus the attributes, its own included, but not
    // the element itself. The listing has no mark where the root ends, so this number is what
    // stops the loop before a comment that follows the root.
    const std::size_t inside =
        std::stoul(Run("xmllint --xpath 'count(/*//node()|//@*)' '" + copy + "'", scratch + "/count.txt"));
    const std::string listing = Run("xmllint --xpath '//node()|//@*' '" + copy + "'", scratch + "/nodes.txt");
    std::vector<std::string> kinds;
    std::istringstream lines(listing);
    std::size_t seen = 0;
    bool inRoot = false;
    for (std::string l; std::getline(lines, l);) {
        if (!inRoot && (l.empty() || l[0] != '<' || l[1] == '!' || l[1] == '?')) continue;  // before the root
        // The root's own line is not counted, as inRoot is still false there. For <a x="1">hi</a>
        // the count is 2, which covers the attribute and the text. Instructions and CDATA sections
        // count here although they add no line below, since xmllint counted them as well.
        if (inRoot && ++seen > inside) break;
        inRoot = true;
        if (l.rfind("<!--", 0) == 0) kinds.push_back("C " + l.substr(4, l.size() - 7));
        else if (l.rfind("<?", 0) == 0 || l.rfind("<![CDATA[", 0) == 0) continue;
        else if (l[0] == '<') kinds.push_back("E " + l.substr(1, l.find_first_of(" />") - 1));
        else if (l.size() > 3 && l[0] == ' ' && l.back() == '"' && l.find("=\"") != std::string::npos &&
                 l.find(' ', 1) > l.find("=\""))
            kinds.push_back("A " + l.substr(1, l.find('=') - 1) + "=" +
                            Flat(Unescape(l.substr(l.find("=\"") + 2, l.size() - l.find("=\"") - 3))));
        else kinds.push_back("T " + Flat(Unescape(l)));
    }
    return kinds;
}

void ExpectTreeLikeXmllint(Fixture& f, const std::string& file, const std::string& scratch) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    _com_ptr_t<IXMLDOMDocument> doc = dom::NewDocument();
    // xmllint lists white-space-only text as nodes, so the parser has to keep it or the two lists
    // would differ.
    doc->put_preserveWhiteSpace(VARIANT_TRUE);
    ASSERT_TRUE(dom::LoadFile(doc, win32::FromHostPath(file))) << file;
    FillXmlTree(doc, f.tree, true);
    const std::vector<std::string> ours = TreeKinds(f.tree), theirs = XmllintKinds(file, scratch);
    ASSERT_FALSE(theirs.empty()) << file;
    EXPECT_EQ(ours, theirs) << file;
}

TEST(FormsXmlTree, NodesEqualXmllintsOnTheFormFixtures) {
    Fixture f;
    testsupport::TempDir dir;
    int compared = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(QUILLON_TEST_DATA_DIR) + "/forms")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".xml" && ext != ".XFDef" && ext != ".XADef" && ext != ".xfd")) continue;
        const std::string file = e.path().string();
        // Files that are malformed on purpose are left out.
        if (std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()) != 0) continue;
        ExpectTreeLikeXmllint(f, file, dir.Path());
        ++compared;
    }
    // The lower bound keeps the test from passing on next to nothing, for instance when xmllint
    // cannot be started and the loop skips the files one by one.
    EXPECT_GE(compared, 30);
}

TEST(FormsXmlTree, NodesEqualXmllintsOnAGeneratedDocument) {
    Fixture f;
    testsupport::TempDir dir;
    // The seed is fixed and the numbers are used directly with a remainder, so the same document
    // is made on each run.
    std::mt19937 rng(5000);
    const char* words[] = {"alpha", "beta &amp; gamma", "\xC3\xA9t\xC3\xA9", "x &lt; y", "   ", "line\nbreak",
                           "a long text that runs past the forty bytes xmllint shows of it"};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- top -->\n<root n=\"0\">";
    // nodes counts what must at least show in the tree, starting with the root; id numbers the
    // attribute values and comments so that they differ.
    int nodes = 1, depth = 0, id = 0;
    std::vector<std::string> open;
    while (nodes < 5000) {
        // Picks 0 to 2 open an element, 3 and 4 close one, 5 to 7 write text, 8 a comment, 9 an
        // instruction or CDATA section. At depth 8 an opening pick closes instead, and with no
        // element open a closing pick writes text.
        const unsigned pick = rng() % 10;
        if (pick < 3 && depth < 8) {
            std::string name = "e" + std::to_string(rng() % 20);
            xml += "<" + name;
            for (unsigned a = rng() % 3; a > 0; --a, ++nodes) xml += " a" + std::to_string(a) + "=\"v" + std::to_string(++id) + "\"";
            xml += ">";
            open.push_back(name);
            ++depth;
            ++nodes;
        } else if (pick < 5 && !open.empty()) {
            xml += "</" + open.back() + ">";
            open.pop_back();
            --depth;
        } else if (pick < 8) {
            xml += words[rng() % 7];
            // The empty element keeps two runs of text from touching; they would otherwise be
            // parsed as one node and the count would be too high.
            xml += "<br/>";
            nodes += 2;
        } else if (pick == 8) {
            xml += "<!--note " + std::to_string(++id) + "-->";
            ++nodes;
        } else {
            xml += rng() % 2 ? "<?step go?>" : "<![CDATA[cdata <raw>]]>";
            xml += "<i/>";
            // Only the <i/> is counted, as neither an instruction nor a CDATA section gets a node.
            ++nodes;
        }
    }
    while (!open.empty()) {
        xml += "</" + open.back() + ">";
        open.pop_back();
    }
    xml += "</root>\n";
    const std::string file = dir.File("generated.xml");
    dir.Write("generated.xml", xml);
    ExpectTreeLikeXmllint(f, file, dir.Path());
    EXPECT_GE(Nodes(f.tree).size(), 5000u);
}

}  // namespace
}  // namespace forms
