// The text pages of the page classes, hosted in a page frame: values shown,
// typed, chosen and read back; the locks and the read-only mode.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/button.h"
#include "platform/win32/bstr.h"
#include "symbology/pages/TextPages.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "symbology/editors/EditorClasses.h"
#include "platform/host/carto/TextObjects.h"
#include "platform/com/classes.h"
#include "tests/symbology/pages/FakeHelpers.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CAdvancedTextPage;
using symbology::CFormattedTextPage;
using symbology::CSimpleTextPage;

// The class ids pick the page OpenPage hosts: the TextPages tests open the simple and the
// formatted page, the two advanced fixtures the advanced one.
const CLSID kSimpleTextPage = {0xB0FBE431, 0x91C9, 0x11D1, {0xAC, 0x2D, 0x00, 0x80, 0xC7, 0xEC, 0x5C, 0x96}};
const CLSID kAdvancedTextPage = {0x15C4C082, 0xA886, 0x11D1, {0xAC, 0x59, 0x00, 0x80, 0xC7, 0xEC, 0x5C, 0x96}};
const CLSID kFormattedTextPage = {0x15C4C081, 0xA886, 0x11D1, {0xAC, 0x59, 0x00, 0x80, 0xC7, 0xEC, 0x5C, 0x96}};

// A formatted text with its locks, recording its writes in order (s spacing,
// w width, f flip angle, p position, c case, d direction, k kerning, l
// leading, o word spacing).
struct Formatted final : com::Object<IHostFormattedTextSymbol, IReadOnlyTextProps> {
    // Sizes are in points: the leading of 2 reads "2.0000" under unit 2 and 2 * 25.4 / 72 =
    // "0.7056" under unit 7. The tests expect these starting values on the page, so a changed
    // default here means changed expectations below.
    double spacing = 5, width = 100, words = 10, leading = 2, flip = 90, shadowX = 0, shadowY = 0;
    // The tests read these as radio choices: position 1 is Superscript, case 2 is All Caps (3 is
    // Small Caps) and direction 0 is Horizontal.
    LONG position = 1, textCase = 2, direction = 0;
    VARIANT_BOOL kerning = VARIANT_TRUE, flipLocked = VARIANT_FALSE;
    // One letter per recorded setter call, in call order. Besides the letters listed above, X and
    // Y stand for the shadow offsets, b for the background and i for the fill. Getters add
    // nothing, so an empty string means that no recorded setter ran.
    std::string order;
    // Succeeds with a null colour, so the page has to cope with a text that has no shadow colour.
    HRESULT GetShadowColor(IHostColor** c) override {
        *c = nullptr;
        return S_OK;
    }
    // Accepts the colour, drops it and adds no letter, so a shadow colour written by the page
    // shows up neither in order nor in a later GetShadowColor.
    HRESULT PutShadowColor(IHostColor*) override { return S_OK; }
    HRESULT get_ShadowXOffset(double* v) override { return Get(shadowX, v); }
    HRESULT put_ShadowXOffset(double v) override { return Put(shadowX, v, 'X'); }
    HRESULT get_ShadowYOffset(double* v) override { return Get(shadowY, v); }
    HRESULT put_ShadowYOffset(double v) override { return Put(shadowY, v, 'Y'); }
    HRESULT get_TextPosition(LONG* v) override { return Get(position, v); }
    HRESULT put_TextPosition(LONG v) override { return Put(position, v, 'p'); }
    HRESULT get_TextCase(LONG* v) override { return Get(textCase, v); }
    HRESULT put_TextCase(LONG v) override { return Put(textCase, v, 'c'); }
    HRESULT get_CharacterSpacing(double* v) override { return Get(spacing, v); }
    HRESULT put_CharacterSpacing(double v) override { return Put(spacing, v, 's'); }
    HRESULT get_CharacterWidth(double* v) override { return Get(width, v); }
    HRESULT put_CharacterWidth(double v) override { return Put(width, v, 'w'); }
    HRESULT get_WordSpacing(double* v) override { return Get(words, v); }
    HRESULT put_WordSpacing(double v) override { return Put(words, v, 'o'); }
    HRESULT get_Kerning(VARIANT_BOOL* v) override { return Get(kerning, v); }
    HRESULT put_Kerning(VARIANT_BOOL v) override { return Put(kerning, v, 'k'); }
    HRESULT get_Leading(double* v) override { return Get(leading, v); }
    HRESULT put_Leading(double v) override { return Put(leading, v, 'l'); }
    HRESULT get_TextDirection(LONG* v) override { return Get(direction, v); }
    HRESULT put_TextDirection(LONG v) override { return Put(direction, v, 'd'); }
    HRESULT get_FlipAngle(double* v) override { return Get(flip, v); }
    HRESULT put_FlipAngle(double v) override { return Put(flip, v, 'f'); }
    HRESULT get_Background(IHostTextBackground** b) override { return symbology_test::Hand(background, b); }
    // Keep is given no letter, so the write is recorded here, before the pointer is stored. The
    // fill's setter below does the same.
    HRESULT put_Background(IHostTextBackground* b) override {
        order += 'b';
        return symbology_test::Keep(background, b);
    }
    HRESULT get_FillSymbol(IHostFillSymbol** f) override { return symbology_test::Hand(fill, f); }
    HRESULT put_FillSymbol(IHostFillSymbol* f) override {
        order += 'i';
        return symbology_test::Keep(fill, f);
    }
    _com_ptr_t<IHostTextBackground> background;
    _com_ptr_t<IHostFillSymbol> fill;
    // The locks: only the flip angle's may be on.
    HRESULT put_AngleLocked(VARIANT_BOOL) override { return S_OK; }
    // The braces give the constant the type VARIANT_BOOL, so that both arguments of Get deduce the
    // same T. The locks that a test cannot switch on answer this way.
    HRESULT get_AngleLocked(VARIANT_BOOL* v) override { return Get(VARIANT_BOOL{VARIANT_FALSE}, v); }
    HRESULT put_VerticalAlignmentLocked(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_VerticalAlignmentLocked(VARIANT_BOOL* v) override { return Get(VARIANT_BOOL{VARIANT_FALSE}, v); }
    HRESULT put_HorizontalAlignmentLocked(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_HorizontalAlignmentLocked(VARIANT_BOOL* v) override { return Get(VARIANT_BOOL{VARIANT_FALSE}, v); }
    HRESULT put_FlipAngleLocked(VARIANT_BOOL) override { return S_OK; }
    // The one lock a test can turn on, through flipLocked before the page is opened.
    HRESULT get_FlipAngleLocked(VARIANT_BOOL* v) override { return Get(flipLocked, v); }

private:
    // Takes the value by copy, so constants can be passed as well as fields. T is deduced from
    // both arguments, which therefore need the same type.
    template <class T>
    static HRESULT Get(T f, T* v) {
        *v = f;
        return S_OK;
    }
    // Appends the letter on every call, even when the value is the one already held. That is why
    // an apply leaves the whole sequence in order although the user changed a single field.
    template <class T>
    HRESULT Put(T& f, T v, char c) {
        f = v;
        order += c;
        return S_OK;
    }
};

// A simple text with its CJK orientation and locks, recording its writes in
// order (C colour, A angle, B break, X, Y offsets, H, V alignments, L clip,
// R right to left, J CJK, F font, S size).
struct Simple final : com::Object<IHostSimpleTextSymbol, IHostTextSymbol, IHostTextCjkOrientation, IReadOnlyTextProps> {
    // Both start null; a test assigns them straight to the fields before opening the page, which
    // leaves order empty.
    _com_ptr_t<IHostColor> color;
    _com_ptr_t<IFontDisp> font;
    // Size and offsets are in points, the angle in degrees. Under unit 7 the page shows the size
    // 10 as "3.528" and the x offset 1 as "0.3528".
    double size = 10, angle = 15, x = 1, y = -1;
    // Alignments are matched to radio buttons by the tests: horizontal 2 is Right, vertical 3 is
    // Bottom. A horizontal value such as 7 has no button, and the page must hand it back
    // unchanged.
    LONG breakChar = 0, hAlign = 2, vAlign = 3;
    VARIANT_BOOL clip = VARIANT_FALSE, rtl = VARIANT_TRUE, cjk = VARIANT_FALSE;
    // Set by a test before the page is opened. The other two locks of this symbol are fixed at
    // off.
    VARIANT_BOOL angleLocked = VARIANT_FALSE, verticalLocked = VARIANT_FALSE;
    std::string order;
    HRESULT get_Font(IFontDisp** f) override { return Hand(font, f); }
    HRESULT put_Font(IFontDisp* f) override { return Keep(font, f, 'F'); }
    HRESULT get_Size(double* v) override { return Get(size, v); }
    HRESULT put_Size(double v) override { return Put(size, v, 'S'); }
    HRESULT GetColor(IHostColor** c) override { return Hand(color, c); }
    HRESULT PutColor(IHostColor* c) override { return Keep(color, c, 'C'); }
    HRESULT get_VerticalAlignment(LONG* v) override { return Get(vAlign, v); }
    HRESULT put_VerticalAlignment(LONG v) override { return Put(vAlign, v, 'V'); }
    HRESULT get_HorizontalAlignment(LONG* v) override { return Get(hAlign, v); }
    HRESULT put_HorizontalAlignment(LONG v) override { return Put(hAlign, v, 'H'); }
    HRESULT get_Angle(double* v) override { return Get(angle, v); }
    HRESULT put_Angle(double v) override { return Put(angle, v, 'A'); }
    HRESULT get_RightToLeft(VARIANT_BOOL* v) override { return Get(rtl, v); }
    HRESULT put_RightToLeft(VARIANT_BOOL v) override { return Put(rtl, v, 'R'); }
    HRESULT get_BreakCharacter(LONG* v) override { return Get(breakChar, v); }
    HRESULT put_BreakCharacter(LONG v) override { return Put(breakChar, v, 'B'); }
    HRESULT get_Clip(VARIANT_BOOL* v) override { return Get(clip, v); }
    HRESULT put_Clip(VARIANT_BOOL v) override { return Put(clip, v, 'L'); }
    HRESULT get_XOffset(double* v) override { return Get(x, v); }
    HRESULT put_XOffset(double v) override { return Put(x, v, 'X'); }
    HRESULT get_YOffset(double* v) override { return Get(y, v); }
    HRESULT put_YOffset(double v) override { return Put(y, v, 'Y'); }
    // Recorded as J. The first test expects no J among the first eleven writes of an apply, while
    // a click on the CJK box has to reach this setter.
    HRESULT put_CjkCharacterOrientation(VARIANT_BOOL v) override { return Put(cjk, v, 'J'); }
    HRESULT get_CjkCharacterOrientation(VARIANT_BOOL* v) override { return Get(cjk, v); }
    // The lock setters succeed without storing or recording anything, so a page can neither change
    // a lock here nor show in order that it tried.
    HRESULT put_AngleLocked(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_AngleLocked(VARIANT_BOOL* v) override { return Get(angleLocked, v); }
    HRESULT put_VerticalAlignmentLocked(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_VerticalAlignmentLocked(VARIANT_BOOL* v) override { return Get(verticalLocked, v); }
    HRESULT put_HorizontalAlignmentLocked(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_HorizontalAlignmentLocked(VARIANT_BOOL* v) override { return Get(VARIANT_BOOL{VARIANT_FALSE}, v); }
    HRESULT put_FlipAngleLocked(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_FlipAngleLocked(VARIANT_BOOL* v) override { return Get(VARIANT_BOOL{VARIANT_FALSE}, v); }

private:
    // Reads are not recorded, so a page may query the symbol as often as it likes without
    // disturbing the expected sequence.
    template <class T>
    static HRESULT Get(T f, T* v) {
        *v = f;
        return S_OK;
    }
    // Stores first, then adds the letter, whether or not the value differs from the old one; order
    // therefore counts calls, not changes.
    template <class T>
    HRESULT Put(T& f, T v, char c) {
        f = v;
        order += c;
        return S_OK;
    }
    // Gives out an interface pointer by the COM rule that the caller owns a reference. Copying out
    // of the smart pointer into a raw one adds none, hence the explicit AddRef, skipped for null.
    template <class I>
    static HRESULT Hand(const _com_ptr_t<I>& f, I** out) {
        *out = f;
        if (*out) (*out)->AddRef();
        return S_OK;
    }
    // The smart pointer's assignment takes a reference on the new object and releases the old one.
    // Null is accepted and simply empties the field, and is still recorded.
    template <class I>
    HRESULT Keep(_com_ptr_t<I>& f, I* v, char c) {
        f = v;
        order += c;
        return S_OK;
    }
};

// Builds a font object from a description. A failed creation is reported but does not stop the
// test, because gtest's ASSERT macros cannot be used in a function that returns a value; the
// pointer returned is then null.
_com_ptr_t<IFontDisp> NewFont(const char16_t* face, double points, SHORT weight, SHORT charset = 0) {
    // FONTDESC wants a writable string, so the face is copied; the copy only has to live until the
    // font has been created.
    std::u16string name(face);
    FONTDESC desc{sizeof(FONTDESC), name.data(), {}, weight, charset, FALSE, FALSE, FALSE};
    // The size is a CURRENCY, a 64-bit integer counting ten-thousandths: 10 points become 100000.
    desc.cySize.int64 = static_cast<LONGLONG>(points * 10000);
    _com_ptr_t<IFontDisp> font;
    EXPECT_EQ(OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&font)), S_OK);
    return font;
}

// Reads the face name, and on request the bold flag, through IFont, since IFontDisp itself offers
// only IDispatch. With a null font or a failed query it returns an empty name and leaves bold
// untouched, so callers initialise bold first.
std::u16string FaceOf(IFontDisp* disp, BOOL* bold = nullptr) {
    _com_ptr_t<IFont> font;
    if (!disp || FAILED(disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(&font)))) return u"";
    BSTR name = nullptr;
    font->get_Name(&name);
    // Copies the text before the BSTR, which belongs to the caller, is freed. SysFreeString
    // accepts null, so a font that gave no name needs no branch of its own.
    std::u16string face = name ? name : u"";
    SysFreeString(name);
    if (bold) font->get_Bold(bold);
    return face;
}

class TextPages : public symbology_test::PageSite {
protected:
    HWND OpenGeneral(Simple* text, LONG units, bool readOnly = false) {
        // Simple implements several interfaces that each bring their own IUnknown, so a bare
        // Simple pointer converts to no single one; the cast names the interface to pass.
        return OpenPage(kSimpleTextPage, static_cast<IHostSimpleTextSymbol*>(text), units, CSimpleTextPage::kAngle,
                        readOnly);
    }
};

// A font the machine lacks is listed by name and selected; the size shown
// in the unit; the alignment radios from the symbol (none for a value
// outside 0..3); everything written in order, the CJK orientation left alone
// for a font without CJK rotation.
TEST_F(TextPages, GeneralShowsAndWritesInOrder) {
    // The first case shows the values in points with a valid alignment. The second switches to
    // millimetres, where 10 * 25.4 / 72 = 3.5278 is shown as "3.528", and uses alignment 7, which
    // no radio stands for.
    const struct Case {
        LONG units;
        LONG hAlign;
        const char16_t* shownSize;
        int hRadio;  // 0: none
    } cases[] = {
        {2, 2, u"10", CSimpleTextPage::kRight},
        {7, 7, u"3.528", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        // The false makes the smart pointer take over the new object's reference instead of adding
        // one; with true the object would never be freed.
        _com_ptr_t<Simple> text(new Simple, false);
        // The fields are filled directly and before the page opens, because the page reads the
        // symbol when it loads it.
        text->hAlign = c.hAlign;
        text->font = NewFont(u"Qzx Missing Face", 10, 400);
        ASSERT_EQ(KfColorButton::MakeColor(RGB(9, 8, 7), &text->color), S_OK);
        HWND dlg = OpenGeneral(text, c.units);
        ASSERT_NE(dlg, nullptr);
        // FromHandlePermanent finds the C++ object attached to the window and is null when there
        // is none. The cast then proves that the page put its font list class on this control, not
        // a plain combo box.
        auto* fonts = dynamic_cast<KfFontsListCombo*>(CWnd::FromHandlePermanent(GetDlgItem(dlg, CSimpleTextPage::kFont)));
        ASSERT_NE(fonts, nullptr);
        EXPECT_EQ(fonts->GetSelectedFontFaceName(), u"Qzx Missing Face");
        EXPECT_EQ(Text(dlg, CSimpleTextPage::kSize), c.shownSize);
        EXPECT_EQ(Text(dlg, CSimpleTextPage::kAngle), u"15");
        // Checks each radio both ways: the expected one must be checked and the others must not.
        // With hRadio 0 no id matches, so all four have to be clear.
        for (int id : {int{CSimpleTextPage::kLeft}, int{CSimpleTextPage::kHCenter}, int{CSimpleTextPage::kRight},
                       int{CSimpleTextPage::kFull}})
            EXPECT_EQ(IsDlgButtonChecked(dlg, id) == BST_CHECKED, id == c.hRadio) << id;
        EXPECT_EQ(IsDlgButtonChecked(dlg, CSimpleTextPage::kBottom), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, CSimpleTextPage::kRightToLeft), BST_CHECKED);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, CSimpleTextPage::kCjk)));
        TypeInto(dlg, CSimpleTextPage::kXOffset, u"2", CSimpleTextPage::kAngle);
        // Drops whatever loading and typing recorded, so that the first letter left is the first
        // write of ApplyAll.
        text->order.clear();
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        // Only the first eleven letters are compared, so further writes after a complete pass are
        // allowed. A J within the pass would shift the letters and fail.
        EXPECT_EQ(text->order.substr(0, 11), "CABXYHVLRFS");
        // The typed 2 means 2 points in the first case and 2 millimetres in the second, which the
        // symbol receives as 2 * 72 / 25.4, about 5.669 points.
        EXPECT_NEAR(text->x, c.units == 7 ? 2 * 72 / 25.4 : 2, 1e-9);
        // Guards against reading the rounded text back: "3.528" converted to points would give
        // about 10.0006. An edit the user left alone must keep the exact value.
        EXPECT_DOUBLE_EQ(text->size, 10);
        // Also holds for 7: with no radio checked the page writes the loaded value back, not a
        // default.
        EXPECT_EQ(text->hAlign, c.hAlign);
        EXPECT_EQ(FaceOf(text->font), u"Qzx Missing Face");
        frame.reset();
    }
}

