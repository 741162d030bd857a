/*
 * Checks the rules that turn a form definition into a dialog layout: control kinds from type
 * words, settings read from the header, command bar and tab elements, the placement of each
 * element, and the frame built around the result. Most of the functions take plain values or a
 * short XML text and return a struct, and several add a note when they had to change a value.
 * Placement shares a cursor between calls, so each element starts where the previous one left it
 * and the order of calls matters. Placed boxes are measured in fifteenths of a pixel, while the
 * cursor and the frame use whole pixels.
 */
#include "forms/engine/DialogLayout.h"

#include <gtest/gtest.h>

#include "forms/engine/Dom.h"
#include "forms/model/VisibleCtrls.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "tests/forms/FormsSession.h"
#include "platform/ui/metrics.h"

namespace forms {
namespace {

// The first node the path selects in a document parsed from the text.
class Doc {
public:
    // EXPECT is used because the ASSERT macros return from the function and cannot stand in a
    // constructor.
    explicit Doc(std::u16string_view text) : doc_(dom::NewDocument()) { EXPECT_TRUE(dom::LoadText(doc_, text)); }
    // Gives null when nothing matches. The command bar test relies on this for its case without a
    // cmdBar element.
    _com_ptr_t<IXMLDOMNode> At(std::u16string_view path) const {
        std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
        EXPECT_TRUE(dom::Select(doc_.GetInterfacePtr(), path, nodes));
        return nodes.empty() ? nullptr : nodes.front();
    }

private:
    _com_ptr_t<IXMLDOMDocument> doc_;
};

// The pixels added to a width for the margin and the scroll bar. It asks for the same system
// metrics at run time, so the expected widths follow the platform instead of a fixed number.
std::int32_t Allowance() { return 14 + GetSystemMetrics(SM_CXHTHUMB) + GetSystemMetrics(SM_CXBORDER); }

TEST(FormsDialogLayout, TypeWordsChooseKindArrayAndValueType) {
    struct Case {
        const char16_t* word;
        std::int16_t valueType, kind;
        const char16_t* array;
        const char16_t* name;
    } cases[] = {
        {u"bool", 1, kKindCheck, u"ctrl_chk", u"CHECKBOX"},   {u"FLOAT", 2, kKindText, u"ctrl_txt", u"TEXTBOX"},
        {u"Int", 3, kKindText, u"ctrl_txt", u"TEXTBOX"},      {u"COLOR", 3, kKindText, u"ctrl_txt", u"TEXTBOX"},
        {u"DATE", 4, kKindText, u"ctrl_txt", u"TEXTBOX"},     {u"date_nr", 5, kKindText, u"ctrl_txt", u"TEXTBOX"},
        {u"TIME", 6, kKindText, u"ctrl_txt", u"TEXTBOX"},     {u"TIME_NR", 7, kKindText, u"ctrl_txt", u"TEXTBOX"},
        {u"DATETIME", 8, kKindText, u"ctrl_txt", u"TEXTBOX"}, {u"memo", 10, kKindText, u"ctrl_mtxt", u"TEXTBOX"},
        {u"MATGRID", 0, kKindText, u"ctrl_txt", u"TEXTBOX"},  {u"cmdbtn", 0, kKindCommand, u"ctrl_btn", u"COMMAND"},
        {u"STRING", 0, kKindText, u"ctrl_txt", u"TEXTBOX"},   {u"", 0, kKindText, u"ctrl_txt", u"TEXTBOX"},
        {u"BOOLEAN", 0, kKindText, u"ctrl_txt", u"TEXTBOX"}, {u"currency", 0, kKindText, u"ctrl_txt", u"TEXTBOX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word, c.word + std::char_traits<char16_t>::length(c.word)));
        // Case does not matter in a type word. A memo has the same kind as other text, and only
        // its multiLine flag moves it to the ctrl_mtxt array.
        ElementKind k = KindOfTypeWord(c.word);
        EXPECT_EQ(k.valueType, c.valueType);
        EXPECT_EQ(k.kind, c.kind);
        EXPECT_EQ(std::u16string(KindArray(k.kind, k.multiLine)), c.array);
        EXPECT_EQ(std::u16string(KindName(k.kind)), c.name);
        const std::u16string word = c.word;
        // An unknown word gets the same plain text box as STRING, so the known flag is the one
        // thing that tells them apart. BOOLEAN is such a word; the check box belongs to "bool".
        EXPECT_EQ(k.known, !word.empty() && word != u"BOOLEAN");
    }
    // Kinds the list and selector rules give share their arrays as drawn.
    EXPECT_EQ(std::u16string(KindArray(kKindListNoSort, false)), u"ctrl_cb_ns");
    EXPECT_EQ(std::u16string(KindName(kKindComboNoSort)), u"COMBOBOX_NS");
    // A number that is no kind gives an empty name instead of a failure.
    EXPECT_EQ(std::u16string(KindName(99)), u"");
}

// TakeMember hands out the old value and then steps the counter, so the counter always equals the
// number of members taken.
TEST(FormsDialogLayout, MembersAreTakenFromZeroAndTheBudgetStopsAtItsLimit) {
    std::int16_t counter = 0;
    EXPECT_EQ(TakeMember(counter), 0);
    EXPECT_EQ(TakeMember(counter), 1);
    EXPECT_EQ(counter, 2);

    clssGlobals_ settings;
    ControlBudget budget(3);
    // Each Take counts as one control. The 100000 is not charged against the limit and turns up
    // only in the message of the refusal.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(budget.Take(settings, 100000));
    EXPECT_EQ(settings.gnStatusCode, 0);
    EXPECT_FALSE(budget.Take(settings, 100000));
    // The refused fourth Take leaves the count at 3.
    EXPECT_EQ(budget.Count(), 3);
    EXPECT_EQ(settings.gnStatusCode, kStatusTooManyControls);
    EXPECT_NE(settings.gszStatusString.find(u"100000"), std::u16string::npos);
    EXPECT_NE(settings.gszStatusString.find(u"limit of 3"), std::u16string::npos);
    EXPECT_EQ(ControlBudget().Limit(), 5000);
}

// Tabs are numbered from 1 and the pages vector from 0, so tab 1 is pages[0]. EnterElementOnTab
// answers true when the caller has to create a control, and the caller must then register it with
// addCtrl, or a later tab could not find it.
TEST(FormsDialogLayout, AnElementOnTwoTabsGetsOneControl) {
    // Declared before the content window so that it is destroyed after it.
    formstest::WindowScope scope;
    xmlWin content;
    std::vector<std::shared_ptr<clsVisibleCtrls>> pages;
    for (int i = 0; i < 3; ++i) pages.push_back(std::make_shared<clsVisibleCtrls>());
    ASSERT_TRUE(EnterElementOnTab(pages, 1, u"a", u"/r/x"));
    Control& control = content.AddControl(u"ctrl_txt", 1, u"a");
    pages[0]->addCtrl(u"a", u"/r/x", control);
    // Listed again on tab 3: no new control, tab 3 joins its tabs.
    EXPECT_FALSE(EnterElementOnTab(pages, 3, u"a", u"/r/x"));
    std::shared_ptr<clsVInfo> info;
    ASSERT_TRUE(pages[0]->srchName(u"a", u"/r/x", info));
    // The one entry stays with the page that first had the element. It gains tab 3 in its list and
    // still holds a single window.
    EXPECT_EQ(info->colGrpIndx, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(info->colhWnd_.size(), 1u);
    // Page 3 gets no entry of its own, so a search for the element has to look at the earlier
    // pages as well.
    EXPECT_FALSE(pages[2]->srchName(u"a", u"/r/x", info));
    // Another parent path is another element.
    EXPECT_TRUE(EnterElementOnTab(pages, 3, u"a", u"/r/y"));
    // With three pages, tabs 4 and 0 are out of range. The element b is new, so false here comes
    // from the tab number and not from a duplicate.
    EXPECT_FALSE(EnterElementOnTab(pages, 4, u"b", u"/r/x"));
    EXPECT_FALSE(EnterElementOnTab(pages, 0, u"b", u"/r/x"));
}

TEST(FormsDialogLayout, ValueTagsKeepTheirFields) {
    ValueTag tag;
    tag.name = u"a";
    tag.type = KindOfTypeWord(u"INT").valueType;
    tag.path = u"/r/x";
    // Nine fields in a fixed order, starting with name, value type and path. INT gives the 3, and
    // fields without a value still keep their position.
    std::vector<std::u16string> plain = {u"a", u"3", u"/r/x", u"", u"", u"", u"0", u"", u"0"};
    EXPECT_EQ(SplitTag(MakeValueTag(tag)), plain);
    // A second parent path joins the first in the same field after a colon, so the later fields do
    // not move.
    tag.trueParent = u"/r/y";
    EXPECT_EQ(SplitTag(MakeValueTag(tag))[2], u"/r/x:/r/y");
    // A comma in the help text leaves the id in its field.
    tag.help = u"one, two";
    tag.scriptId = u"id7";
    // Taken as a plain separator, the comma would give ten fields and push the id one place on.
    std::vector<std::u16string> fields = SplitTag(MakeValueTag(tag));
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields[kTagHelp], u"one, two");
    EXPECT_EQ(fields[kTagScriptId], u"id7");
    EXPECT_EQ(GetTagField(MakeValueTag(tag), kTagScriptId), u"id7");
}

TEST(FormsDialogLayout, CommandBars) {
    struct Case {
        const char16_t* bar;  // empty: no cmdBar element
        // The sign of a width is dropped, so -120 gives 120. Zero, text or no width gives 80, and
        // anything too large for 16 bits becomes 32767 with a note.
        std::int16_t width;
        // Commands are trimmed, put in capitals and kept once. A button without a command is
        // dropped, and so is a RUN whose id is empty. OK and CANCEL are added behind the bar's own
        // buttons, except in the cases where the bar already has an OK or a RUN with an id. An
        // ignored bar loses its buttons but keeps its width.
        std::vector<std::u16string> commands;
        std::size_t notes;
    } cases[] = {
        {u"", 80, {u"OK", u"CANCEL"}, 0},
        {u"<cmdBar ignorecmdbar=' yes ' width='120'><BUTTON command='SAVE' caption='S'/></cmdBar>",
         120,
         {u"OK", u"CANCEL"},
         0},
        {u"<cmdBar><BUTTON command='save'/><BUTTON caption='x'/></cmdBar>", 80, {u"SAVE", u"OK", u"CANCEL"}, 0},
        {u"<cmdBar><BUTTON command='OK'/><BUTTON command=' ok '/></cmdBar>", 80, {u"OK"}, 0},
        {u"<cmdBar><button command='APPLY'/><BUTTON command='RUN' id=''/></cmdBar>",
         80,
         {u"APPLY", u"OK", u"CANCEL"},
         0},
        {u"<cmdBar><BUTTON command='run' id=' b1 '/><other command='SAVE'/></cmdBar>", 80, {u"RUN"}, 0},
        {u"<cmdBar width='-120'/>", 120, {u"OK", u"CANCEL"}, 0},
        {u"<cmdBar width='0'/>", 80, {u"OK", u"CANCEL"}, 0},
        {u"<cmdBar width='wide'/>", 80, {u"OK", u"CANCEL"}, 0},
        {u"<cmdBar width='99999'/>", 32767, {u"OK", u"CANCEL"}, 1},
        {u"<cmdBar width='-4000000000'/>", 32767, {u"OK", u"CANCEL"}, 1},
    };
    for (const Case& c : cases) {
        std::u16string text = std::u16string(u"<xfd_header>") + c.bar + u"</xfd_header>";
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        Doc doc(text);
        std::vector<std::u16string> notes;
        // For the empty case At gives null, which ReadCommandBar treats as a form without a
        // command bar.
        CommandBarPlan plan = ReadCommandBar(doc.At(u"/xfd_header/cmdBar").GetInterfacePtr(), notes);
        EXPECT_EQ(plan.width, c.width);
        std::vector<std::u16string> commands;
        for (const BarButton& b : plan.buttons) commands.push_back(b.command);
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(notes.size(), c.notes);
    }
    Doc doc(u"<h><cmdBar><BUTTON command='run' id=' b1 ' caption='&amp;Run'/></cmdBar></h>");
    std::vector<std::u16string> notes;
    CommandBarPlan plan = ReadCommandBar(doc.At(u"/h/cmdBar").GetInterfacePtr(), notes);
    ASSERT_EQ(plan.buttons.size(), 1u);
    // The id is trimmed but keeps its case, unlike the command.
    EXPECT_EQ(plan.buttons[0].id, u"b1");
    // The XML parser turns the entity into a plain ampersand, which marks the access key in a
    // Windows caption.
    EXPECT_EQ(plan.buttons[0].caption, u"&Run");
    // Without a bar the two standard buttons come with ids and captions of their own.
    plan = ReadCommandBar(nullptr, notes);
    ASSERT_EQ(plan.buttons.size(), 2u);
    EXPECT_EQ(plan.buttons[0].id, u"CMDBTN_OK");
    EXPECT_EQ(plan.buttons[0].caption, u"&OK");
    EXPECT_EQ(plan.buttons[1].caption, u"&Cancel");
}

TEST(FormsDialogLayout, HeaderSettings) {
    const std::int32_t a = Allowance();
    struct Case {
        const char16_t* attributes;
        const char16_t* hostCaption;
        // -1 means that the host gave no size. A size from the host wins over the one in the
        // header.
        std::int32_t hostWidth, hostHeight;
        // The allowance is added when the header has a usable WIDTH, even if the host's value
        // replaces it: 500 in the header and 300 from the host give 300 plus the allowance, while
        // a host width alone stays 300. The sum is held to 32767. A left or top that is no number
        // or does not fit 16 bits, such as 40000, becomes 0.
        std::int32_t width, height, left, top;
        // The host's caption goes before the one in the header, which counts only when the host's
        // is empty.
        const char16_t* caption;
        // One note for each size that had to be moved into range: 0 is raised to 1 and 100000
        // lowered to 32767. A width that is no number counts as not given and makes no note, and
        // the same holds for -400.
        std::size_t notes;
    } cases[] = {
        {u"WIDTH='500'", u"", -1, -1, 500 + a, kSizeNotGiven, 0, 0, u"", 0},
        {u"width='500' HEIGHT='300'", u"", 300, -1, 300 + a, 300, 0, 0, u"", 0},
        {u"HEIGHT='300'", u"", 300, 200, 300, 200, 0, 0, u"", 0},
        {u"CAPTION='Def' LEFT='12' top='-7'", u"", -1, -1, kSizeNotGiven, kSizeNotGiven, 12, -7, u"Def", 0},
        {u"CAPTION='Def'", u"Host", -1, -1, kSizeNotGiven, kSizeNotGiven, 0, 0, u"Host", 0},
        {u"LEFT='abc' TOP='40000' WIDTH='x'", u"", -1, -1, kSizeNotGiven, kSizeNotGiven, 0, 0, u"", 0},
        {u"WIDTH='-400'", u"", -1, -1, kSizeNotGiven, kSizeNotGiven, 0, 0, u"", 0},
        {u"WIDTH='-120' HEIGHT='-90'", u"", -1, -1, 120 + a, 90, 0, 0, u"", 0},
        {u"WIDTH='0' HEIGHT='0'", u"", -1, -1, 1 + a, 1, 0, 0, u"", 2},
        {u"WIDTH='100000' HEIGHT='9999999999'", u"", -1, -1, 32767, 32767, 0, 0, u"", 2},
    };
    for (const Case& c : cases) {
        std::u16string text = std::u16string(u"<xfd_header ") + c.attributes + u"/>";
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        Doc doc(text);
        std::vector<std::u16string> notes;
        HeaderValues v = ReadHeader(doc.At(u"/xfd_header").GetInterfacePtr(), c.hostCaption, c.hostWidth, c.hostHeight, notes);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.left, c.left);
        EXPECT_EQ(v.top, c.top);
        EXPECT_EQ(v.caption, c.caption);
        EXPECT_EQ(notes.size(), c.notes);
    }
    Doc doc(u"<xfd_header STARTUPPOSITION=' cs ' ACCEPTCAPTION=' Go '/>");
    std::vector<std::u16string> notes;
    HeaderValues v = ReadHeader(doc.At(u"/xfd_header").GetInterfacePtr(), u"", -1, -1, notes);
    // Trimmed and put in capitals, so that it can be compared with fixed words. The accept caption
    // is shown text and is only trimmed.
    EXPECT_EQ(v.startupPosition, u"CS");
    EXPECT_EQ(v.acceptCaption, u"Go");
    // Without a header the host's size still counts.
    v = ReadHeader(nullptr, u"", 250, -1, notes);
    // No allowance here, because no WIDTH was read from a header.
    EXPECT_EQ(v.width, 250);
    EXPECT_EQ(v.height, kSizeNotGiven);
}

TEST(FormsDialogLayout, TabPagesFromTheDefinition) {
    struct Case {
        const char16_t* tabs;
        bool hasTabs;
        // Page n has its heading at n - 1, and a page number nobody uses gets an empty one. An
        // element without a heading takes over the last one read, as in "A", "A". When two
        // elements name the same page the first heading stays. An element without an index is
        // skipped, 0 means page 1, -2.7 loses its sign and fraction and means page 2, and 500 is
        // held to page 77.
        std::vector<std::u16string> headings;
    } cases[] = {
        {u"", false, {u""}},
        {u"<__TAB__ index='1' heading='One'/><__TAB__ index='3' heading='Three'/>", true, {u"One", u"", u"Three"}},
        {u"<__TAB__ index='1' heading='A'/><__TAB__ index='2'/>", true, {u"A", u"A"}},
        {u"<__TAB__ index='2' heading='First'/><__TAB__ index='2' heading='Second'/>", true, {u"", u"First"}},
        {u"<__TAB__ heading='skipped'/><__TAB__ index='0' heading='Z'/>", true, {u"Z"}},
        {u"<__TAB__ index='-2.7' heading='N'/>", true, {u"", u"N"}},
        {u"<__TAB__ index='500' heading='Far'/>", true, std::vector<std::u16string>(77)},
    };
    // Only the last of the 77 headings has text. The index 6 is the place of that case in the
    // table and has to move when a case is inserted before it.
    cases[6].headings[76] = u"Far";
    for (const Case& c : cases) {
        std::u16string text = std::u16string(u"<form>") + c.tabs + u"</form>";
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        auto doc = dom::NewDocument();
        ASSERT_TRUE(dom::LoadText(doc, text));
        TabPages pages = ReadTabPages(doc.GetInterfacePtr());
        EXPECT_EQ(pages.hasTabs, c.hasTabs);
        EXPECT_EQ(pages.tabCount, static_cast<std::int32_t>(c.headings.size()));
        EXPECT_EQ(pages.headings.size(), c.headings.size());
        // Without tabs there is still one page, but its heading is not checked.
        if (c.hasTabs) {
            EXPECT_EQ(pages.headings, c.headings);
        }
    }

    // An index that is no number joins the highest page so far and is
    // written back.
    auto owner = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(owner, u"<form><__TAB__ index='4' heading='Four'/><t><__TAB__ index='abc'/></t></form>"));
    TabPages pages = ReadTabPages(owner.GetInterfacePtr());
    EXPECT_EQ(pages.tabCount, 4);
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    // This element sits below another one, so the reading has to reach tabs at any depth and not
    // just the children of the form.
    ASSERT_TRUE(dom::Select(owner.GetInterfacePtr(), u"//t/__TAB__", nodes));
    ASSERT_EQ(nodes.size(), 1u);
    std::u16string index;
    ASSERT_TRUE(dom::AttributeOf(nodes[0].GetInterfacePtr(), u"index", index));
    EXPECT_EQ(index, u"4");
    EXPECT_EQ(pages.headings[3], u"Four");
}

TEST(FormsDialogLayout, EmptyTabPagesGoAndEqualHeadingsStayApart) {
    // Pages 1 and 3 used of three: page 2 goes, the tabs carry 1 and 3.
    EXPECT_EQ(KeptTabPages(3, {1, 3, 1}), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(KeptTabPages(3, {}), std::vector<std::int32_t>{});
    // Pages 1 and 2 share the heading "Same"; only page 2 got elements.
    // Found by caption, page 1 would be kept in its place.
    EXPECT_EQ(KeptTabPages(3, {2}), std::vector<std::int32_t>{2});
    // A page number above the count is left out instead of adding a page.
    EXPECT_EQ(KeptTabPages(2, {5}), std::vector<std::int32_t>{});

    std::vector<std::u16string> captions = {u"One", u"Three"};
    // The position counts from 1 and must still carry the remembered caption: place 2 is "Three",
    // so it is selected again. Another caption there, a place past the end or place 0 gives 0,
    // which selects nothing.
    EXPECT_EQ(ReselectedTab(captions, 2, u"Three"), 2);
    EXPECT_EQ(ReselectedTab(captions, 2, u"One"), 0);
    EXPECT_EQ(ReselectedTab(captions, 3, u"Three"), 0);
    EXPECT_EQ(ReselectedTab(captions, 0, u""), 0);
}

// Converts pixels to the unit of the placed boxes, 15 to the pixel.
constexpr std::int32_t Tw(std::int32_t pixels) { return pixels * 15; }

// A text element with a label of 30 by 13 pixels. A pad of -1 says that no column width was
// recorded, so the label's own width decides where the control starts.
PlacementInput TextElement(std::int32_t pad = -1) {
    PlacementInput in;
    in.kind = kKindText;
    in.columnPad = pad;
    in.label.width = Tw(30);
    in.label.height = Tw(13);
    return in;
}

TEST(FormsDialogLayout, LabelTextsAndColumns) {
    // The colon and two blanks are part of the measured text, so the column leaves room for them.
    EXPECT_EQ(MeasuredLabelText(u"Name"), u"Name:  ");
    // Without columns per group every element shares the key CHS. With them the key is the path up
    // to its last slash, so elements of one parent line up together. The root keeps its single
    // slash, and a path without a slash falls back to CHS.
    EXPECT_EQ(LabelColumnKey(u"/r/x/", false), u"CHS");
    EXPECT_EQ(LabelColumnKey(u"/r/grp/", true), u"/r/grp");
    EXPECT_EQ(LabelColumnKey(u"/r/grp/e", true), u"/r/grp");
    EXPECT_EQ(LabelColumnKey(u"/", true), u"/");
    EXPECT_EQ(LabelColumnKey(u"none", true), u"CHS");
}

TEST(FormsDialogLayout, DefaultPlacementFollowsTheCursor) {
    LayoutCursor cursor;
    cursor.nTopPos = 40;
    // Both elements of the column start after its widest label (90 px),
    // not after their own.
    for (std::int32_t ownWidth : {20, 90}) {
        PlacementInput in = TextElement(90);
        in.label.width = Tw(ownWidth);
        // Kept before the call, because the placement moves the cursor on.
        std::int16_t top = cursor.nTopPos;
        // The first round starts at 40: the control is at 100 across and 40 down, the label 3
        // pixels lower, and the cursor ends at 40 + 20 + 5 = 65. The second round starts from
        // there.
        Placement p = PlaceElementControls({}, in, cursor);
        EXPECT_EQ(p.label.left, Tw(10));
        EXPECT_EQ(p.control.left, Tw(10 + 90));
        EXPECT_EQ(p.control.top, Tw(top));
        EXPECT_EQ(p.label.top, Tw(top + 3));
        EXPECT_EQ(p.control.width, Tw(150));
        EXPECT_EQ(p.control.height, Tw(20));
        EXPECT_EQ(cursor.nTopPos, top + 20 + 5);
        EXPECT_EQ(cursor.nMaxRight, 10 + 90 + 150);
    }
    // Without a recorded column the label's own width counts.
    Placement p = PlaceElementControls({}, TextElement(), cursor);
    EXPECT_EQ(p.control.left, Tw(10 + 30));
}

TEST(FormsDialogLayout, DisplayKeywordsPlaceAndMoveTheCursor) {
    struct Case {
        const char* what;
        std::int16_t kind;
        // After the flag for the keyword that was given come the texts for align, left, top, width
        // and height. They arrive as written in the definition, so blanks and signs are handled
        // during placement.
        DisplayKeywords keywords;
        // A text control starts after its label, at 10 + 30 = 40. LEFT 200 moves the label, so the
        // control lands at 230. A command button has no label in front of it and starts at 10, and
        // a bottom-aligned control goes to the label's left edge, 20 pixels lower.
        std::int32_t left, top, width, height;  // pixels
        // The next top is the control's top plus its height plus 5: the list box gives 40 + 77 + 5
        // = 122, and TOP 100 gives 100 + 20 + 5 = 125.
        std::int16_t nextTop, nextLeft;
    } cases[] = {
        {"width -120", kKindText, {kDisplayWidth, u"", u"", u"", u"-120", u""}, 40, 40, 120, 20, 65, 10},
        {"width -1 is none", kKindText, {kDisplayWidth, u"", u"", u"", u"-1", u""}, 40, 40, 150, 20, 65, 10},
        {"list box", kKindList, {}, 40, 40, 150, 77, 122, 10},
        {"command button", kKindCommand, {}, 10, 40, 150, 25, 70, 10},
        {"left 200", kKindText, {kDisplayLeft, u"", u"200", u"", u"", u""}, 230, 40, 150, 20, 65, 200},
        {"top 100", kKindText, {kDisplayTop, u"", u"", u"100", u"", u""}, 40, 100, 150, 20, 125, 10},
        {"align bottom", kKindText, {kDisplayAlign, u" bottom ", u"", u"", u"", u""}, 10, 60, 150, 20, 85, 10},
        {"height 0x10 is none", kKindText, {kDisplayHeight, u"", u"", u"", u"", u"0x10"}, 40, 40, 150, 20, 65, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutCursor cursor;
        cursor.nTopPos = 40;
        PlacementInput in = TextElement();
        in.kind = c.kind;
        Placement p = PlaceElementControls(c.keywords, in, cursor);
        EXPECT_EQ(p.control.left, Tw(c.left));
        EXPECT_EQ(p.control.top, Tw(c.top));
        EXPECT_EQ(p.control.width, Tw(c.width));
        EXPECT_EQ(p.control.height, Tw(c.height));
        EXPECT_EQ(cursor.nTopPos, c.nextTop);
        EXPECT_EQ(cursor.nLeftPos, c.nextLeft);
    }

    // LEFT 200 moves every later element.
    LayoutCursor cursor;
    PlaceElementControls({kDisplayLeft, u"", u"200", u"", u"", u""}, TextElement(), cursor);
    // This element has no keyword of its own, so the 200 can only come from the cursor.
    Placement later = PlaceElementControls({}, TextElement(), cursor);
    EXPECT_EQ(later.label.left, Tw(200));
    EXPECT_EQ(later.control.left, Tw(230));
}

TEST(FormsDialogLayout, CheckBoxesSideControlsUnitsAndLayoutGaps) {
    // A check box carries its caption: it starts 2 pixels left of the
    // column and reaches 13 pixels past the widest label.
    LayoutCursor cursor;
    PlacementInput check = TextElement(60);
    check.kind = kKindCheck;
    Placement p = PlaceElementControls({}, check, cursor);
    EXPECT_EQ(p.control.left, Tw(8));
    // The box runs from 8 to 10 + 60 + 13 = 83, which makes it 75 pixels wide.
    EXPECT_EQ(p.control.width, Tw(10 + 60 - 8 + 13));

    // After a layout element the next element goes 20 pixels lower.
    cursor = {};
    cursor.nTopPos = 40;
    // The flag is used up by one placement. If it stayed set, every later element would move down
    // by 20 as well.
    cursor.afterLayout = true;
    p = PlaceElementControls({}, TextElement(), cursor);
    EXPECT_EQ(p.control.top, Tw(60));
    EXPECT_EQ(cursor.nTopPos, 85);
    EXPECT_FALSE(cursor.afterLayout);

    // A picker and a unit label stand right of the control and widen the
    // dialog; a bottom-aligned control takes its picker along.
    for (bool bottom : {false, true}) {
        cursor = {};
        PlacementInput in = TextElement();
        in.hasSide = true;
        in.sideWidth = Tw(20);
        in.hasUnit = true;
        in.unitWidth = Tw(25);
        DisplayKeywords k;
        if (bottom) k = {kDisplayAlign, u"BOTTOM", u"", u"", u"", u""};
        p = PlaceElementControls(k, in, cursor);
        // The picker stands 30 units, or 2 pixels, from the control, and the unit label 5 pixels.
        EXPECT_EQ(p.side.left, p.control.Right() + 30);
        EXPECT_EQ(p.side.top, p.control.top);
        EXPECT_EQ(p.unit.left, p.control.Right() + Tw(5));
        // Divided by 15 because the cursor keeps pixels. Here the unit label reaches further, 5 +
        // 25 = 30 pixels past the control against 2 + 20 = 22 for the picker.
        EXPECT_EQ(cursor.nMaxRight, std::max(p.side.Right(), p.unit.Right()) / 15);
    }

    // A two-line label taller than its text box pushes the next element
    // below the label.
    cursor = {};
    cursor.nTopPos = 40;
    PlacementInput tall = TextElement();
    tall.label.height = Tw(30);
    PlaceElementControls({}, tall, cursor);
    // The label ends at 40 + 3 + 30 = 73, below the control's end at 60, so the lower of the two
    // ends sets the next top.
    EXPECT_EQ(cursor.nTopPos, 40 + 3 + 30 + 5);

    // A group selector is bottom-aligned; a combo box keeps its own height.
    cursor = {};
    PlacementInput selector = TextElement();
    selector.kind = kKindCombo;
    // This mode alone causes the bottom alignment, as no ALIGN keyword is given. The HEIGHT of 50
    // is passed in to show that a combo box ignores it.
    selector.mode = -255;
    selector.controlHeight = Tw(21);
    p = PlaceElementControls({kDisplayHeight, u"", u"", u"", u"", u"50"}, selector, cursor);
    EXPECT_EQ(p.control.left, p.label.left);
    EXPECT_EQ(p.control.height, Tw(21));
    // A new cursor starts 10 pixels down, and the alignment adds 20.
    EXPECT_EQ(p.control.top, Tw(10 + 20));
}

TEST(FormsDialogLayout, ScrollRangeOfOnePage) {
    FrameInputs in;
    in.hasHeader = true;
    in.dialogWidth = 300;
    in.dialogHeight = 400;
    in.maxTop = 820;  // content 900
    in.lineHeight = 20;
    std::vector<std::u16string> notes;
    FrameGeometry g = ComputeFrameGeometry(in, notes);
    EXPECT_EQ(g.contentHeight, 900);
    EXPECT_EQ(g.clientHeight, 400);
    EXPECT_TRUE(g.scrollShown);
    // The content overhangs by 500 pixels, so the range is (500 + 20) / 20 - 1 = 25 lines. A large
    // step is one visible page, 400 / 20 = 20 lines.
    EXPECT_EQ(g.scrollMax, 25);
    EXPECT_EQ(g.scrollLargeChange, 20);
    EXPECT_EQ(g.barWidth, GetSystemMetrics(SM_CXHTHUMB) + GetSystemMetrics(SM_CXBORDER));
    // The scroll bar takes its width out of the area left for the content.
    EXPECT_EQ(g.areaWidth, 300 - g.barWidth);
    EXPECT_TRUE(notes.empty());

    // Several pages: the range is set per page later.
    in.tabCount = 3;
    g = ComputeFrameGeometry(in, notes);
    EXPECT_TRUE(g.scrollShown);
    EXPECT_EQ(g.scrollMax, 0);
}

// The scroll range is divided by the line height, so 0 would divide by zero and a negative step
// would turn the range around. Both are replaced before the division, and a note says so.
TEST(FormsDialogLayout, LineHeightBelowOneIsTheTestFontsHeight) {
    for (std::int32_t step : {0, -5}) {
        FrameInputs in;
        in.hasHeader = true;
        in.dialogWidth = 300;
        in.dialogHeight = 400;
        in.maxTop = 820;
        in.lineHeight = step;
        std::vector<std::u16string> notes;
        FrameGeometry g = ComputeFrameGeometry(in, notes);
        // Integer division drops the part line: with a height of 13 this is 513 / 13 - 1 = 38.
        EXPECT_EQ(g.scrollMax, (900 - 400 + kTestFontLineHeight) / kTestFontLineHeight - 1);
        EXPECT_EQ(g.scrollLargeChange, 400 / kTestFontLineHeight);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(u"13"), std::u16string::npos);
    }
}

TEST(FormsDialogLayout, UnsizedDialogFitsItsContentUpToThreeQuartersOfTheScreen) {
    FrameInputs in;
    in.nMaxRight = 400;
    in.nTopPos = 200;
    std::vector<std::u16string> notes;
    FrameGeometry g = ComputeFrameGeometry(in, notes);
    // The width comes from the furthest right edge that placement reached, and the height from the
    // cursor's last top plus 120.
    EXPECT_EQ(g.dialogWidth, 400 + Allowance());
    EXPECT_EQ(g.dialogHeight, 200 + 120);
    EXPECT_FALSE(g.scrollShown);
    // Without a scroll bar a gap of 5 pixels is taken from the tab's width instead.
    EXPECT_EQ(g.barGap, 5);
    EXPECT_EQ(g.areaWidth, g.tabWidth - 5);
    EXPECT_EQ(g.tabHeight, g.clientHeight);

    in.nTopPos = 5000;
    g = ComputeFrameGeometry(in, notes);
    // 5000 + 120 would not fit, so the height stops at 768, three quarters of a screen 1024 pixels
    // high. The content then overhangs and the bar appears.
    EXPECT_EQ(g.dialogHeight, 768);
    EXPECT_TRUE(g.scrollShown);

    // A header without sizes behaves alike; the host's width wins.
    in.hasHeader = true;
    in.hostWidth = 333;
    g = ComputeFrameGeometry(in, notes);
    // The host's width is taken as it is, without the allowance.
    EXPECT_EQ(g.dialogWidth, 333);
}

TEST(FormsDialogLayout, ButtonRowAndEmbeddedFrame) {
    FrameInputs in;
    in.hasHeader = true;
    in.dialogWidth = 600;
    in.dialogHeight = 500;
    // Caption and borders come off the height first: 500 - 30 leaves 470 for the inside of the
    // dialog, and the button row is measured up from there.
    in.captionAndBorders = 30;
    in.buttonCount = 5;
    in.buttonWidth = 80;
    std::vector<std::u16string> notes;
    FrameGeometry g = ComputeFrameGeometry(in, notes);
    // ASSERT, because the next checks read buttons[4].
    ASSERT_EQ(g.buttons.size(), 5u);
    EXPECT_FALSE(g.scrollShown);
    // The row is aligned on the right: the last button ends 2 pixels past the area, and the others
    // stand to its left with gaps of 4.
    EXPECT_EQ(g.buttons[4].left + g.buttons[4].width, g.areaWidth + 2);
    for (std::size_t k = 0; k + 1 < g.buttons.size(); ++k) {
        EXPECT_EQ(g.buttons[k].width, 80);
        EXPECT_EQ(g.buttons[k + 1].left - (g.buttons[k].left + g.buttons[k].width), 4);
        EXPECT_EQ(g.buttons[k].top, 470 - 5 - 25);
    }
    // The buttons are 25 high with 5 below them, so they start at 440. Another 10 above leaves 430
    // for the content, and the line is drawn at that height.
    EXPECT_EQ(g.windowHeight, 470 - 5 - 25 - 10);
    EXPECT_TRUE(g.linesShown);
    EXPECT_EQ(g.lineY, g.windowHeight);
    EXPECT_EQ(g.lineRight, g.areaWidth + 5);
    EXPECT_EQ(g.frameHeight, 500);

    // An embedded form has no separating lines, and its frame ends 3 pixels below the content
    // window, at 433 instead of 500.
    in.embedded = true;
    g = ComputeFrameGeometry(in, notes);
    EXPECT_FALSE(g.linesShown);
    EXPECT_EQ(g.frameHeight, g.windowHeight + 3);
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// The frame's place: a start-up position outside a rebuild ("CS" centred,
// any other the header's LEFT and TOP), in a rebuild (a list view centred,
// any other back where it stood), and none (LEFT or TOP not 0, else
// centred).
TEST(FormsDialogLayout, FramePositionByStartUpPositionAndRebuild) {
    // With no start-up position the rebuild makes no difference: 5 and 0 stay as given. A single
    // value other than 0 is enough to prevent centring, as with 0 and 7. MANUAL takes even 0 and 0
    // literally.
    struct Case {
        const char16_t* startup;
        std::int32_t left, top;
        bool rebuild, listView;
        FramePosition expected;
    } cases[] = {
        {u"CS", 50, 60, false, false, {true, 50, 60}},
        {u"MANUAL", 50, 60, false, false, {false, 50, 60}},
        {u"MANUAL", 0, 0, false, false, {false, 0, 0}},
        {u"CS", 50, 60, true, false, {false, 200, 150}},
        {u"MANUAL", 50, 60, true, false, {false, 200, 150}},
        {u"MANUAL", 50, 60, true, true, {true, 200, 150}},
        {u"", 0, 0, false, false, {true, 0, 0}},
        {u"", 0, 7, false, false, {false, 0, 7}},
        {u"", 5, 0, true, false, {false, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.startup, c.startup + std::char_traits<char16_t>::length(c.startup)) + " " +
                     std::to_string(c.left) + "," + std::to_string(c.top) + (c.rebuild ? " rebuild" : ""));
        // 200 and 150 are where the frame stood before. No case has them as header values, so
        // finding them in the result proves that the old place was used.
        const FramePosition at = ChooseFramePosition(c.startup, c.left, c.top, c.rebuild, c.listView, 200, 150);
        EXPECT_EQ(at.centred, c.expected.centred);
        // A centred frame is judged by its flag alone; its left and top are not compared.
        if (!at.centred) {
            EXPECT_EQ(at.left, c.expected.left);
            EXPECT_EQ(at.top, c.expected.top);
        }
    }
}

}  // namespace
}  // namespace forms
