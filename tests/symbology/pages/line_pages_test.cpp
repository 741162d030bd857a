// The line pages of the page classes, hosted in a page frame: values shown in
// the unit, typed, chosen, applied and read back from the line.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/updown.h"
#include "symbology/pages/FieldRules.h"
#include "symbology/pages/LinePages.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CCartographicLinePage;
using symbology::CHashLinePage;
using symbology::CMarkerLinePage;
using symbology::CSimpleLinePage;

// OpenPage is given a page by its class id, so the page classes below serve mostly for their
// control ids; CMarkerLinePage alone is also constructed directly.
const CLSID kSimpleLinePage = {0xAC40CC12, 0xE402, 0x11D0, {0x83, 0x90, 0x08, 0x00, 0x09, 0xB9, 0x96, 0xCC}};
const CLSID kCartographicLinePage = {0x4ACA10B0, 0xFF0E, 0x11D1, {0x97, 0x5E, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
const CLSID kHashLinePage = {0xB3ABF3C0, 0x78EC, 0x11D2, {0x98, 0x26, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
const CLSID kMarkerLinePage = {0x69262ED0, 0x78EE, 0x11D2, {0x98, 0x26, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};

// A line of every kind the pages edit, recording its writes in order (J join,
// P cap, W width, C colour, A angle, H hash symbol, M marker).
struct Line final : com::Object<IHostLineSymbol, IHostCartographicLineSymbol, IHostHashLineSymbol, IHostMarkerLineSymbol> {
    _com_ptr_t<IHostColor> color;
    _com_ptr_t<IHostLineSymbol> hash;
    _com_ptr_t<IHostMarkerSymbol> marker;
    // Widths are held in points. The default of 2 is what a page set to millimetres shows as 2 *
    // 25.4 / 72 = 0.7056.
    double width = 2, angle = 45;
    LONG cap = 1, join = 2;
    std::string order;
    HRESULT GetColor(IHostColor** c) override { return Hand(color, c); }
    HRESULT PutColor(IHostColor* c) override { return Keep(color, c, 'C'); }
    HRESULT GetWidth(double* v) override { return Get(width, v); }
    HRESULT PutWidth(double v) override { return Put(width, v, 'W'); }
    HRESULT get_Cap(LONG* v) override { return Get(cap, v); }
    HRESULT put_Cap(LONG v) override { return Put(cap, v, 'P'); }
    HRESULT get_Join(LONG* v) override { return Get(join, v); }
    HRESULT put_Join(LONG v) override { return Put(join, v, 'J'); }
    HRESULT get_HashSymbol(IHostLineSymbol** l) override { return Hand(hash, l); }
    HRESULT put_HashSymbol(IHostLineSymbol* l) override { return Keep(hash, l, 'H'); }
    HRESULT get_Angle(double* v) override { return Get(angle, v); }
    HRESULT put_Angle(double v) override { return Put(angle, v, 'A'); }
    HRESULT get_MarkerSymbol(IHostMarkerSymbol** m) override { return Hand(marker, m); }
    HRESULT put_MarkerSymbol(IHostMarkerSymbol* m) override { return Keep(marker, m, 'M'); }

private:
    // The getters leave no trace in the order string, so a page may read as often as it likes
    // without disturbing the checks on its writes.
    template <class T>
    static HRESULT Get(T f, T* v) {
        *v = f;
        return S_OK;
    }
    // Stores the value and appends its letter even when the value is unchanged, so an apply that
    // writes back what it loaded still shows up in the order.
    template <class T>
    HRESULT Put(T& f, T v, char c) {
        f = v;
        order += c;
        return S_OK;
    }
    // Follows the COM rule for out parameters: the assignment copies the bare pointer, so the
    // caller's reference has to be added by hand. An empty member is handed out as null with S_OK.
    template <class I>
    static HRESULT Hand(const _com_ptr_t<I>& f, I** out) {
        *out = f;
        if (*out) (*out)->AddRef();
        return S_OK;
    }
    // Assigning a raw pointer to the smart pointer adds a reference to the new object and releases
    // the old one, so the line goes on owning what it was given after the page lets go.
    template <class I>
    HRESULT Keep(_com_ptr_t<I>& f, I* v, char c) {
        f = v;
        order += c;
        return S_OK;
    }
};

class LinePages : public symbology_test::PageSite {
protected:
    // A host simple line of the width and style, blue.
    static _com_ptr_t<IHostSymbol> SimpleLine(double width, int style = 0) {
        auto line = symbology_test::NewHostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine);
        auto simple = symbology_test::As<IHostSimpleLineSymbol>(line);
        EXPECT_TRUE(line && simple);
        line->PutWidth(width);
        simple->PutStyle(style);
        line->PutColor(symbology_test::HostColor(RGB(0, 0, 255)));
        return symbology_test::As<IHostSymbol>(line);
    }
    // Gives -1 for an object without the simple line interface, a value that equals none of the
    // styles in the tests.
    static LONG StyleOf(const _com_ptr_t<IHostSymbol>& object) {
        LONG style = -1;
        if (auto simple = symbology_test::As<IHostSimpleLineSymbol>(object)) simple->GetStyle(&style);
        return style;
    }
    static double WidthOf(const _com_ptr_t<IHostSymbol>& object) {
        double width = -1;
        if (auto line = symbology_test::As<IHostLineSymbol>(object)) line->GetWidth(&width);
        return width;
    }
    static LONG RgbOf(const _com_ptr_t<IHostSymbol>& object) {
        _com_ptr_t<IHostColor> colour;
        if (auto line = symbology_test::As<IHostLineSymbol>(object)) line->GetColor(&colour);
        return symbology_test::RgbOf(colour);
    }
    // Null gives -1, which no RGB() value can equal because those stay within 0x00FFFFFF.
    static LONG Rgb(IHostColor* c) {
        LONG rgb = -1;
        if (c) c->GetRGB(&rgb);
        return rgb;
    }
};

// The style rule: a dashed, dotted or null line is 1 (or 0) wide and its width
// cannot be edited; back on solid the width it had returns. Each step is
// written into the host line at once.
TEST_F(LinePages, SimpleLineStyleRule) {
    // The rows cover a width cut from 2.5 to 1, a width of 0 that is not raised to 1, a width
    // already at 1, and a line loaded dashed whose 2.5 must survive until it is made solid.
    const struct Case {
        double width;
        int loadedStyle;
        int style;  // chosen
        const char16_t* shown;
        double written;
    } cases[] = {
        {2.5, 0, 1, u"1.0000", 1},
        {0, 0, 2, u"0.0000", 0},
        {1, 0, 5, u"1.0000", 1},
        {2.5, 3, 0, u"2.5000", 2.5},  // loaded dashed: the width shown as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const _com_ptr_t<IHostSymbol> s = SimpleLine(c.width, c.loadedStyle);
        HWND dlg = OpenPage(kSimpleLinePage, s, 2, CSimpleLinePage::kWidth);
        ASSERT_NE(dlg, nullptr);
        // The combo's index is compared with the style number directly, so the list has to keep
        // its entries in the order of the style values.
        EXPECT_EQ(SendDlgItemMessageW(dlg, CSimpleLinePage::kStyle, CB_GETCURSEL, 0, 0), c.loadedStyle);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, CSimpleLinePage::kWidth)) != FALSE, c.loadedStyle == 0);
        Choose(dlg, CSimpleLinePage::kStyle, c.style);
        EXPECT_EQ(Text(dlg, CSimpleLinePage::kWidth), c.shown);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, CSimpleLinePage::kWidth)) != FALSE, c.style == 0);
        // Read before ApplyAll, so these two values can come only from the choice itself having
        // been written into the host line.
        EXPECT_EQ(StyleOf(s), c.style);
        EXPECT_DOUBLE_EQ(WidthOf(s), c.written);
        // Returning to solid has to bring back the width from before the cut: 2.5 loaded, 1.0000
        // under style 1, 2.5000 again under style 0. It also leaves every row solid, which is why
        // the width after the apply is compared with the loaded one.
        if (c.style != 0) {
            Choose(dlg, CSimpleLinePage::kStyle, 0);
            EXPECT_EQ(Text(dlg, CSimpleLinePage::kWidth), symbology::FormatUnitText(c.width, 2, true));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CSimpleLinePage::kWidth)));
        }
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        EXPECT_DOUBLE_EQ(WidthOf(s), c.width);
        EXPECT_EQ(RgbOf(s), static_cast<LONG>(RGB(0, 0, 255)));
        // The frame belongs to the fixture and not to the row, so the page is closed here before
        // the next row opens its own.
        frame.reset();
    }
}