// A CJK font shows the CJK box, whose click is written; a style button
// writes the font bold at once, keeping its character set, and shows the
// font's style again.
TEST_F(TextPages, GeneralStyleButtonsAndCjk) {
    _com_ptr_t<Simple> text(new Simple, false);
    // Weight 400 makes the font start out not bold, and character set 128 is the value that has to
    // survive the style button below.
    text->font = NewFont(u"Serif", 12, 400, 128);
    HWND dlg = OpenGeneral(text, 2);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, CSimpleTextPage::kCjk)));
    ExpectLooksAsReviewed(dlg, "general_text_pt");
    // BM_CLICK has the button act as if it were clicked, and RunUntilIdle lets the messages that
    // follow be handled. There is no ApplyAll in this test, so the page must write the change on
    // the click itself.
    SendMessageW(GetDlgItem(dlg, CSimpleTextPage::kCjk), BM_CLICK, 0, 0);
    session->RunUntilIdle();
    EXPECT_EQ(text->cjk, VARIANT_TRUE);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CSimpleTextPage::kBold), BST_UNCHECKED);
    SendMessageW(GetDlgItem(dlg, CSimpleTextPage::kBold), BM_CLICK, 0, 0);
    session->RunUntilIdle();
    BOOL bold = FALSE;
    // Looks at text->font afresh, since the page may have replaced the font object, and makes sure
    // that the face survived the change of style.
    EXPECT_EQ(FaceOf(text->font, &bold), u"Serif");
    EXPECT_TRUE(bold);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CSimpleTextPage::kBold), BST_CHECKED);
    // The push kept the font's character set.
    _com_ptr_t<IFont> font;
    // FaceOf does not report the character set, so the font is queried again. Were the set lost,
    // the CJK box checked below could vanish after a mere style change.
    ASSERT_EQ(text->font->QueryInterface(IID_IFont, reinterpret_cast<void**>(&font)), S_OK);
    SHORT charset = 0;
    font->get_Charset(&charset);
    EXPECT_EQ(charset, 128);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, CSimpleTextPage::kCjk)));
}

