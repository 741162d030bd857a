// The marker pages of the page classes, hosted in a page frame: values shown
// in the unit, typed, warned, applied and read back from the marker.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "symbology/pages/MarkerPages.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CArrowMarkerPage;
using symbology::CSimpleMarkerPage;

// These ids tell OpenPage which page to host; the page classes named above are used here for their
// control ids.
const CLSID kArrowMarkerPage = {0xC0D90BC0, 0x1A8F, 0x11D2, {0x97, 0x8A, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
const CLSID kSimpleMarkerPage = {0xF9A04AE2, 0xE8E1, 0x11D0, {0x83, 0x94, 0x08, 0x00, 0x09, 0xB9, 0x96, 0xCC}};

// An arrow marker that records its writes in order (C colour, A angle, X and
// Y offsets, L length, W width).
struct Arrow final : com::Object<IHostArrowMarkerSymbol, IHostMarkerSymbol> {
    // The colour is held by a counted pointer and may be null, in which case GetColor hands out
    // null and still succeeds.
    _com_ptr_t<IHostColor> color;
    // The members start at different values, so a page that mixed up two of them, such as length
    // with width or one offset with the other, would be caught by the checks after the apply.
    double size = 0, angle = 30, x = 1, y = 2, length = 10, width = 6;
    std::string order;
    HRESULT GetColor(IHostColor** c) override {
        *c = color;
        // The assignment above copies the bare pointer, so the reference the caller will release
        // is added here.
        if (*c) (*c)->AddRef();
        return S_OK;
    }
    HRESULT PutColor(IHostColor* c) override {
        color = c;
        order += 'C';
        return S_OK;
    }
    HRESULT GetSize(double* v) override { return Get(size, v); }
    // Recorded although the page should not write it: an S among the first six letters would break
    // the expected order.
    HRESULT PutSize(double v) override { return Put(size, v, 'S'); }
    HRESULT get_Angle(double* v) override { return Get(angle, v); }
    HRESULT put_Angle(double v) override { return Put(angle, v, 'A'); }
    HRESULT get_XOffset(double* v) override { return Get(x, v); }
    HRESULT put_XOffset(double v) override { return Put(x, v, 'X'); }
    HRESULT get_YOffset(double* v) override { return Get(y, v); }
    HRESULT put_YOffset(double v) override { return Put(y, v, 'Y'); }
    HRESULT get_Length(double* v) override { return Get(length, v); }
    HRESULT put_Length(double v) override { return Put(length, v, 'L'); }
    HRESULT get_Width(double* v) override { return Get(width, v); }
    HRESULT put_Width(double v) override { return Put(width, v, 'W'); }

private:
    static HRESULT Get(double f, double* v) {
        *v = f;
        return S_OK;
    }
    // The letter is added for every call, including one that writes the value already held, which
    // is what lets the test see members nobody edited.
    HRESULT Put(double& f, double v, char c) {
        f = v;
        order += c;
        return S_OK;
    }
};

class MarkerPages : public symbology_test::PageSite {
protected:
    // A host simple marker: square, 8 points, red, outlined 1.5 points blue.
    static _com_ptr_t<IHostSymbol> SimpleMarker(bool outlined) {
        auto marker = symbology_test::NewHostSymbol<IHostMarkerSymbol>(hostcarto::SymbolKind::SimpleMarker);
        auto simple = symbology_test::As<IHostSimpleMarkerSymbol>(marker);
        EXPECT_TRUE(marker && simple);
        // The setters go through two interfaces of one object: style and outline belong to the
        // simple marker, while size, colour and offset belong to the general marker.
        simple->PutStyle(1);
        marker->PutSize(8);
        marker->PutColor(symbology_test::HostColor(RGB(255, 0, 0)));
        simple->put_Outline(outlined ? VARIANT_TRUE : VARIANT_FALSE);
        simple->put_OutlineSize(1.5);
        simple->PutOutlineColor(symbology_test::HostColor(RGB(0, 0, 255)));
        // No row edits this offset, so finding -2 again after the apply shows that the page
        // carries a negative value through unchanged.
        marker->put_XOffset(-2);
        return symbology_test::As<IHostSymbol>(marker);
    }
    // The members the simple marker page writes, read from the host symbol.
    struct Marker {
        // The starting values of -1 are neither a style the tests use nor a colour RGB() can make,
        // so a member that was not read cannot pass for a real one.
        bool outlined = false;
        LONG style = -1;
        double size = 0, outlineSize = 0, xOffset = 0;
        LONG outlineRgb = -1, rgb = -1;
    };
    // Reads through the host's interfaces and not through the page, so it sees what was really
    // stored. An object lacking either interface gives the untouched defaults.
    static Marker Read(const _com_ptr_t<IHostSymbol>& object) {
        auto marker = symbology_test::As<IHostMarkerSymbol>(object);
        auto simple = symbology_test::As<IHostSimpleMarkerSymbol>(object);
        Marker m;
        if (!marker || !simple) return m;
        VARIANT_BOOL outlined = VARIANT_FALSE;
        simple->get_Outline(&outlined);
        // Compared with VARIANT_FALSE because a VARIANT_BOOL's true is -1, not 1.
        m.outlined = outlined != VARIANT_FALSE;
        simple->GetStyle(&m.style);
        marker->GetSize(&m.size);
        simple->get_OutlineSize(&m.outlineSize);
        marker->get_XOffset(&m.xOffset);
        _com_ptr_t<IHostColor> colour;
        simple->GetOutlineColor(&colour);
        m.outlineRgb = symbology_test::RgbOf(colour);
        // Emptied between the two reads, so that a GetColor which delivers nothing cannot report
        // the outline's colour as the fill.
        colour = nullptr;
        marker->GetColor(&colour);
        m.rgb = symbology_test::RgbOf(colour);
        return m;
    }
};

// Length and width refuse a typed -5 with the range warning (0..32767) though
// the edit takes the minus sign; offsets and angle as typed; every member
// written in the order colour, angle, offsets, length, width.
TEST_F(MarkerPages, ArrowMarkerTypedAndWrittenInOrder) {
    // A refused value ends at the nearest limit: -5 becomes 0 and -400 becomes -360. The limit is
    // quoted in the page's unit, 32767 points being 32767 * 25.4 / 72, about 11559 mm. A typed
    // 25.4 mm comes back as 72 points. The other columns repeat the starting values, so each row
    // also checks that its neighbours stay put.
    const struct Case {
        LONG units;
        int id;
        const char16_t* typed;
        const char16_t* warning;
        double length, width, x, angle;
    } cases[] = {
        {2, CArrowMarkerPage::kLength, u"-5", u"Please enter a number between 0 and 32767", 0, 6, 1, 30},
        {7, CArrowMarkerPage::kWidth, u"-5", u"Please enter a number between 0 and 11559", 10, 0, 1, 30},
        {7, CArrowMarkerPage::kLength, u"25.4", nullptr, 72, 6, 1, 30},
        {2, CArrowMarkerPage::kXOffset, u"-7.25", nullptr, 10, 6, -7.25, 30},
        {2, CArrowMarkerPage::kAngle, u"-400", u"Please enter a number between -360 and 360", 10, 6, 1, -360},
    };
    for (const Case& c : cases) {
        // The text is narrowed one character at a time for the trace, which is enough because the
        // typed strings hold only digits, signs and points.
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        _com_ptr_t<Arrow> arrow(new Arrow, false);
        ASSERT_EQ(KfColorButton::MakeColor(RGB(0, 128, 0), &arrow->color), S_OK);
        // Arrow has two interface bases, and the cast says which of them is passed to the page.
        HWND dlg = OpenPage(kArrowMarkerPage, static_cast<IHostMarkerSymbol*>(arrow), c.units, CArrowMarkerPage::kLength);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CArrowMarkerPage::kLength), c.units == 7 ? u"3.5278" : u"10.0000");
        EXPECT_EQ(Text(dlg, CArrowMarkerPage::kAngle), u"30");
        // Set up before the typing, since the box opens during the calls that follow and needs its
        // answer ready.
        if (c.warning) session->Respond(u"*", u"OK");
        const std::size_t before = Boxes().size();
        // The last argument has to name a control other than the one typed into, so the angle row
        // uses the length and the others use the angle.
        TypeInto(dlg, c.id, c.typed, CArrowMarkerPage::kAngle == c.id ? CArrowMarkerPage::kLength : CArrowMarkerPage::kAngle);
        // Cleared after the typing, so that the string holds the writes of the apply alone.
        arrow->order.clear();
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        const std::vector<std::u16string> boxes = Boxes();
        if (c.warning) {
            // Must stop the row on failure, because the next line indexes the first new box.
            // Further boxes are tolerated; only the first one's text is compared.
            ASSERT_GT(boxes.size(), before);
            EXPECT_EQ(boxes[before], c.warning);
        } else {
            EXPECT_EQ(boxes.size(), before);
        }
        EXPECT_NEAR(arrow->length, c.length, 1e-9);
        EXPECT_NEAR(arrow->width, c.width, 1e-9);
        EXPECT_NEAR(arrow->x, c.x, 1e-9);
        EXPECT_DOUBLE_EQ(arrow->y, 2);
        EXPECT_DOUBLE_EQ(arrow->angle, c.angle);
        EXPECT_EQ(arrow->order.substr(0, 6), "CAXYLW");
        EXPECT_DOUBLE_EQ(arrow->size, 0);  // the arrow's size is not the page's
        frame.reset();
    }
}