// The width warns above 100 points though its up-down runs to 32767, and is
// typed in the page's unit.
TEST_F(LinePages, SimpleLineWidthBounds) {
    // Unit 2 is points and unit 7 millimetres. The limit of 100 points is 35.28 mm, which the page
    // gives as the whole number 35; a typed 50 is therefore stored as 35 mm, about 99.21 points,
    // and not as 100. A typed 1 mm becomes 72 / 25.4, about 2.83 points.
    const struct Case {
        LONG units;
        const char16_t* typed;
        const char16_t* warning;
        double width;
    } cases[] = {
        {2, u"150", u"Please enter a number between 0 and 100", 100},
        {7, u"1", nullptr, 72 / 25.4},
        {7, u"50", u"Please enter a number between 0 and 35", 35 * 72 / 25.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const _com_ptr_t<IHostSymbol> s = SimpleLine(1);
        HWND dlg = OpenPage(kSimpleLinePage, s, c.units, CSimpleLinePage::kWidth);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CSimpleLinePage::kWidth), c.units == 7 ? u"0.3528" : u"1.0000");
        // Both ends start at -1 so that a control which does not answer the message fails the
        // checks. UDM_GETRANGE32 returns the range through the two int pointers and not as its
        // result.
        int lo = -1, hi = -1;
        SendDlgItemMessageW(dlg, CSimpleLinePage::kWidthSpin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo),
                            reinterpret_cast<LPARAM>(&hi));
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 32767);
        // The reply is set up ahead of the typing because the warning box opens while the calls
        // below are still running.
        if (c.warning) session->Respond(u"*", u"OK");
        const std::size_t before = Boxes().size();
        TypeInto(dlg, CSimpleLinePage::kWidth, c.typed, CSimpleLinePage::kStyle);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        const std::vector<std::u16string> boxes = Boxes();
        // Counted after both the typing and the apply, so a bad value may raise exactly one box in
        // all: once it has been brought into range, the apply must not complain again.
        ASSERT_EQ(boxes.size(), before + (c.warning ? 1 : 0));
        if (c.warning) {
            EXPECT_EQ(boxes.back(), c.warning);
        }
        EXPECT_NEAR(WidthOf(s), c.width, 1e-9);
        frame.reset();
    }
}

