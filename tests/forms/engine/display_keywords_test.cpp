// An element's display keywords in a shown dialog: its place and size in
// pixels, a place relative to a control placed before it, bold, a
// password box, a lock and a tab index; the dialog's reviewed render
// display-keywords (tests/data/forms/png/README.md).
#include <gtest/gtest.h>

#include <string>

#include "forms/engine/DefinitionSettings.h"
#include "forms/engine/Dialog.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Tags.h"
#include "forms/windows/Frame.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/handles.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

// Goes through the text boxes by index and compares the name field of each tag. Index 0 is left
// out, and a name that no box carries gives null, so callers check the pointer before using it.
Control* Named(XFDef& x, const char16_t* name) {
    Form& window = x.ContentWindow()->Window();
    for (std::int32_t k : window.Indexes(u"ctrl_txt"))
        if (k > 0 && GetTagField(window.Item(u"ctrl_txt", k).Tag(), kTagName) == name) return &window.Item(u"ctrl_txt", k);
    return nullptr;
}

// Matches the whole caption, so the colon belongs to the text searched for.
Control* Label(XFDef& x, const char16_t* caption) {
    Form& window = x.ContentWindow()->Window();
    for (std::int32_t k : window.Indexes(u"ctrl_lbl"))
        if (k > 0 && window.Item(u"ctrl_lbl", k).Caption() == caption) return &window.Item(u"ctrl_lbl", k);
    return nullptr;
}

// GetWindowRect answers in screen coordinates. Mapping from the null window turns them into the
// content window's own, with the RECT taken as two points, so the results compare directly with
// the pixel values of the keywords.
RECT InContent(XFDef& x, const Control& c) {
    RECT r{};
    GetWindowRect(c.Window(), &r);
    MapWindowPoints(nullptr, x.ContentWindow()->Window().Window(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A control without a font of its own answers WM_GETFONT with null; the zeroed LOGFONTW then gives
// weight 0.
LONG Weight(const Control& c) {
    LOGFONTW face{};
    const auto font = reinterpret_cast<HFONT>(SendMessageW(c.Window(), WM_GETFONT, 0, 0));
    if (font) GetObjectW(font, sizeof face, &face);
    return face.lfWeight;
}

TEST(FormsDisplayKeywords, TheElementsKeywordsPlaceAndDressItsControl) {
    formstest::WindowScope scope;
    XFDef x;
    // Modeless, so that show() returns while the dialog stays open and its controls can be
    // measured.
    x.SetModeless(true);
    x.SetSaveOnOK(false);
    // Keywords are attributes of the root, each named after its element. who gets the id w, to
    // which qty's '@w:Bottom+5' refers; '@nobody' names an id that no element has.
    x.SetXADef(u"<order who_ID_='w' who_LEFT_='200' who_WIDTH_='120' qty_TOP_='@w:Bottom+5' qty_HEIGHT_='30'"
               u" note_BOLD_='true' note_TABINDEX_='1.6' code_PASSWORD_='yes' code_READONLY_='true'"
               u" late_LEFT_='@nobody'><who/><qty/><note/><code/><late/></order>");
    x.SetXFDef(u"<order><who/><qty/><note/><code/><late/></order>");
    x.SetInputXml(u"<order><who>Ann</who><qty>2</qty><note>n</note><code>c</code><late>l</late></order>");
    x.show();
    ASSERT_NE(x.Dialog(), nullptr) << std::string(x.StatusString().begin(), x.StatusString().end());
    // Queued messages are handled first, so the rectangles below are those of the settled layout.
    scope.session().RunUntilIdle();
    Control *who = Named(x, u"who"), *qty = Named(x, u"qty"), *note = Named(x, u"note"), *code = Named(x, u"code"),
            *late = Named(x, u"late");
    ASSERT_TRUE(who && qty && note && code && late);
    const RECT w = InContent(x, *who), q = InContent(x, *qty), l = InContent(x, *late);
    ASSERT_NE(Label(x, u"who:"), nullptr);
    EXPECT_EQ(InContent(x, *Label(x, u"who:")).left, 200) << "LEFT places the label, the box after it";
    EXPECT_GT(w.left, 200);
    EXPECT_EQ(w.right - w.left, 120);
    EXPECT_EQ(q.top, w.bottom + 5) << "below who by 5 pixels";
    EXPECT_EQ(q.bottom - q.top, 30);
    EXPECT_EQ(q.left, w.left) << "LEFT is the left of the elements that follow";
    EXPECT_EQ(l.left, w.left) << "an unknown id keeps the default place";
    EXPECT_EQ(Weight(*note), 700);
    EXPECT_LT(Weight(*who), 700);
    // The TABINDEX 1.6 is rounded to 2, not cut to 1.
    EXPECT_EQ(note->TabIndex(), 2);
    // who serves as the counterpart for style, weight and lock: it has none of these keywords and
    // must stay plain.
    EXPECT_NE(GetWindowLongW(code->Window(), GWL_STYLE) & ES_PASSWORD, 0);
    EXPECT_EQ(GetWindowLongW(who->Window(), GWL_STYLE) & ES_PASSWORD, 0);
    EXPECT_TRUE(IsControlLocked(*code));
    EXPECT_FALSE(IsControlLocked(*who));
    formstest::ExpectRender(scope.session(), win32::HandleFromValue<HWND>(x.FrameWrapper()->hWnd()),
                            "display-keywords");
    // The dialog is closed inside the scope, and the second run handles the messages this leaves
    // while the session still exists.
    x.DisposeDialog();
    scope.session().RunUntilIdle();
}

}  // namespace
}  // namespace forms