// The host's simple marker through the page: the loaded style selected, the
// outline controls enabled with the flag; a new style, size and the flag
// unticked read back from the symbol, the outline's size and colour kept.
TEST_F(MarkerPages, SimpleMarkerReadBackFromTheHostSymbol) {
    // The first two rows toggle the flag both ways, the second with a new style as well. In the
    // third, 12.7 mm is stored as 36 points; in the last, 40000 points is cut to 32767.
    const struct Case {
        bool outlined;
        int click;  // 0: none, else "Use Outline"
        int style;  // chosen; -1 none
        const char16_t* size;
        bool outlinedAfter;
        double sizeAfter;
        LONG styleAfter;
    } cases[] = {
        {true, CSimpleMarkerPage::kUseOutline, -1, nullptr, false, 8, 1},
        {false, CSimpleMarkerPage::kUseOutline, 4, nullptr, true, 8, 4},
        {true, 0, 2, u"12.7", true, 36, 2},
        {false, 0, -1, u"40000", false, 32767, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        _com_ptr_t<IHostSymbol> object = SimpleMarker(c.outlined);
        // The size typed also picks the unit: the one beginning with 1 is in millimetres, and
        // everything else, a null size included, is in points. The null test must come first
        // because the second half reads the string.
        HWND dlg = OpenPage(kSimpleMarkerPage, object, c.size && c.size[0] == u'1' ? 7 : 2, CSimpleMarkerPage::kSize);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(SendDlgItemMessageW(dlg, CSimpleMarkerPage::kStyle, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(IsDlgButtonChecked(dlg, CSimpleMarkerPage::kUseOutline) == BST_CHECKED, c.outlined);
        for (int id : {int{CSimpleMarkerPage::kOutlineSize}, int{CSimpleMarkerPage::kOutlineColor}})
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE, c.outlined) << id;
        if (c.click) {
            // Clicked through the session and then left to settle, so the handler has run by the
            // time the controls and the host symbol are examined, still ahead of any apply.
            ASSERT_TRUE(session->Click(GetDlgItem(dlg, c.click)));
            session->RunUntilIdle();
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, CSimpleMarkerPage::kOutlineSize)) != FALSE, c.outlinedAfter);
            EXPECT_EQ(Read(object).outlined, c.outlinedAfter);  // written at once
        }
        // A style of -1 leaves the combo alone, and the row then expects the loaded style 1 to be
        // written back.
        if (c.style >= 0) Choose(dlg, CSimpleMarkerPage::kStyle, c.style);
        if (c.size) {
            // Only the 40000 row is out of range and needs a box answered.
            if (c.size[0] == u'4') session->Respond(u"*", u"OK");
            TypeInto(dlg, CSimpleMarkerPage::kSize, c.size, CSimpleMarkerPage::kXOffset);
        }
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        const Marker m = Read(object);
        EXPECT_EQ(m.outlined, c.outlinedAfter);
        EXPECT_EQ(m.style, c.styleAfter);
        EXPECT_NEAR(m.size, c.sizeAfter, 1e-9);
        // Checked in every row, including those that end without an outline: switching the outline
        // off must not discard its size or colour.
        EXPECT_DOUBLE_EQ(m.outlineSize, 1.5);
        EXPECT_EQ(m.outlineRgb, static_cast<LONG>(RGB(0, 0, 255)));
        EXPECT_EQ(m.rgb, static_cast<LONG>(RGB(255, 0, 0)));
        EXPECT_DOUBLE_EQ(m.xOffset, -2);
        frame.reset();
    }
}

