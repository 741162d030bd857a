// The simple fill page of the page class, hosted in a page frame over a
// host fill symbol: values shown in the unit, typed, warned, applied and
// read back from the symbol.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/button.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"
#include "symbology/pages/FillPages.h"
#include "symbology/selector/OptionsPane.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using hostcarto::SymbolKind;
using symbology::CSimpleFillPage;

// Exercises four fill pages by hosting each in a page frame over a symbol, changing one control,
// and reading the result back from the symbol. Typed values reach the object through the frame's
// ApplyAll, while a clicked radio or a chosen line goes into it directly. The simple fill page
// works on a real host symbol; the others work on small fakes that log their writes, so that the
// order of writes can be checked too. Open puts a page into the shared frame, and each looped case
// resets that frame before the next page opens. The later fixture adds the symbol selector for the
// pages' line buttons.
const CLSID kFillPropertiesPage = {0x94B95E30, 0x79AA, 0x11D2, {0x98, 0x28, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
const CLSID kLineFillPage = {0x23526A50, 0x7814, 0x11D2, {0x98, 0x24, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
const CLSID kMarkerFillPage = {0x94B95E31, 0x79AA, 0x11D2, {0x98, 0x28, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
const CLSID kSimpleFillPage = {0x87747081, 0xE8B9, 0x11D0, {0x83, 0x93, 0x08, 0x00, 0x09, 0xB9, 0x96, 0xCC}};

// Starts from -1 so that a fill without an outline can be told from an outline of width 0.
double OutlineWidth(IHostFillSymbol* fill) {
    _com_ptr_t<IHostLineSymbol> outline;
    fill->GetOutline(&outline);
    double w = -1;
    if (outline) outline->GetWidth(&w);
    return w;
}

// Fill properties that record the order of the writes.
struct Props final : com::Object<IHostFillProperties> {
    // Four different start values, so a page that swaps two properties or writes one into
    // another's slot fails the comparison.
    double v[4] = {1, 2, 3, 4};
    std::string order;
    HRESULT Get(int i, double* out) {
        *out = v[i];
        return S_OK;
    }
    HRESULT Put(int i, double value) {
        v[i] = value;
        // Appends the property's index as a digit: a write of YOffset, index 1, adds "1", so a
        // full pass in index order reads "0123".
        order += static_cast<char>('0' + i);
        return S_OK;
    }
    HRESULT get_XOffset(double* x) override { return Get(0, x); }
    HRESULT put_XOffset(double x) override { return Put(0, x); }
    HRESULT get_YOffset(double* x) override { return Get(1, x); }
    HRESULT put_YOffset(double x) override { return Put(1, x); }
    HRESULT get_XSeparation(double* x) override { return Get(2, x); }
    HRESULT put_XSeparation(double x) override { return Put(2, x); }
    HRESULT get_YSeparation(double* x) override { return Get(3, x); }
    HRESULT put_YSeparation(double x) override { return Put(3, x); }
};

// A line fill that records the order of the writes (C colour, S
// separation, O offset, A angle).
struct LineFill final : com::Object<IHostLineFillSymbol> {
    _com_ptr_t<IHostColor> color;
    double angle = 45, separation = 10, offset = 0;
    // One letter per write, added even when the value is unchanged, because the tests check the
    // order of the calls and not just the final values.
    std::string order;
    HRESULT GetColor(IHostColor** c) override {
        *c = color;
        // Copying the smart pointer into a raw out pointer adds no reference, so the caller's
        // reference is added by hand; a null colour is handed out as null with S_OK.
        if (*c) (*c)->AddRef();
        return S_OK;
    }
    HRESULT PutColor(IHostColor* c) override {
        // The smart pointer takes its own reference to the new colour and drops the one it held,
        // so the caller may release its own afterwards.
        color = c;
        order += 'C';
        return S_OK;
    }
    _com_ptr_t<IHostLineSymbol> line;
    HRESULT GetOutline(IHostLineSymbol** o) override {
        *o = nullptr;
        return S_OK;
    }
    HRESULT PutOutline(IHostLineSymbol*) override { return E_NOTIMPL; }
    HRESULT get_LineSymbol(IHostLineSymbol** l) override {
        *l = line;
        if (*l) (*l)->AddRef();
        return S_OK;
    }
    HRESULT put_LineSymbol(IHostLineSymbol* l) override {
        line = l;
        order += 'L';
        return S_OK;
    }
    HRESULT get_Angle(double* v) override { return Get(angle, v); }
    HRESULT put_Angle(double v) override { return Put(angle, v, 'A'); }
    HRESULT get_Separation(double* v) override { return Get(separation, v); }
    HRESULT put_Separation(double v) override { return Put(separation, v, 'S'); }
    HRESULT get_Offset(double* v) override { return Get(offset, v); }
    HRESULT put_Offset(double v) override { return Put(offset, v, 'O'); }

private:
    static HRESULT Get(double f, double* v) {
        *v = f;
        return S_OK;
    }
    // Takes the field by reference, so one helper can both store the value and log the letter for
    // angle, separation and offset.
    HRESULT Put(double& f, double v, char c) {
        f = v;
        order += c;
        return S_OK;
    }
};

struct MarkerFill final : com::Object<IHostMarkerFillSymbol> {
    LONG style = 0;
    // Counts calls rather than changes, so a page that writes the loaded style straight back is
    // noticed even though the value stays the same.
    int styleWrites = 0;
    HRESULT GetColor(IHostColor** c) override {
        *c = nullptr;
        return S_OK;
    }
    HRESULT PutColor(IHostColor*) override { return S_OK; }
    HRESULT GetOutline(IHostLineSymbol** o) override {
        *o = nullptr;
        return S_OK;
    }
    HRESULT PutOutline(IHostLineSymbol*) override { return E_NOTIMPL; }
    HRESULT get_MarkerSymbol(IHostMarkerSymbol** m) override {
        *m = nullptr;
        return S_OK;
    }
    HRESULT put_MarkerSymbol(IHostMarkerSymbol*) override { return S_OK; }
    HRESULT get_Style(LONG* s) override {
        *s = style;
        return S_OK;
    }
    HRESULT put_Style(LONG s) override {
        style = s;
        ++styleWrites;
        return S_OK;
    }
};

class FillPages : public symbology_test::PageSite {
protected:
    // A fill symbol (outline of width 1 point, or none), red.
    _com_ptr_t<IHostFillSymbol> Fill(bool outlined) {
        hostcarto::Ref<hostcarto::ISymbol> s = hostcarto::NewSymbol(SymbolKind::SimpleFill);
        // A COLORREF keeps red in its low byte, so this colour reads back as 0x0000FF in the width
        // test.
        s->SetColor(hostcarto::Color::FromRgb(255, 0, 0));
        if (outlined) {
            hostcarto::Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(SymbolKind::SimpleLine);
            line->SetSize(1);
            line->SetColor(hostcarto::Color::FromRgb(0, 0, 255));
            s->SetOutline(line);
        }
        _com_ptr_t<IHostFillSymbol> fill;
        // The query gives fill a reference of its own, which keeps the object alive after the
        // temporary in this statement has gone.
        hostcarto::NewSymbolObject(s)->QueryInterface(IID_IHostFillSymbol, reinterpret_cast<void**>(&fill));
        return fill;
    }
    // The page class made through the library's class object, in the unit,
    // shown over the symbol; the page's window.
    HWND Open(IUnknown* fill, LONG units, const CLSID& clsid = kSimpleFillPage, int edit = CSimpleFillPage::kWidth) {
        // The defaults fit the simple fill page only; a test of another page passes both that
        // page's class and the id of one of its own controls.
        return OpenPage(clsid, fill, units, edit);
    }
};

// The outline width typed in the unit, warned against 0..100 points, and
// read back from the symbol after apply; a fill without outline gets none.
TEST_F(FillPages, SimpleFillTypedWidthsReadBack) {
    // Unit 2 is points and 7 is millimetres. One point is 25.4 / 72 = 0.3528 mm, and 25.4 mm reads
    // back as 72 points. The upper limit of 100 points is 35.28 mm but is offered as the whole
    // number 35, so a typed 50 mm ends at 35 * 72 / 25.4, about 99.21 points, and not at 100. An
    // empty box keeps the old width, and a width typed for a fill without an outline creates none.
    const struct Case {
        bool outlined;
        LONG units;
        const char16_t* shown;
        const char16_t* typed;
        const char16_t* warning;
        double width;  // points read back; -1: no outline
    } cases[] = {
        {true, 2, u"1.0000", u"2.5", nullptr, 2.5},
        {true, 7, u"0.3528", u"25.4", nullptr, 72},
        {true, 2, u"1.0000", u"150", u"Please enter a number between 0 and 100", 100},
        {true, 7, u"0.3528", u"50", u"Please enter a number between 0 and 35", 35 * 72 / 25.4},
        {true, 2, u"1.0000", u"", nullptr, 1},
        {false, 2, u"0.0000", u"3", nullptr, -1},
    };
    for (const Case& c : cases) {
        // Narrows the text one character at a time, which works because the typed strings are
        // plain ASCII.
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        _com_ptr_t<IHostFillSymbol> fill = Fill(c.outlined);
        HWND dlg = Open(fill, c.units);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CSimpleFillPage::kWidth), c.shown);
        // The answer is set up before the typing, so that it is already waiting when the warning
        // comes up.
        if (c.warning) session->Respond(u"*", u"OK");
        // The box has to hold the focus first; otherwise the later move to the outline button
        // would not send the box's kill-focus notification, and the page would not see the user
        // leave the field.
        SetFocus(GetDlgItem(dlg, CSimpleFillPage::kWidth));
        SetDlgItemTextW(dlg, CSimpleFillPage::kWidth, c.typed);
        SetFocus(GetDlgItem(dlg, CSimpleFillPage::kOutline));
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        // The tolerance absorbs the rounding of the conversion between millimetres and points.
        EXPECT_NEAR(OutlineWidth(fill), c.width, 1e-9);
        _com_ptr_t<IHostColor> color;
        ASSERT_EQ(fill->GetColor(&color), S_OK);
        LONG rgb = 0;
        color->GetRGB(&rgb);
        EXPECT_EQ(rgb, 0x0000FF);  // the colour button handed the fill's colour back
        // Takes the page down while its fill still exists and leaves the shared frame empty for
        // the next case.
        frame.reset();
    }
}

// Offsets and separations in the unit, each within -32767..32767 points,
// written back in the order X offset, Y offset, X separation, Y separation.
TEST_F(FillPages, FillPropertiesTypedAndWrittenInOrder) {
    using symbology::CFillPropertiesPage;
    // Each case edits one box but lists all four expected values, so a change that spills into a
    // neighbour is caught. A typed -5 mm becomes -5 * 72 / 25.4, about -14.17 points; 40000 is cut
    // to 32767; and the emptied X separation keeps its loaded 3.
    const struct Case {
        LONG units;
        int id;
        const char16_t* typed;
        const char16_t* warning;
        double v[4];
    } cases[] = {
        {2, CFillPropertiesPage::kXOffset, u"-7.5", nullptr, {-7.5, 2, 3, 4}},
        {7, CFillPropertiesPage::kYSeparation, u"-5", nullptr, {1, 2, 3, -5 * 72 / 25.4}},
        {2, CFillPropertiesPage::kYOffset, u"40000", u"Please enter a number between -32767 and 32767", {1, 32767, 3, 4}},
        {2, CFillPropertiesPage::kXSeparation, u"", nullptr, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        // Passing false makes the smart pointer take over the creation reference instead of adding
        // a second one, which would keep the object alive for good.
        _com_ptr_t<Props> props(new Props, false);
        HWND dlg = Open(props->Identity(), c.units, kFillPropertiesPage, CFillPropertiesPage::kXOffset);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CFillPropertiesPage::kXOffset), c.units == 7 ? u"0.3528" : u"1.0000");
        if (c.warning) session->Respond(u"*", u"OK");
        SetFocus(GetDlgItem(dlg, c.id));
        SetDlgItemTextW(dlg, c.id, c.typed);
        // In the first case the edited box is the X offset itself, so the focus does not move here
        // and the typed value has to arrive without the box being left.
        SetFocus(GetDlgItem(dlg, CFillPropertiesPage::kXOffset));
        // Cleared at the last moment, so that only writes made from the apply onwards are judged.
        props->order.clear();
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        // Untouched values must come back exact and not be parsed from their rounded text: 1 point
        // is shown as 0.3528 mm, which would convert back to about 1.00006 and miss the tolerance.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(props->v[i], c.v[i], 1e-9) << i;
        // Only the first four writes are compared, so further writes after them are allowed; fewer
        // than four give a shorter string and fail.
        EXPECT_EQ(props->order.substr(0, 4), "0123");
        frame.reset();
    }
}

// Angle (never converted, -360..360), offset and separation (points,
// separation 0..32767, no minus sign) typed and written back in the order
// colour, separation, offset, angle; the colour comes back as it went.
TEST_F(FillPages, LineFillTypedAndWrittenInOrder) {
    using symbology::CLineFillPage;
    // The angle ignores the unit, so 30 stays 30 on a millimetre page, while an offset of -2 mm
    // becomes about -5.67 points. Values over the limit are cut to it: 400 becomes 360 and 40000
    // becomes 32767.
    const struct Case {
        LONG units;
        int id;
        const char16_t* typed;
        const char16_t* warning;
        double angle, offset, separation;
    } cases[] = {
        {7, CLineFillPage::kAngle, u"30", nullptr, 30, 0, 10},
        {7, CLineFillPage::kOffset, u"-2", nullptr, 45, -2 * 72 / 25.4, 10},
        {2, CLineFillPage::kAngle, u"400", u"Please enter a number between -360 and 360", 360, 0, 10},
        {2, CLineFillPage::kSeparation, u"-4", nullptr, 45, 0, 4},  // the minus sign is refused
        {2, CLineFillPage::kSeparation, u"40000", u"Please enter a number between 0 and 32767", 45, 0, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        _com_ptr_t<LineFill> fill(new LineFill, false);
        // The colour is set before the page opens, because the page has to load it in order to
        // hand it back on apply.
        ASSERT_EQ(KfColorButton::MakeColor(RGB(0, 128, 0), &fill->color), S_OK);
        HWND dlg = Open(fill->Identity(), c.units, kLineFillPage, CLineFillPage::kAngle);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CLineFillPage::kSeparation), c.units == 7 ? u"3.5278" : u"10.0000");
        EXPECT_EQ(Text(dlg, CLineFillPage::kAngle), u"45");
        if (c.warning) session->Respond(u"*", u"OK");
        // Emptied first, so that the typed characters do not mix with the number already shown.
        SetDlgItemTextW(dlg, c.id, u"");
        SetFocus(GetDlgItem(dlg, c.id));
        // Sent as keystrokes rather than set as text, because the minus sign is refused as it is
        // typed: "-4" leaves "4", which is then a valid separation.
        session->Type(c.typed);
        SetFocus(GetDlgItem(dlg, CLineFillPage::kLine));
        fill->order.clear();
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        // Compared without the looser tolerance used below, since the angle goes through no unit
        // conversion.
        EXPECT_DOUBLE_EQ(fill->angle, c.angle);
        EXPECT_NEAR(fill->offset, c.offset, 1e-9);
        EXPECT_NEAR(fill->separation, c.separation, 1e-9);
        // This log has no "L" among its first four letters, so an apply does not write the line
        // symbol before or between these values.
        EXPECT_EQ(fill->order.substr(0, 4), "CSOA");
        LONG rgb = 0;
        ASSERT_TRUE(fill->color);
        fill->color->GetRGB(&rgb);
        EXPECT_EQ(rgb, static_cast<LONG>(RGB(0, 128, 0)));
        frame.reset();
    }
}

// The loaded style's radio is checked (neither for another value); a click
// on the other writes its style at once.
TEST_F(FillPages, MarkerFillStyleRadios) {
    using symbology::CMarkerFillPage;
    // The loaded value 5 matches neither radio, so both must start unchecked, and a click on one
    // must still write a normal style.
    const struct Case {
        LONG loaded;
        bool grid, random;
        int click;
        LONG written;
    } cases[] = {
        {0, true, false, CMarkerFillPage::kRandom, 1},
        {1, false, true, CMarkerFillPage::kGrid, 0},
        {5, false, false, CMarkerFillPage::kRandom, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        _com_ptr_t<MarkerFill> fill(new MarkerFill, false);
        // Set directly on the field and not through put_Style, so the write count is still 0 when
        // the page loads.
        fill->style = c.loaded;
        HWND dlg = Open(fill->Identity(), 2, kMarkerFillPage, CMarkerFillPage::kGrid);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(IsDlgButtonChecked(dlg, CMarkerFillPage::kGrid) == BST_CHECKED, c.grid);
        EXPECT_EQ(IsDlgButtonChecked(dlg, CMarkerFillPage::kRandom) == BST_CHECKED, c.random);
        // Checking a radio to show the loaded style must not count as a user's choice and write to
        // the symbol.
        EXPECT_EQ(fill->styleWrites, 0);
        // BM_CLICK makes the button notify its parent as a mouse click would; merely setting the
        // check state would send no notification.
        SendMessageW(GetDlgItem(dlg, c.click), BM_CLICK, 0, 0);
        session->RunUntilIdle();
        EXPECT_EQ(fill->style, c.written);
        // The style is already in the symbol without any apply, yet the page must still report
        // itself changed, which enables the frame's Apply button.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame->Window(), IDC_PAGE_APPLY)));
        frame.reset();
    }
}

// The pages as a cartographer sees them, in points and in millimetres.
TEST_F(FillPages, FillPagesRender) {
    // One object can serve both units, because nothing here is applied and its values stay 1, 2, 3
    // and 4.
    _com_ptr_t<Props> props(new Props, false);
    const struct Case {
        LONG units;
        const char* name;
        bool simple;
    } cases[] = {
        {2, "simple_fill_pt", true},
        {7, "simple_fill_mm", true},
        {2, "fill_properties_pt", false},
        {7, "fill_properties_mm", false},
    };
    {
        _com_ptr_t<MarkerFill> markers(new MarkerFill, false);
        HWND dlg = Open(markers->Identity(), 2, kMarkerFillPage, symbology::CMarkerFillPage::kGrid);
        ASSERT_NE(dlg, nullptr);
        ExpectLooksAsReviewed(dlg, "marker_fill");
        frame.reset();
    }
    // The same loaded values are drawn once per unit, each against its own picture, since the
    // numbers shown differ: a separation of 10 points reads 3.5278 in millimetres.
    for (LONG units : {2L, 7L}) {
        _com_ptr_t<LineFill> lines(new LineFill, false);
        ASSERT_EQ(KfColorButton::MakeColor(RGB(0, 128, 0), &lines->color), S_OK);
        HWND dlg = Open(lines->Identity(), units, kLineFillPage, symbology::CLineFillPage::kAngle);
        ASSERT_NE(dlg, nullptr);
        ExpectLooksAsReviewed(dlg, units == 2 ? "line_fill_pt" : "line_fill_mm");
        frame.reset();
    }
    for (const auto& [units, name, simple] : cases) {
        _com_ptr_t<IHostFillSymbol> fill = Fill(true);
        // The simple page needs a host symbol with an outline to show a width; the properties page
        // takes the recording fake and its own class and control.
        HWND dlg = simple ? Open(fill, units)
                          : Open(props->Identity(), units, kFillPropertiesPage, symbology::CFillPropertiesPage::kXOffset);
        ASSERT_NE(dlg, nullptr);
        ExpectLooksAsReviewed(dlg, name);
        frame.reset();
    }
}

}  // namespace

namespace {

// Inside the selector's loop: the line pane's width set to 4 points.
void CALLBACK WidenInSelector(HWND owner, UINT, UINT_PTR id, DWORD) {
    // A window timer keeps firing until it is killed, so it is stopped first and the edit happens
    // once.
    KillTimer(owner, id);
    // The selector's window handle is not known here, so the search goes through the top-level
    // windows and looks for a child that owns the width box.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        HWND pane = nullptr;
        for (HWND c = GetWindow(w, GW_CHILD); c && !pane; c = GetWindow(c, GW_HWNDNEXT))
            if (GetDlgItem(c, symbology::OptionsPane::kWidth)) pane = c;
        // If no pane is found nothing is set, and the test then fails on the width it expects
        // after OK.
        if (pane) SetDlgItemTextW(pane, symbology::OptionsPane::kWidth, u"4");
    }
}

}  // namespace

// Adds the symbol selector to the fill fixture. The selector runs its own message loop, so the
// test cannot act on it from the next statement; the edit is passed as a timer callback that runs
// inside that loop.
class SubSymbols : public FillPages {
protected:
    void SetUp() override {
        FillPages::SetUp();
        UseSymbolSelector();
    }
    // The selector opened by the page's button, its line width set to 4
    // points, closed by the button `end`.
    void ChooseInSelector(int button, int end) { RunSelectorFrom(button, end, WidenInSelector); }
};

// "Outline..." runs the selector over the outline: OK writes the chosen
// outline and shows its width, Cancel leaves the outline as it was.
TEST_F(SubSymbols, SimpleFillOutlineChosenOnOkOnly) {
    // Both endings make the same edit to 4 points, so the Cancel round proves that the edit is
    // discarded and not just absent.
    for (int end : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(end);
        _com_ptr_t<IHostFillSymbol> fill = Fill(true);
        HWND dlg = Open(fill, 2);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, CSimpleFillPage::kWidth), u"1.0000");
        ChooseInSelector(CSimpleFillPage::kOutline, end);
        EXPECT_EQ(Text(dlg, CSimpleFillPage::kWidth), end == IDOK ? u"4.0000" : u"1.0000");
        // Applying after the selector has closed checks that the page holds no stale width: 4 must
        // survive after OK, and 1 after Cancel.
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        _com_ptr_t<IHostLineSymbol> outline;
        fill->GetOutline(&outline);
        ASSERT_TRUE(outline);
        double width = 0;
        outline->GetWidth(&width);
        EXPECT_EQ(width, end == IDOK ? 4 : 1);
        frame.reset();
    }
}

