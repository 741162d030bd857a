/*
 * Covers the settings read from a definition: position texts, display keywords, the dialog caption
 * and the locked state of controls. ResolvePosition turns one text into a kind and a pixel value,
 * and ElementPositions wraps it for one element and collects a note for a reference to a control
 * that is not placed yet. GetDisplayAttributes is then run with such a resolver, so the wrapper is
 * also tested where the keywords are read. The expected numbers rest on the place given to the
 * note control at the start of the position tests.
 */
#include "forms/engine/DefinitionSettings.h"

#include <gtest/gtest.h>

#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

TEST(FormsDefinitionSettings, PositionValues) {
    formstest::WindowScope scope;
    formstest::ScriptDialog d;
    // 100, 200 pixels; 81 by 25.
    d.note->Move(1500, 3000, 1215, 375);
    // The control covers 100 to 181 across and 200 to 225 down. "@note:Right+10" is 181 + 10 =
    // 191, and "@note:5" for the bottom edge is 225 + 5 = 230. An edge named in the text wins over
    // the one passed in: "@note:Bottom-5" gives 220 even for the left. The top reads 2 pixels less
    // than the placed 200, hence 198. Plain numbers lose their sign.
    const struct {
        const char16_t* text;
        std::int16_t edge;
        std::int32_t kind, position;
    } cases[] = {
        {u"", kEdgeLeft, kPositionNone, -1},
        {u"-25", kEdgeLeft, kPositionAbsolute, 25},
        {u"120px", kEdgeTop, kPositionAbsolute, 120},
        {u"12.5", kEdgeTop, kPositionAbsolute, 12},  // halves to even
        {u"13.5", kEdgeTop, kPositionAbsolute, 14},
        {u"abc", kEdgeTop, kPositionAbsolute, 0},
        {u"99999", kEdgeTop, kPositionNone, -1},  // past 16 bits
        {u"@note", kEdgeBottom, kPositionRelative, 225},
        {u"@NOTE", kEdgeLeft, kPositionRelative, 100},
        {u"@note", kEdgeTop, kPositionRelative, 198},
        {u"@note", kEdgeWidth, kPositionRelative, 81},
        {u"@note:Right+10", kEdgeLeft, kPositionRelative, 191},
        {u"@note:right", kEdgeLeft, kPositionRelative, 181},
        {u"@note:Bottom-5", kEdgeLeft, kPositionRelative, 220},
        {u"@note:5", kEdgeBottom, kPositionRelative, 230},
        {u"@note:Top", kEdgeLeft, kPositionRelative, 198},
        {u"@nobody:Right+10", kEdgeLeft, kPositionNone, -1},
        {u"@", kEdgeLeft, kPositionNone, -1},
        {u"@:Left", kEdgeLeft, kPositionNone, -1},
    };
    for (const auto& c : cases) {
        // Preset to -1, so that a row expecting kPositionNone also proves that the output was not
        // written.
        std::int32_t position = -1;
        EXPECT_EQ(ResolvePosition(d.settings, c.text, c.edge, position), c.kind) << formstest::Narrow(c.text);
        EXPECT_EQ(position, c.position) << formstest::Narrow(c.text);
    }
    // The id of a control not placed yet goes back to be reported.
    std::int32_t position = 7;
    std::u16string unknown;
    EXPECT_EQ(ResolvePosition(d.settings, u"@later:Left", kEdgeTop, position, &unknown), kPositionNone);
    // The id comes back without the @ and without the edge.
    EXPECT_EQ(unknown, u"later");
    EXPECT_EQ(position, 7);
}