// The locks disable the angle and the vertical alignment; a read-only page
// disables everything and writes nothing.
TEST_F(TextPages, GeneralLocksAndReadOnly) {
    _com_ptr_t<Simple> text(new Simple, false);
    text->font = NewFont(u"Serif", 12, 400);
    // Both locks are set before opening. The horizontal alignment stays unlocked, and the check on
    // kLeft proves that a lock reaches its own controls only.
    text->angleLocked = VARIANT_TRUE;
    text->verticalLocked = VARIANT_TRUE;
    HWND dlg = OpenGeneral(text, 2);
    ASSERT_NE(dlg, nullptr);
    for (int id : {int{CSimpleTextPage::kAngle}, int{CSimpleTextPage::kAngleSpin}, int{CSimpleTextPage::kAngleLabel},
                   int{CSimpleTextPage::kVerticalGroup}, int{CSimpleTextPage::kTop}, int{CSimpleTextPage::kBottom}})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, id))) << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CSimpleTextPage::kLeft)));
    frame.reset();

    // A fresh symbol, so that neither the locks nor the writes of the first half can influence the
    // read-only half.
    _com_ptr_t<Simple> shown(new Simple, false);
    shown->font = NewFont(u"Serif", 12, 400);
    dlg = OpenGeneral(shown, 7, true);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, CSimpleTextPage::kXOffset), u"0.3528");
    // Walks the direct children of the dialog, labels and group boxes included, so a control added
    // to the page later is covered without being listed here.
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) EXPECT_FALSE(IsWindowEnabled(c));
    // Disabling a window only keeps user input out; its text can still be set by code. This puts a
    // changed value into the edit, so the page itself has to refuse the write.
    SetDlgItemTextW(dlg, CSimpleTextPage::kXOffset, u"9");
    SendMessageW(GetDlgItem(dlg, CSimpleTextPage::kBold), BM_CLICK, 0, 0);
    session->RunUntilIdle();
    frame->ApplyAll();
    // Compares the whole string: not one recorded setter may have run, not even with an unchanged
    // value.
    EXPECT_EQ(shown->order, "");
    EXPECT_DOUBLE_EQ(shown->x, 1);
}