// The loaded cap and join radios (none for another value); a click writes
// the new one at once; everything written in the order join, cap, width,
// colour.
TEST_F(LinePages, CartographicLineRadiosAndOrder) {
    // A click may change its own group only: Square moves the cap to 2 and leaves the join at 2,
    // Round Join moves the join to 1 and leaves the cap at 0. In the last row 7 and -1 match no
    // radio, and clicking Butt repairs the cap while the join stays -1.
    const struct Case {
        LONG cap, join;
        int checkedCap, checkedJoin;  // 0: none
        int click;
        LONG capAfter, joinAfter;
    } cases[] = {
        {1, 2, CCartographicLinePage::kRoundCap, CCartographicLinePage::kBevel, CCartographicLinePage::kSquare, 2, 2},
        {0, 0, CCartographicLinePage::kButt, CCartographicLinePage::kMiter, CCartographicLinePage::kRoundJoin, 0, 1},
        {7, -1, 0, 0, CCartographicLinePage::kButt, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        // The false makes the smart pointer take over the new object without a further AddRef.
        _com_ptr_t<Line> line(new Line, false);
        line->cap = c.cap;
        line->join = c.join;
        // Filled through the member and not through PutColor, so no C enters the order before the
        // page is opened.
        ASSERT_EQ(KfColorButton::MakeColor(RGB(200, 0, 0), &line->color), S_OK);
        HWND dlg = OpenPage(kCartographicLinePage, static_cast<IHostLineSymbol*>(line), 7,
                            CCartographicLinePage::kWidth);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CCartographicLinePage::kWidth), u"0.7056");
        // Runs through both groups in one pass, which relies on the cap and join ids being
        // consecutive. An expected id of 0 matches none of them, so such a row demands that the
        // whole group is clear.
        for (int id = CCartographicLinePage::kButt; id <= CCartographicLinePage::kBevel; ++id)
            EXPECT_EQ(IsDlgButtonChecked(dlg, id) == BST_CHECKED, id == c.checkedCap || id == c.checkedJoin) << id;
        // Opening the page has to be free of side effects: showing the line's values must not
        // write any of them back.
        EXPECT_EQ(line->order, "");
        SendMessageW(GetDlgItem(dlg, c.click), BM_CLICK, 0, 0);
        session->RunUntilIdle();
        EXPECT_EQ(line->cap, c.capAfter);
        EXPECT_EQ(line->join, c.joinAfter);
        // Drops the letter left by the click, so that the string begins with the first write of
        // the apply.
        line->order.clear();
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        EXPECT_EQ(line->order.substr(0, 4), "JPWC");
        // The tolerance matters here. Reading the shown 0.7056 mm back would give about 2.0001
        // points, so a width nobody edited has to reach the line without passing through its
        // rounded text.
        EXPECT_NEAR(line->width, 2, 1e-9);
        EXPECT_EQ(Rgb(line->color), static_cast<LONG>(RGB(200, 0, 0)));
        frame.reset();
    }
}