// The pages as a cartographer sees them, in points and in millimetres.
TEST_F(MarkerPages, MarkerPagesRender) {
    // Each unit has its own reference names, because the shown numbers differ: the arrow's length
    // reads 10.0000 in points and 3.5278 in millimetres.
    for (LONG units : {2L, 7L}) {
        _com_ptr_t<Arrow> arrow(new Arrow, false);
        ASSERT_EQ(KfColorButton::MakeColor(RGB(0, 128, 0), &arrow->color), S_OK);
        HWND dlg = OpenPage(kArrowMarkerPage, static_cast<IHostMarkerSymbol*>(arrow), units, CArrowMarkerPage::kLength);
        ASSERT_NE(dlg, nullptr);
        ExpectLooksAsReviewed(dlg, units == 2 ? "arrow_marker_pt" : "arrow_marker_mm");
        frame.reset();
        _com_ptr_t<IHostSymbol> marker = SimpleMarker(true);
        dlg = OpenPage(kSimpleMarkerPage, marker, units, CSimpleMarkerPage::kSize);
        ASSERT_NE(dlg, nullptr);
        ExpectLooksAsReviewed(dlg, units == 2 ? "simple_marker_pt" : "simple_marker_mm");
        frame.reset();
    }
}

}  // namespace

namespace {

const CLSID kCharacterMarkerPage = {0x428F5380, 0x2D34, 0x11D2, {0x97, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

using symbology::CCharacterMarkerPage;

// A character marker with its scale, recording the writes in order (C
// colour, I index, A angle, S size, X and Y offsets, x and y scales, F font).
struct Glyph final : com::Object<IHostCharacterMarkerSymbol, IHostMarkerSymbol, IHostMarkerScale> {
    _com_ptr_t<IHostColor> color;
    _com_ptr_t<IFontDisp> font;
    LONG index = 66;
    // The two scales differ, so swapping them would show. They are factors, where 0.5 appears on
    // the page as 50 percent.
    double size = 10, angle = 0, x = 0, y = 0, xScale = 1, yScale = 0.5;
    std::string order;
    HRESULT GetColor(IHostColor** c) override {
        *c = color;
        if (*c) (*c)->AddRef();
        return S_OK;
    }
    HRESULT PutColor(IHostColor* c) override {
        color = c;
        order += 'C';
        return S_OK;
    }
    HRESULT get_Font(IFontDisp** f) override {
        *f = font;
        // As with the colour, the caller receives a reference of its own, and a glyph without a
        // font hands out null.
        if (*f) (*f)->AddRef();
        return S_OK;
    }
    HRESULT put_Font(IFontDisp* f) override {
        font = f;
        order += 'F';
        return S_OK;
    }
    HRESULT get_CharacterIndex(LONG* v) override {
        *v = index;
        return S_OK;
    }
    HRESULT put_CharacterIndex(LONG v) override {
        index = v;
        order += 'I';
        return S_OK;
    }
    HRESULT GetSize(double* v) override { return Get(size, v); }
    HRESULT PutSize(double v) override { return Put(size, v, 'S'); }
    HRESULT get_Angle(double* v) override { return Get(angle, v); }
    HRESULT put_Angle(double v) override { return Put(angle, v, 'A'); }
    HRESULT get_XOffset(double* v) override { return Get(x, v); }
    HRESULT put_XOffset(double v) override { return Put(x, v, 'X'); }
    HRESULT get_YOffset(double* v) override { return Get(y, v); }
    HRESULT put_YOffset(double v) override { return Put(y, v, 'Y'); }
    HRESULT get_XScale(double* v) override { return Get(xScale, v); }
    // The scales use small letters to stay apart from the capital X and Y of the offsets in the
    // same string.
    HRESULT put_XScale(double v) override { return Put(xScale, v, 'x'); }
    HRESULT get_YScale(double* v) override { return Get(yScale, v); }
    HRESULT put_YScale(double v) override { return Put(yScale, v, 'y'); }

private:
    static HRESULT Get(double f, double* v) {
        *v = f;
        return S_OK;
    }
    HRESULT Put(double& f, double v, char c) {
        f = v;
        order += c;
        return S_OK;
    }
};

// Builds an OLE font for the glyph to start with. The size is a CY, a whole number of
// ten-thousandths, so 12 points goes in as 120000.
_com_ptr_t<IFontDisp> Font(const char16_t* face, double points, SHORT weight) {
    // A writable copy, because the name member of FONTDESC is not a pointer to const; it lives
    // until the font has been created.
    std::u16string name(face);
    FONTDESC desc{sizeof(FONTDESC), name.data(), {}, weight, 0, FALSE, FALSE, FALSE};
    desc.cySize.int64 = static_cast<LONGLONG>(points * 10000);
    _com_ptr_t<IFontDisp> font;
    EXPECT_EQ(OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&font)), S_OK);
    return font;
}

struct FontSeen {
    std::u16string face;
    double points = 0;
    SHORT weight = 0;
};

// Goes from the dispatch interface to IFont, where the typed getters are. A null font or one
// without IFont gives an empty face, 0 points and weight 0, which match none of the expected
// values.
FontSeen Seen(IFontDisp* disp) {
    FontSeen seen;
    _com_ptr_t<IFont> font;
    if (!disp || FAILED(disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(&font)))) return seen;
    BSTR name = nullptr;
    font->get_Name(&name);
    if (name) seen.face = name;
    // The string returned by get_Name belongs to the caller. SysFreeString accepts null, so no
    // check is needed on this path.
    SysFreeString(name);
    CY size{};
    font->get_Size(&size);
    // Undoes the CY scaling, so 120000 reads as 12 points.
    seen.points = static_cast<double>(size.int64) / 10000;
    font->get_Weight(&seen.weight);
    return seen;
}