// The loaded radios (the direction's disabled), a radio click and typed
// values written back in the order spacing, width, flip angle, position,
// case, direction, kerning, leading, word spacing; leading in the unit, the
// spacings never converted; an out-of-range value warned and written as the
// bound.
TEST_F(TextPages, FormattedTextTypedAndWrittenInOrder) {
    // Leading is converted, so -2 mm becomes about -5.669 points. Character spacing is not, so
    // 12.5 stays 12.5 although the unit is millimetres. The flip angle 400 ends at its bound of
    // 360. The other two values of each row must stay as loaded.
    const struct Case {
        LONG units;
        int id;
        const char16_t* typed;
        const char16_t* warning;
        double spacing, leading, flip;
    } cases[] = {
        {7, CFormattedTextPage::kLeading, u"-2", nullptr, 5, -2 * 72 / 25.4, 90},
        {7, CFormattedTextPage::kCharacterSpacing, u"12.5", nullptr, 12.5, 2, 90},
        {2, CFormattedTextPage::kFlipAngle, u"400", u"Please enter a number between -360 and 360", 5, 2, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        _com_ptr_t<Formatted> text(new Formatted, false);
        HWND dlg = OpenPage(kFormattedTextPage, static_cast<IHostFormattedTextSymbol*>(text), c.units,
                            CFormattedTextPage::kLeading);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CFormattedTextPage::kLeading), c.units == 7 ? u"0.7056" : u"2.0000");
        EXPECT_EQ(Text(dlg, CFormattedTextPage::kCharacterSpacing), u"5");
        EXPECT_EQ(IsDlgButtonChecked(dlg, CFormattedTextPage::kSuperscript), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, CFormattedTextPage::kAllCaps), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, CFormattedTextPage::kNormalCase), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, CFormattedTextPage::kHorizontal), BST_CHECKED);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CFormattedTextPage::kHorizontal)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CFormattedTextPage::kFlipAngle)));
        // Clicked before order is cleared, and checked at once: the case must reach the symbol
        // without an apply, and must still be 3 after the apply below.
        SendMessageW(GetDlgItem(dlg, CFormattedTextPage::kSmallCaps), BM_CLICK, 0, 0);
        session->RunUntilIdle();
        EXPECT_EQ(text->textCase, 3);
        // The answer is prepared before the typing and the apply, because the warning is modal and
        // would otherwise wait for a user.
        if (c.warning) session->Respond(u"*", u"OK");
        const std::size_t before = Boxes().size();
        // Empties the edit first, so that the typed characters do not mix with the value shown.
        // Type then sends them one by one, as a user would, and the focus stays in the edit, so
        // ApplyAll has to pick up text that was never left.
        SetDlgItemTextW(dlg, c.id, u"");
        SetFocus(GetDlgItem(dlg, c.id));
        session->Type(c.typed);
        text->order.clear();
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        // The first nine letters are one complete pass over the text properties. Writes that
        // follow them are not judged here.
        EXPECT_EQ(text->order.substr(0, 9), "swfpcdklo");
        EXPECT_DOUBLE_EQ(text->spacing, c.spacing);
        // In the second case the leading was shown as "0.7056" but not touched. Converted back,
        // that text would give about 2.0001, so the tolerance also catches a page that reads
        // untouched edits back.
        EXPECT_NEAR(text->leading, c.leading, 1e-9);
        EXPECT_DOUBLE_EQ(text->flip, c.flip);
        EXPECT_EQ(text->kerning, VARIANT_TRUE);
        EXPECT_EQ(text->textCase, 3);
        EXPECT_EQ(text->position, 1);
        EXPECT_GE(Boxes().size(), before + (c.warning ? 1 : 0));
        frame.reset();
    }
}