// The hash line's angle typed (never converted) and written with the stroke
// it was loaded with; the marker line hands its marker back.
TEST_F(LinePages, HashAndMarkerLinesWriteBack) {
    // An emptied edit keeps the loaded 45, and 720 ends at the upper limit of 360 after a warning.
    // The page is opened in millimetres, so an angle wrongly treated as a length would show at
    // once.
    const struct Case {
        const char16_t* typed;
        double angle;
    } cases[] = {{u"-30", -30}, {u"", 45}, {u"720", 360}};
    for (const Case& c : cases) {
        _com_ptr_t<Line> line(new Line, false);
        _com_ptr_t<IHostSymbol> stroke = SimpleLine(0.5);
        // Taking the address of the smart pointer gives QueryInterface its storage, and the
        // reference returned there becomes the line's own. Going round put_HashSymbol keeps the
        // order empty.
        stroke->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&line->hash));
        HWND dlg = OpenPage(kHashLinePage, static_cast<IHostLineSymbol*>(line), 7, CHashLinePage::kAngle);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CHashLinePage::kAngle), u"45");
        // Only the 720 row brings up a box that needs an answer.
        if (c.angle == 360) session->Respond(u"*", u"OK");
        TypeInto(dlg, CHashLinePage::kAngle, c.typed, CHashLinePage::kHashSymbol);
        IHostLineSymbol* was = line->hash;
        line->order.clear();
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        EXPECT_DOUBLE_EQ(line->angle, c.angle);
        EXPECT_EQ(line->order.substr(0, 2), "AH");
        // Compares identity and not contents: with no new stroke chosen, the page has to return
        // the very object it was given and not a copy.
        EXPECT_EQ(line->hash.GetInterfacePtr(), was);
        frame.reset();
    }
    // The marker line's one member, written by the apply step into its
    // working line; an object without the interface is refused.
    _com_ptr_t<Line> line(new Line, false);
    _com_ptr_t<IHostSymbol> marker = symbology_test::NewHostSymbol<IHostSymbol>(hostcarto::SymbolKind::SimpleMarker);
    marker->QueryInterface(IID_IHostMarkerSymbol, reinterpret_cast<void**>(&line->marker));
    IHostMarkerSymbol* was = line->marker;
    // Used without a window or a frame, so this part checks the load and apply steps on their own.
    CMarkerLinePage page;
    page.LoadFromObject(static_cast<IHostLineSymbol*>(line));
    EXPECT_TRUE(page.ApplyToObject(static_cast<IHostLineSymbol*>(line)));
    // A single M on a line created just above shows that loading wrote nothing and that the apply
    // wrote the marker once.
    EXPECT_EQ(line->order, "M");
    EXPECT_EQ(line->marker.GetInterfacePtr(), was);
    // The simple marker stands for an object of the wrong kind. Both refusals are reported by the
    // return value, and the order checked afterwards shows that the line from the earlier apply
    // was not touched.
    EXPECT_FALSE(page.ApplyToObject(marker));
    EXPECT_FALSE(page.ApplyToObject(nullptr));
    EXPECT_EQ(line->order, "M");
}