// "Line..." of the line fill: OK makes the chosen line the fill's line and
// its colour the fill's; Cancel leaves both.
TEST_F(SubSymbols, LineFillLineChosenOnOkOnly) {
    for (int end : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(end);
        _com_ptr_t<LineFill> fill(new LineFill, false);
        // Red differs from the line's green, so the final check can tell whether the line's colour
        // was carried over to the fill.
        fill->color = symbology_test::HostColor(RGB(255, 0, 0));
        hostcarto::Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(SymbolKind::SimpleLine);
        line->SetSize(1);
        line->SetColor(hostcarto::Color::FromRgb(0, 128, 0));
        hostcarto::NewSymbolObject(line)->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&fill->line));
        // Kept without a reference and used only to compare addresses, never to call through.
        IHostLineSymbol* const original = fill->line;
        HWND dlg = Open(static_cast<IHostLineFillSymbol*>(fill), 2, kLineFillPage, symbology::CLineFillPage::kAngle);
        ASSERT_NE(dlg, nullptr);
        ChooseInSelector(symbology::CLineFillPage::kLine, end);
        // Read before ApplyAll, so the chosen line must already be in the fill when the selector
        // closes.
        ASSERT_TRUE(fill->line);
        double width = 0;
        fill->line->GetWidth(&width);
        EXPECT_EQ(width, end == IDOK ? 4 : 1);
        // After OK the fill must hold a different line object, so the selector's edit cannot have
        // been made in the original; after Cancel it must be the very same object.
        EXPECT_EQ(fill->line.GetInterfacePtr() == original, end != IDOK);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        // Checked after the apply, because the apply writes the page's colour into the fill: green
        // once the line was chosen, red still after Cancel.
        EXPECT_EQ(symbology_test::RgbOf(fill->color), end == IDOK ? RGB(0, 128, 0) : RGB(255, 0, 0));
        frame.reset();
    }
}