// A locked flip angle disables its label, edit and up-down; a read-only page
// shows the values with every control disabled and writes nothing; a
// second symbol leaves the page on the first.
TEST_F(TextPages, FormattedTextLocksAndReadOnly) {
    // The lock is set before opening, since the page asks for it when it loads the symbol.
    _com_ptr_t<Formatted> locked(new Formatted, false);
    locked->flipLocked = VARIANT_TRUE;
    HWND dlg = OpenPage(kFormattedTextPage, static_cast<IHostFormattedTextSymbol*>(locked), 2,
                        CFormattedTextPage::kLeading);
    ASSERT_NE(dlg, nullptr);
    for (int id : {int{CFormattedTextPage::kFlipAngle}, int{CFormattedTextPage::kFlipAngleSpin},
                   int{CFormattedTextPage::kFlipAngleLabel}})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, id))) << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CFormattedTextPage::kLeading)));
    frame.reset();

    _com_ptr_t<Formatted> text(new Formatted, false);
    dlg = OpenPage(kFormattedTextPage, static_cast<IHostFormattedTextSymbol*>(text), 2, CFormattedTextPage::kLeading,
                   true);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, CFormattedTextPage::kLeading), u"2.0000");
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) EXPECT_FALSE(IsWindowEnabled(c));
    // As in the simple page's test, the text is set past the disabled edit, so an empty order
    // shows that the page refuses to write and not merely that the user could not type.
    SetDlgItemTextW(dlg, CFormattedTextPage::kLeading, u"9");
    SendMessageW(GetDlgItem(dlg, CFormattedTextPage::kSubscript), BM_CLICK, 0, 0);
    session->RunUntilIdle();
    frame->ApplyAll();
    EXPECT_EQ(text->order, "");
    EXPECT_DOUBLE_EQ(text->leading, 2);
    frame.reset();

    // A bare page object without frame or window, so this part tests only which symbol the page
    // binds to. The leading of 7 marks the second symbol: if its values had been loaded, 7 would
    // turn up in the first.
    CFormattedTextPage page(false);
    _com_ptr_t<Formatted> first(new Formatted, false), second(new Formatted, false);
    second->leading = 7;
    page.LoadFromObject(static_cast<IHostFormattedTextSymbol*>(first));
    page.LoadFromObject(static_cast<IHostFormattedTextSymbol*>(second));
    // Succeeds because the object passed has the page's interface, yet the values go to the symbol
    // loaded first. The argument is checked, not used as the target.
    EXPECT_TRUE(page.ApplyToObject(static_cast<IHostFormattedTextSymbol*>(second)));
    // Compared in full, since the direct call makes exactly one pass: nine writes to the first
    // symbol and none to the second.
    EXPECT_EQ(first->order, "swfpcdklo");
    EXPECT_EQ(second->order, "");
    EXPECT_DOUBLE_EQ(first->leading, 2);
}