class CharacterMarker : public symbology_test::PageSite {
protected:
    // The alias declared further down can be used here because member bodies are compiled with the
    // whole class in view. The glyph comes as a bare pointer, so the test's own smart pointer has
    // to outlive the page.
    HWND Open(Glyph* glyph, LONG units) {
        return OpenPage(kCharacterMarkerPage, static_cast<IHostMarkerSymbol*>(glyph), units, CCharacterMarker::kAngle);
    }
    using CCharacterMarker = CCharacterMarkerPage;
    // FromHandlePermanent returns only a CWnd already attached to the handle and makes no
    // temporary one. The result is null when there is none or when it is of another class, so
    // callers check it before use.
    static KfFontSizesListCombo* Sizes(HWND dlg) {
        return dynamic_cast<KfFontSizesListCombo*>(CWnd::FromHandlePermanent(GetDlgItem(dlg, CCharacterMarkerPage::kSize)));
    }
};

// The size list's lower limit, decimals and default sizes follow the unit;
// the size is shown in the unit, and one above the list's maximum is stored
// back at the maximum.
TEST_F(CharacterMarker, SizeListFollowsTheUnit) {
    // In every unit the lower limit agrees with 0.01 point converted and rounded: 0.01 / 72 gives
    // 0.00014 in unit 1 and 0.01 * 25.4 / 72 gives 0.004 in unit 7. The last row loads 2000
    // points, which is shown and stored as 999 without anyone typing a size.
    const struct Case {
        LONG units;
        double size;  // points
        double lo;
        const char16_t* shown;
        int defaults;   // entries of the list besides the size shown
        double stored;  // points after apply
    } cases[] = {
        {1, 36, 0.00014, u"0.5", 10, 36},
        {2, 10, 0.01, u"10", 20, 10},
        {7, 10, 0.004, u"3.528", 10, 10},
        {8, 10, 0.0004, u"0.3528", 10, 10},
        {2, 2000, 0.01, u"999", 20, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        _com_ptr_t<Glyph> glyph(new Glyph, false);
        glyph->size = c.size;
        glyph->font = Font(u"Serif", 12, 400);
        HWND dlg = Open(glyph, c.units);
        ASSERT_NE(dlg, nullptr);
        KfFontSizesListCombo* sizes = Sizes(dlg);
        ASSERT_NE(sizes, nullptr);
        double lo = 0, hi = 0;
        sizes->GetMinMaxSizes(lo, hi);
        EXPECT_DOUBLE_EQ(lo, c.lo);
        EXPECT_EQ(Text(dlg, CCharacterMarkerPage::kSize), c.shown);
        const LRESULT n = SendMessageW(sizes->m_hWnd, CB_GETCOUNT, 0, 0);
        // Two counts are allowed because the size shown may already be one of the defaults or may
        // have been added to them.
        EXPECT_TRUE(n == c.defaults || n == c.defaults + 1) << n;
        EXPECT_EQ(sizes->GetFontFaceName(), u"Serif");
        SetDlgItemTextW(dlg, CCharacterMarkerPage::kAngle, u"15");  // a change to apply
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        // Ten points is shown as 3.528 mm, which read back would be about 10.0006. The tight
        // tolerance therefore demands that an unedited size is stored as loaded and not taken from
        // its text.
        EXPECT_NEAR(glyph->size, c.stored, 1e-9);
        frame.reset();
    }
}

// Everything written in order: colour, index (unless negative), angle, size,
// offsets, scales (percent shown, factors written), then a font of the
// picker's face and the loaded size and weight.
TEST_F(CharacterMarker, WrittenInOrderWithTheFont) {
    for (LONG index : {66L, -1L}) {
        SCOPED_TRACE(index);
        _com_ptr_t<Glyph> glyph(new Glyph, false);
        glyph->index = index;
        // Bold, so that a font rebuilt with an ordinary weight of 400 would be noticed.
        glyph->font = Font(u"Serif", 12, 700);
        ASSERT_EQ(KfColorButton::MakeColor(RGB(0, 0, 128), &glyph->color), S_OK);
        HWND dlg = Open(glyph, 2);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CCharacterMarkerPage::kXScale), u"100");
        EXPECT_EQ(Text(dlg, CCharacterMarkerPage::kYScale), u"50");
        TypeInto(dlg, CCharacterMarkerPage::kXOffset, u"-3", CCharacterMarkerPage::kAngle);
        // The typing may already have written something, so the record is started afresh for the
        // apply.
        glyph->order.clear();
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        EXPECT_EQ(glyph->order.substr(0, index < 0 ? 8 : 9), index < 0 ? "CASXYxyF" : "CIASXYxyF");
        EXPECT_EQ(glyph->index, index);
        EXPECT_DOUBLE_EQ(glyph->x, -3);
        EXPECT_DOUBLE_EQ(glyph->xScale, 1);
        EXPECT_DOUBLE_EQ(glyph->yScale, 0.5);
        // The font is compared by its face, size and weight and not by pointer, since the page may
        // write back a new font object.
        const FontSeen seen = Seen(glyph->font);
        EXPECT_EQ(seen.face, u"Serif");
        EXPECT_DOUBLE_EQ(seen.points, 12);
        EXPECT_EQ(seen.weight, 700);
        frame.reset();
    }
}

// The picker's new character is written at once.
TEST_F(CharacterMarker, PickerCharacterWrittenAtOnce) {
    _com_ptr_t<Glyph> glyph(new Glyph, false);
    glyph->font = Font(u"Serif", 12, 400);
    HWND dlg = Open(glyph, 2);
    ASSERT_NE(dlg, nullptr);
    // The picker is reached as the object attached to its window, because the test has to set its
    // character without going through the mouse.
    auto* picker = dynamic_cast<KfSymbolPickerDlg*>(CWnd::FromHandlePermanent(GetDlgItem(dlg, CCharacterMarkerPage::kPicker)));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetSelectedChar(), 66);
    picker->SetSelectedChar(90);
    EXPECT_EQ(glyph->index, 66);  // no notification yet
    // Setting the character in code does not tell the page, so the test sends the picker's message
    // itself; the handler then takes the picker's current character, 90, into the glyph.
    SendMessageW(dlg, kPickerNewChar, 0, 0);
    EXPECT_EQ(glyph->index, 90);
    // Although the index is already stored, the page must also report itself changed, which is
    // what enables the frame's Apply button.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame->Window(), IDC_PAGE_APPLY)));
    ExpectLooksAsReviewed(dlg, "character_marker_pt");
}

}  // namespace
