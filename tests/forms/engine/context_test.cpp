/*
 * Looks up a node in a small document, lets GetNodeContext climb its ancestors and checks the
 * returned path and the tab and frame data written to a NodeContext. The record is carried from
 * call to call on purpose: some values are reset, others stay when the node has nothing to say
 * about them, so the order of the calls matters. The last test covers the neighbouring helpers,
 * which recognise layout elements, collect tab pages and find group members in a model built by
 * hand.
 */
#include "forms/engine/Context.h"

#include <gtest/gtest.h>

#include "forms/engine/Dom.h"
#include "tests/forms/FormsLocales.h"

using formstest::U8;

namespace forms {
namespace {

// Returns the first match. A failed lookup records a test failure but goes on and returns null,
// for which GetNodeContext gives an empty path.
_com_ptr_t<IXMLDOMNode> Node(IXMLDOMDocument* doc, const char16_t* path) {
    std::vector<_com_ptr_t<IXMLDOMNode>> found;
    EXPECT_TRUE(dom::Select(doc, path, found)) << U8(path);
    EXPECT_FALSE(found.empty()) << U8(path);
    return found.empty() ? nullptr : found.front();
}

_com_ptr_t<IXMLDOMDocument> Parse(const char16_t* text) {
    _com_ptr_t<IXMLDOMDocument> doc = dom::NewDocument();
    EXPECT_TRUE(dom::LoadText(doc, text)) << U8(text);
    return doc;
}

// The INDEX text becomes a page from 1 to 77: "-3" loses its sign, "0" and "x" give 1, and "500"
// or a number too large for the type gives 77. Halves go to the even neighbour, so "2.5" is 2 but
// "3.5" is 4.
TEST(FormsContext, TabPagesAreLimitedAndHeadingsKept) {
    struct Case {
        const char16_t* index;
        std::int32_t page;
    } cases[] = {{u"0", 1}, {u"-3", 3}, {u"500", 77}, {u"77", 77}, {u"2.5", 2}, {u"3.5", 4}, {u"x", 1},
                 {u" 4 ", 4}, {u"99999999999", 77}};
    for (const Case& c : cases) {
        auto doc = Parse((std::u16string(u"<R><__TAB__ HEADING=' Page ' INDEX='") + c.index + u"'><A/></__TAB__></R>").c_str());
        NodeContext ctx;
        ctx.nTabPage = 9;
        // The path names the ancestors from the document down and leaves out both the tab and the
        // node itself.
        EXPECT_EQ(U8(GetNodeContext(Node(doc, u"//A"), ctx, 10)), "/#document/R");
        EXPECT_EQ(ctx.nTabPage, c.page) << U8(c.index);
        EXPECT_EQ(U8(ctx.szTabHeading), " Page ");  // untrimmed
        EXPECT_FALSE(ctx.bInFrame);  // a tab sets it, the missing frame clears it
    }
    // Outside any tab: page 1, the heading as the previous call left it.
    auto doc = Parse(u"<R><A/></R>");
    NodeContext ctx;
    ctx.szTabHeading = u"earlier";
    ctx.nTabPage = 5;
    GetNodeContext(Node(doc, u"//A"), ctx, 10);
    EXPECT_EQ(ctx.nTabPage, 1);
    EXPECT_EQ(U8(ctx.szTabHeading), "earlier");
    EXPECT_FALSE(ctx.bInFrame);
    // A null node gives an empty path.
    EXPECT_EQ(GetNodeContext(nullptr, ctx, 10), u"");
}

TEST(FormsContext, FramesTakeTheirIdBoxAndPath) {
    auto doc = Parse(u"<ROOT><GROUP><__FRAME__ HEADING=' Box ' ID='4' WIDTH='-12.5' HEIGHT='30' LEFT='7' TOP='8px'>"
                     u"<__TAB__ INDEX='2'><A/></__TAB__></__FRAME__>"
                     u"<__frame__ HEADING='Next'><B/></__frame__>"
                     u"<__FRAME__><C/></__FRAME__>"
                     u"<__FRAME__ HEADING='Outer' ID='9'><__FRAME__ HEADING='Inner'><D/></__FRAME__></__FRAME__>"
                     u"<E/></GROUP></ROOT>");
    NodeContext ctx;
    // The worked example: document, ROOT, GROUP, a frame and a tab above the node.
    EXPECT_EQ(U8(GetNodeContext(Node(doc, u"//A"), ctx, 10)), "/#document/ROOT/GROUP");
    EXPECT_EQ(U8(ctx.szFramePath), "/#document/ROOT/GROUP/__FRAME__");
    EXPECT_EQ(ctx.nTabPage, 2);
    EXPECT_TRUE(ctx.bInFrame);
    EXPECT_EQ(U8(ctx.szFrameHeading), "Box");
    // The frame's own ID is taken, and nFrameCount follows as the highest id so far, from which
    // the next id is made.
    EXPECT_EQ(ctx.nFrameId, 4);
    EXPECT_EQ(ctx.nFrameCount, 4);
    // The box is kept as text without sign or unit: '-12.5' becomes 12.5 and '8px' becomes 8.
    EXPECT_EQ(U8(ctx.szFrameWidth + u"," + ctx.szFrameHeight + u"," + ctx.szFrameLeft + u"," + ctx.szFrameTop),
              "12.5,30,7,8");
    // A frame with a heading only after one without a frame: the id after
    // the highest, width "0", left the layout's current left.
    GetNodeContext(Node(doc, u"//E"), ctx, 10);
    // E lies in no frame, which resets the id to -1. That reset is what lets the next frame with a
    // heading but no ID receive a new number.
    EXPECT_EQ(ctx.nFrameId, -1);
    EXPECT_EQ(U8(ctx.szFrameWidth), "0");
    GetNodeContext(Node(doc, u"//B"), ctx, 33);
    // The highest id is 4, so this frame gets 4 + 1 = 5 and the count moves up with it.
    EXPECT_EQ(ctx.nFrameId, 5);
    EXPECT_EQ(ctx.nFrameCount, 5);
    EXPECT_EQ(U8(ctx.szFrameHeading), "Next");
    EXPECT_EQ(U8(ctx.szFrameWidth), "0");
    EXPECT_EQ(U8(ctx.szFrameLeft), "33");
    EXPECT_EQ(ctx.nTabPage, 1);
    // A frame without attributes keeps what the record holds.
    GetNodeContext(Node(doc, u"//C"), ctx, 10);
    EXPECT_EQ(ctx.nFrameId, 5);
    EXPECT_EQ(U8(ctx.szFrameHeading), "Next");
    EXPECT_EQ(U8(ctx.szFrameLeft), "33");
    // Nested frames: the attributes of the innermost, the path of the outermost.
    ctx.nFrameId = -1;
    GetNodeContext(Node(doc, u"//D"), ctx, 10);
    EXPECT_EQ(U8(ctx.szFrameHeading), "Inner");
    // The id was set back to -1 above, so Inner gets 5 + 1 = 6. The outer frame's ID 9 plays no
    // part.
    EXPECT_EQ(ctx.nFrameId, 6);
    EXPECT_EQ(U8(ctx.szFramePath), "/#document/ROOT/GROUP/__FRAME__");
}

TEST(FormsContext, LayoutKindsTabPagesAndGroupMembers) {
    auto doc = Parse(u"<R><__HEADING__>Title</__HEADING__><G><x a='1'>v</x></G></R>");
    const _com_ptr_t<IXMLDOMNode> heading = Node(doc, u"//__HEADING__");
    LayoutElement kind;
    // The name decides, in any case; the node supplies the text and is handed back in oNode. A
    // name that is no layout kind returns false and leaves the record untouched.
    EXPECT_TRUE(IsLayoutElement(u"__heading__", heading, kind));
    EXPECT_EQ(kind.nKind, kLayoutHeading);
    EXPECT_EQ(U8(kind.szText), "Title");
    EXPECT_EQ(dom::Identity(kind.oNode), dom::Identity(heading));
    LayoutElement untouched;
    untouched.nKind = 7;
    EXPECT_FALSE(IsLayoutElement(u"__GROUP__", heading, untouched));
    EXPECT_EQ(untouched.nKind, 7);
    // The kind number is the position in kLayoutKinds, so reordering that array would change the
    // meaning of the kind constants.
    for (std::size_t k = 0; k < kLayoutKinds.size(); ++k) {
        EXPECT_TRUE(IsLayoutElement(kLayoutKinds[k], heading, kind));
        EXPECT_EQ(kind.nKind, static_cast<std::int32_t>(k));
    }

    NodeContext ctx;
    ctx.nTabPage = 3;
    ctx.szTabHeading = u"Third";
    std::int16_t current = 1, count = 1, max = 1;
    std::vector<std::u16string> headings{u"First"};
    // Page 3 differs from the current page 1, so it is added and becomes current; the same call
    // again finds it current and adds nothing. Headings are appended in order of arrival, so page
    // 3's text sits at index 1, not 2.
    EXPECT_TRUE(AddTabPage(current, ctx, headings, count, max));
    EXPECT_FALSE(AddTabPage(current, ctx, headings, count, max));
    EXPECT_EQ(headings, (std::vector<std::u16string>{u"First", u"Third"}));
    EXPECT_EQ(current, 3);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(max, 3);
    ctx.nTabPage = 2;
    EXPECT_TRUE(AddTabPage(current, ctx, headings, count, max));
    // Going back to page 2 still appends a heading but does not lower the maximum.
    EXPECT_EQ(max, 3);
    EXPECT_EQ(headings.size(), 3u);

    // The model lists nodes under their parent's path and attributes under the path of the element
    // that holds them. The counters nChild and nAttribs are kept equal to the vector sizes by
    // hand.
    clssGlobals_ g;
    g.colNodes_ = std::make_shared<InstanceCollection>();
    auto model = std::make_shared<xmlInstance>();
    for (const char16_t* name : {u"__GROUP__", u"x"}) {
        auto n = std::make_shared<NodeInfo>();
        n->szName = name;
        n->szParents = u"/#document/R/G";
        model->cNodes_.push_back(n);
        ++model->nChild;
    }
    auto a = std::make_shared<AttribInfo>();
    a->szAttribute = u"a";
    a->szParents = u"/#document/R/G/x";
    model->aNodes_.push_back(a);
    model->nAttribs = 1;
    g.colNodes_->push_back(model);
    const _com_ptr_t<IXMLDOMNode> x = Node(doc, u"//x");
    EXPECT_TRUE(IsGroupMember(g, u"X", x, u""));
    // __GROUP__ is in the model under the very same path, so it is the name that rules it out.
    EXPECT_FALSE(IsGroupMember(g, u"__GROUP__", x, u""));
    EXPECT_FALSE(IsGroupMember(g, u"y", x, u""));
    // An attribute is looked up without a node, by the full path of its element; the path of the
    // group above does not match.
    EXPECT_TRUE(IsGroupMember(g, u"a", nullptr, u"/#document/R/G/x"));
    EXPECT_FALSE(IsGroupMember(g, u"a", nullptr, u"/#document/R/G"));
}

}  // namespace
}  // namespace forms