// Compares the formatted page with its reviewed look once per unit. The units need separate
// references because converted values differ, such as a leading of "2.0000" against "0.7056".
TEST_F(TextPages, TextPagesRender) {
    for (LONG units : {2L, 7L}) {
        _com_ptr_t<Formatted> text(new Formatted, false);
        HWND dlg = OpenPage(kFormattedTextPage, static_cast<IHostFormattedTextSymbol*>(text), units,
                            CFormattedTextPage::kLeading);
        ASSERT_NE(dlg, nullptr);
        ExpectLooksAsReviewed(dlg, units == 2 ? "formatted_text_pt" : "formatted_text_mm");
        frame.reset();
    }
}

}  // namespace

namespace {

// A background with no behaviour; the tests only compare its address, to see which object the page
// wrote.
struct TextBackground final : com::Object<IHostTextBackground> {};

// The default fill and background classes of the advanced text page.
class AdvancedText : public symbology_test::PageSite {
protected:
    // Replaces the two classes the page creates its defaults from. They are unregistered first so
    // that an earlier registration cannot make RegisterClass fail the asserts.
    void SetUp() override {
        PageSite::SetUp();
        com::UnregisterClass(CLSID_BalloonCallout);
        com::UnregisterClass(CLSID_FillSymbol);
        defaultBackground.Attach(new TextBackground);
        // Hands out the same object each time, with a reference added for the caller, so a test
        // can recognise the default by its address. The lambda uses this fixture and must be
        // unregistered before the fixture goes.
        ASSERT_TRUE(com::RegisterClass(CLSID_BalloonCallout, u"", [this](IUnknown** out) {
            *out = defaultBackground->Identity();
            (*out)->AddRef();
            return S_OK;
        }));
        // Unlike the background, each call makes a new simple fill. Detach passes its reference on
        // to the caller without releasing it.
        ASSERT_TRUE(com::RegisterClass(CLSID_FillSymbol, u"", [](IUnknown** out) {
            *out = hostcarto::NewSymbolObject(hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleFill)).Detach();
            return S_OK;
        }));
    }
    // The base tears down while the classes still exist. Only after they are unregistered is the
    // default background released, because the factory dereferences it.
    void TearDown() override {
        PageSite::TearDown();
        com::UnregisterClass(CLSID_BalloonCallout);
        com::UnregisterClass(CLSID_FillSymbol);
        defaultBackground = nullptr;
    }
    _com_ptr_t<TextBackground> defaultBackground;
};