// "Hash Symbol..." runs the selector over the stroke: OK holds the chosen
// copy and the apply writes it, Cancel keeps the stroke.
TEST_F(LinePages, HashSymbolChosenOnOkOnly) {
    UseSymbolSelector();
    for (int end : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(end);
        _com_ptr_t<Line> line(new Line, false);
        _com_ptr_t<IHostSymbol> stroke = SimpleLine(0.5);
        stroke->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&line->hash));
        // The pointer holds no reference, but stroke keeps its object alive through the whole row.
        // A chosen copy therefore cannot land on the same address and pass for the old stroke.
        IHostLineSymbol* const was = line->hash;
        HWND dlg = OpenPage(kHashLinePage, static_cast<IHostLineSymbol*>(line), 7, CHashLinePage::kAngle);
        ASSERT_NE(dlg, nullptr);
        RunSelectorFrom(CHashLinePage::kHashSymbol, end);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        ASSERT_TRUE(line->hash);
        // OK must leave a different object in the line and Cancel the same one. The width of 0.5
        // checked next holds in both cases, because the copy has to carry the stroke's values.
        EXPECT_EQ(line->hash.GetInterfacePtr() == was, end != IDOK);
        double width = 0;
        line->hash->GetWidth(&width);
        EXPECT_DOUBLE_EQ(width, 0.5);
        frame.reset();
    }
}

// The pages as a cartographer sees them.
TEST_F(LinePages, LinePagesRender) {
    for (LONG units : {2L, 7L}) {
        HWND dlg = OpenPage(kSimpleLinePage, SimpleLine(2.5), units, CSimpleLinePage::kWidth);
        ASSERT_NE(dlg, nullptr);
        ExpectLooksAsReviewed(dlg, units == 2 ? "simple_line_pt" : "simple_line_mm");
        frame.reset();
        _com_ptr_t<Line> line(new Line, false);
        ASSERT_EQ(KfColorButton::MakeColor(RGB(200, 0, 0), &line->color), S_OK);
        dlg = OpenPage(kCartographicLinePage, static_cast<IHostLineSymbol*>(line), units, CCartographicLinePage::kWidth);
        ASSERT_NE(dlg, nullptr);
        ExpectLooksAsReviewed(dlg, units == 2 ? "cartographic_line_pt" : "cartographic_line_mm");
        frame.reset();
    }
    // This line has no colour, hash stroke or marker, so the two pages are drawn for empty
    // members. One object serves both because it implements both interfaces.
    _com_ptr_t<Line> line(new Line, false);
    HWND dlg = OpenPage(kHashLinePage, static_cast<IHostLineSymbol*>(line), 2, CHashLinePage::kAngle);
    ASSERT_NE(dlg, nullptr);
    ExpectLooksAsReviewed(dlg, "hash_line");
    // The first page has to be closed before the second opens in the same fixture; the last one is
    // left to the fixture's own end.
    frame.reset();
    dlg = OpenPage(kMarkerLinePage, static_cast<IHostLineSymbol*>(line), 2, CMarkerLinePage::kSymbol);
    ASSERT_NE(dlg, nullptr);
    ExpectLooksAsReviewed(dlg, "marker_line");
}

}  // namespace