// The build's resolver: a reference to a control not placed yet keeps the
// default position and is noted once per element and id, in any case and
// through any keyword; a placed control resolves without a note.
TEST(FormsDefinitionSettings, AnUnplacedControlIsNotedOncePerElement) {
    formstest::WindowScope scope;
    formstest::ScriptDialog d;
    d.note->Move(1500, 3000, 1215, 375);
    // Shared by both resolvers, while each remembers which ids it has already noted for its own
    // element.
    std::vector<std::u16string> notes;
    const PositionResolver first = ElementPositions(d.settings, u"area", notes);
    std::int32_t position = 7;
    EXPECT_EQ(first(u"@later:Left", kEdgeLeft, position), kPositionNone);
    // Same element and same id in other letters and with another edge, so no second note is added.
    EXPECT_EQ(first(u"@LATER:Top+4", kEdgeTop, position), kPositionNone);
    EXPECT_EQ(position, 7);
    EXPECT_EQ(first(u"@note:Right+10", kEdgeLeft, position), kPositionRelative);
    EXPECT_EQ(position, 191);
    EXPECT_EQ(first(u"-25", kEdgeLeft, position), kPositionAbsolute);
    EXPECT_EQ(position, 25);
    const PositionResolver second = ElementPositions(d.settings, u"size", notes);
    EXPECT_EQ(second(u"@later", kEdgeWidth, position), kPositionNone);
    EXPECT_EQ(second(u"@other:Bottom-5", kEdgeTop, position), kPositionNone);
    // One for area with later, one for size with later and one for size with other.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(formstest::Narrow(notes[0]),
              "Element \"area\": position \"@later:Left\" names \"later\", which no control placed before it has; "
              "the default position is kept");
    EXPECT_NE(notes[1].find(u"Element \"size\": position \"@later\" names \"later\""), std::u16string::npos);
    EXPECT_NE(notes[2].find(u"names \"other\""), std::u16string::npos);
    // Through the display keywords: the left keeps its default, the top
    // is taken.
    auto instance = std::make_shared<xmlInstance>();
    // The attribute name is the element's name followed by the keyword, and it is found although
    // the call below passes "AREA".
    for (const auto& [name, value] : {std::pair{u"area_LEFT_", u"@later:Right"}, std::pair{u"area_TOP_", u"@note:Bottom-5"}}) {
        auto a = std::make_shared<AttribInfo>();
        a->szAttribute = name;
        a->szValue = value;
        a->szParents = u"/p";
        instance->aNodes_.push_back(a);
    }
    std::int32_t flags = 0;
    DisplayTexts texts;
    GetDisplayAttributes(d.settings, *instance, u"AREA", flags, texts, u"/p", false, first);
    // The left edge could not be resolved, so its flag stays off and just the top is reported, as
    // 225 - 5 = 220.
    EXPECT_EQ(flags, kDisplayTop);
    EXPECT_EQ(texts.top, u"220");
    // Still three, because this resolver had already noted "later" for area.
    EXPECT_EQ(notes.size(), 3u);
}

TEST(FormsDefinitionSettings, SettingsCaptionAndLocks) {
    formstest::WindowScope scope;
    formstest::ScriptDialog d;
    EXPECT_EQ(GetDefSetting(d.settings, u"Caption"), u"");
    std::u16string caption;
    // The caption variable is filled only while it is empty. The first call finds no CAPTION
    // setting and leaves it empty, so a later call can still take "Parcel"; from then on a changed
    // setting has no effect.
    EXPECT_EQ(GetDialogCaption(caption, d.settings), u"");
    d.settings.colSP->Set(u"CAPTION", u"Parcel");
    EXPECT_EQ(GetDefSetting(d.settings, u"caption"), u"Parcel");
    EXPECT_EQ(GetDialogCaption(caption, d.settings), u"Parcel");
    d.settings.colSP->Set(u"CAPTION", u"Other");
    EXPECT_EQ(GetDialogCaption(caption, d.settings), u"Parcel");  // kept once taken
    std::u16string given = u"Given";
    EXPECT_EQ(GetDialogCaption(given, d.settings), u"Given");

    EXPECT_FALSE(IsControlLocked(*d.note));
    // A control counts as locked in two ways: through SetLocked, which here leaves it enabled, or
    // simply by being disabled.
    SetLocked(*d.note, true, true);
    EXPECT_TRUE(IsControlLocked(*d.note));
    EXPECT_TRUE(d.note->Enabled());
    EXPECT_FALSE(IsControlLocked(*d.kind));
    d.kind->SetEnabled(false);
    EXPECT_TRUE(IsControlLocked(*d.kind));
}

}  // namespace
}  // namespace forms