// A text without background shows it unused with its button disabled;
// ticking writes the default background, unticking none, ticking again the
// same; the shadow offset typed in the unit.
TEST_F(AdvancedText, BackgroundUsedOrNot) {
    _com_ptr_t<Formatted> text(new Formatted, false);
    HWND dlg = OpenPage(kAdvancedTextPage, static_cast<IHostFormattedTextSymbol*>(text), 7, CAdvancedTextPage::kShadowX);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CAdvancedTextPage::kBackground), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CAdvancedTextPage::kBackgroundProperties)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CAdvancedTextPage::kFillProperties)));
    // Three clicks toggle the box on, off and on. Each has to be in the symbol at once, without an
    // apply, and the "Properties..." button has to follow the box.
    for (bool on : {true, false, true}) {
        SendMessageW(GetDlgItem(dlg, CAdvancedTextPage::kBackground), BM_CLICK, 0, 0);
        session->RunUntilIdle();
        // Compares addresses: ticking must store the very object the registered class hands out,
        // and unticking must store null.
        EXPECT_EQ(text->background.GetInterfacePtr(), on ? static_cast<IHostTextBackground*>(defaultBackground) : nullptr);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, CAdvancedTextPage::kBackgroundProperties)) != FALSE, on);
    }
    SendMessageW(GetDlgItem(dlg, CAdvancedTextPage::kFill), BM_CLICK, 0, 0);
    session->RunUntilIdle();
    // Only asks that some fill was stored, as the registered class makes a new one each time and
    // there is no address to compare with.
    EXPECT_TRUE(text->fill);
    TypeInto(dlg, CAdvancedTextPage::kShadowX, u"1", CAdvancedTextPage::kShadowY);
    ASSERT_EQ(frame->ApplyAll(), S_OK);
    // 1 mm is 72 / 25.4, about 2.835 points, which is what the symbol has to hold.
    EXPECT_NEAR(text->shadowX, 72 / 25.4, 1e-9);
    ExpectLooksAsReviewed(dlg, "advanced_text_mm");
}

// Read-only with a background: only its "Properties..." can be pressed,
// and nothing is written.
TEST_F(AdvancedText, ReadOnlyLeavesTheBackgroundToLookAt) {
    _com_ptr_t<Formatted> text(new Formatted, false);
    // Put into the field directly, so no b is recorded and order can be expected to stay empty.
    text->background.Attach(new TextBackground);
    HWND dlg = OpenPage(kAdvancedTextPage, static_cast<IHostFormattedTextSymbol*>(text), 2, CAdvancedTextPage::kShadowX,
                        true);
    ASSERT_NE(dlg, nullptr);
    // One comparison covers both directions: the background's button must be enabled, and every
    // other child of the dialog must be disabled.
    for (HWND w = GetWindow(dlg, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        EXPECT_EQ(IsWindowEnabled(w) != FALSE, GetDlgCtrlID(w) == CAdvancedTextPage::kBackgroundProperties)
            << GetDlgCtrlID(w);
    SetDlgItemTextW(dlg, CAdvancedTextPage::kShadowX, u"5");
    frame->ApplyAll();
    EXPECT_EQ(text->order, "");
}


// The advanced text page over the host's own text symbol, with the symbol
// selector and the text background editor of this library.
class AdvancedTextChoices : public symbology_test::PageSite {
protected:
    // Sets up a text that already has a fill and a background, so that both "Properties..."
    // buttons have something to open. Here the symbol is the host's own, not the recording double,
    // so the tests judge results by reading it back.
    void SetUp() override {
        PageSite::SetUp();
        UseSymbolSelector();
        hostcarto::RegisterTextClasses();
        com::RegisterClass(CLSID_TextBackgroundEditor, u"", symbology::CreateTextBackgroundEditorObject);
        text = hostcarto::NewTextSymbol();
        _com_ptr_t<IHostFormattedTextSymbol> formatted = symbology_test::As<IHostFormattedTextSymbol>(text);
        hostcarto::Ref<hostcarto::ISymbol> fill = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleFill);
        hostcarto::Ref<hostcarto::ISymbol> outline = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine);
        // The outline starts 1 wide, which tells the untouched fill from the choice of 4 made in
        // the selector.
        outline->SetSize(1);
        fill->SetOutline(outline);
        formatted->put_FillSymbol(symbology_test::As<IHostFillSymbol>(hostcarto::NewSymbolObject(fill)));
        formatted->put_Background(hostcarto::NewTextBackground(CLSID_BalloonCallout));
    }
    void TearDown() override {
        PageSite::TearDown();
        com::UnregisterClass(CLSID_TextBackgroundEditor);
        hostcarto::UnregisterTextClasses();
    }
    // Asks the symbol each time instead of keeping a copy, so a call after an apply shows what the
    // page wrote. The smart pointer owns the reference the getter returns; Background below works
    // the same way.
    _com_ptr_t<IHostFillSymbol> Fill() {
        _com_ptr_t<IHostFillSymbol> f;
        symbology_test::As<IHostFormattedTextSymbol>(text)->get_FillSymbol(&f);
        return f;
    }
    _com_ptr_t<IHostTextBackground> Background() {
        _com_ptr_t<IHostTextBackground> b;
        symbology_test::As<IHostFormattedTextSymbol>(text)->get_Background(&b);
        return b;
    }
    _com_ptr_t<IHostTextSymbol> text;
};

// Whether the text background editor was open with its Type list enabled;
// -1 when no editor was found.
int gEditorTypeEnabled = -1;
// A timer procedure, so it can run while a modal editor pumps messages. It stops its timer first,
// since a Win32 timer repeats until killed, then searches the top-level windows for one with
// control 2772. If there is none the global stays -1, which matches neither expected value.
void CALLBACK LookAtTheEditor(HWND owner, UINT, UINT_PTR id, DWORD) {
    KillTimer(owner, id);
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (HWND type = GetDlgItem(w, 2772)) gEditorTypeEnabled = IsWindowEnabled(type) ? 1 : 0;
}

// The fill's "Properties..." runs the selector over the text's fill: OK
// writes the choice (an outline 4 points wide), Cancel leaves the fill.
TEST_F(AdvancedTextChoices, FillChosenOnOkOnly) {
    // Cancel has to come first: both rounds share one text, and after OK the outline is 4 wide,
    // which would break the width of 1 expected for Cancel.
    for (int end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end);
        // Holds a reference to the old fill for the whole round. Without it the fill could be
        // freed and a new one placed at the same address, making the comparison of pointers below
        // meaningless.
        const _com_ptr_t<IHostFillSymbol> before = Fill();
        // The temporary smart pointer from As lives until the end of the full expression, so the
        // raw pointer stays valid throughout the call.
        HWND dlg = OpenPage(kAdvancedTextPage, symbology_test::As<IHostFormattedTextSymbol>(text).GetInterfacePtr(), 2,
                            CAdvancedTextPage::kShadowX);
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CAdvancedTextPage::kFillProperties)));
        RunSelectorFrom(CAdvancedTextPage::kFillProperties, end, symbology_test::FourInSelector);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        _com_ptr_t<IHostLineSymbol> outline;
        Fill()->GetOutline(&outline);
        double width = 0;
        outline->GetWidth(&width);
        // Cancel must leave the same object in place, while OK must put a different one there; an
        // edit made inside the old fill would fail the OK round.
        EXPECT_EQ(Fill().GetInterfacePtr() == before.GetInterfacePtr(), end == IDCANCEL);
        EXPECT_EQ(width, end == IDOK ? 4 : 1);
        frame.reset();
    }
}

// The background's "Properties..." opens the text background editor over
// the text's background: OK makes the edited copy the text's background,
// Cancel keeps the very background. Read-only, the editor opens read-only
// (its Type list disabled) and the page writes nothing.
TEST_F(AdvancedTextChoices, BackgroundEditedOnOkOnly) {
    // The third case ends a read-only editor with OK and still expects no replacement, so the page
    // has to ignore that result.
    const struct {
        bool readOnly;
        int end;
        bool replaced;
    } cases[] = {{false, IDCANCEL, false}, {false, IDOK, true}, {true, IDOK, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.end) + (c.readOnly ? " read-only" : ""));
        // Kept alive across the edit for the same reason as the fill above: the comparison of
        // addresses needs the old object to exist.
        const _com_ptr_t<IHostTextBackground> before = Background();
        HWND dlg = OpenPage(kAdvancedTextPage, symbology_test::As<IHostFormattedTextSymbol>(text).GetInterfacePtr(), 2,
                            CAdvancedTextPage::kShadowX, c.readOnly);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(IsDlgButtonChecked(dlg, CAdvancedTextPage::kBackground), BST_CHECKED);
        gEditorTypeEnabled = -1;
        RunSelectorFrom(CAdvancedTextPage::kBackgroundProperties, c.end, LookAtTheEditor);
        // Tells three outcomes apart: 1 for an editor that can be changed, 0 for a read-only one,
        // and -1, which always fails, when the editor was not found.
        EXPECT_EQ(gEditorTypeEnabled, c.readOnly ? 0 : 1);
        frame->ApplyAll();
        const _com_ptr_t<IHostTextBackground> after = Background();
        // Stops the test if the background was removed, as the comparisons below need an object.
        ASSERT_TRUE(after);
        EXPECT_EQ(after.GetInterfacePtr() != before.GetInterfacePtr(), c.replaced);
        VARIANT_BOOL equal = VARIANT_FALSE;
        // Nothing is changed in the editor, so even the copy written on OK must equal the old
        // background. Together with the address check this shows that the page stores an edited
        // copy with no property lost.
        symbology_test::As<IHostClone>(after)->IsEqual(symbology_test::As<IHostClone>(before), &equal);
        EXPECT_EQ(equal, VARIANT_TRUE);
        frame.reset();
    }
}

}  // namespace
